// Speed of the catalogue on a large one: 100,000 diskettes of 5 million files in all, described with 2 to 8
// words each from a vocabulary of 10,000 made-up words. The catalogue is built once, through record(), in the
// benchmark's data folder (LABLIX_BENCH_CATALOGUE_FOLDER, else beside the program in the build tree) and used
// again while it is there. Each search is timed against a plain LIKE '%word%' scan of the same files table in
// the same run, on its own connection to the same file:
//   a one-word query, its counts and first 500 rows: at most 5 ms, and at least 20 times faster than the scan;
//   a 3-character substring, its counts and first 50 rows by diskette: at most 50 ms, 20 times faster;
//   listing one diskette: at most 5 ms, 20 times faster than reading its files by a scan of the table;
//   recording a new diskette of 224 files: at most 10 ms (and, for information, one seen again unchanged).
// Run it on two cores: taskset -c 0,1 bench_catalogue (bash scripts/bench.sh --pin does).
#include "BenchTiming.h"
#include "catalogue/Catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace {

constexpr int disketteCount = 100000;
constexpr int filesPerDiskette = 50;
constexpr int vocabularySize = 10000;
constexpr int rounds = 9;
constexpr quint32 seed = 20261219;

const char* const syllables[] = {"ka",  "lo",  "mi",  "ne",  "ru", "sa", "ti",  "vo",  "ber", "gen", "dor", "lin",
                                 "mar", "tus", "pel", "ric", "zo", "fa", "qui", "hen", "wol", "yst", "ex",  "om"};
const char* const extensions[] = {"EXE", "COM", "TXT", "DOC", "BAS", "DAT", "ZIP", "PAS", "C", "H", "BMP", "WAV"};

QStringList vocabulary()
{
    QStringList words;
    QRandomGenerator random(seed);
    QSet<QString> seen;
    const int syllableCount = int(std::size(syllables));
    while (words.size() < vocabularySize) {
        QString word;
        const int parts = 2 + int(random.bounded(2));
        for (int i = 0; i < parts; ++i)
            word += QLatin1String(syllables[random.bounded(syllableCount)]);
        if (!seen.contains(word)) {
            seen.insert(word);
            words.append(word);
        }
    }
    return words;
}

QString wordsFrom(const QStringList& words, QRandomGenerator& random, int count)
{
    QStringList picked;
    for (int i = 0; i < count; ++i)
        picked.append(words.at(random.bounded(int(words.size()))));
    return picked.join(u' ');
}

DisketteRecord makeDiskette(const QStringList& words, QRandomGenerator& random, int number, int fileCount)
{
    DisketteRecord record;
    const quint32 serial = quint32(number) * 2654435761u;
    record.identity.serial = QStringLiteral("%1-%2")
                                 .arg(serial >> 16, 4, 16, QLatin1Char('0'))
                                 .arg(serial & 0xffff, 4, 16, QLatin1Char('0'))
                                 .toUpper();
    record.identity.fileSystem = QStringLiteral("vfat FAT12");
    if (random.bounded(10) > 0)
        record.identity.volumeLabel = words.at(random.bounded(int(words.size()))).left(11).toUpper();
    record.identity.bootLabel =
        record.identity.volumeLabel.isEmpty() ? QStringLiteral("NO NAME") : record.identity.volumeLabel;
    record.totalBytes = 1457664;
    record.freeBytes = random.bounded(1457664);
    record.seen = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(number);
    record.source = QStringLiteral("a:");
    if (random.bounded(10) < 3)
        record.labelTitle = wordsFrom(words, random, 1 + int(random.bounded(3)));
    QStringList folders{QStringLiteral("\\")};
    const int subfolders = int(random.bounded(4));
    for (int i = 0; i < subfolders; ++i)
        folders.append(u'\\' + words.at(random.bounded(int(words.size()))).left(8).toUpper());
    QSet<QString> names;
    for (int i = 0; i < fileCount; ++i) {
        const QString folder = folders.at(std::min(qsizetype(i * folders.size() / fileCount), folders.size() - 1));
        QString name;
        do {
            name = words.at(random.bounded(int(words.size()))).left(8).toUpper() + u'.' +
                   QLatin1String(extensions[random.bounded(int(std::size(extensions)))]);
        } while (names.contains(folder + name));
        names.insert(folder + name);
        record.files.append({folder, name, random.bounded(400000),
                             QDateTime(QDate(1990, 1, 1), QTime(0, 0)).addSecs(random.bounded(400000000) & ~1),
                             wordsFrom(words, random, 2 + int(random.bounded(7)))});
    }
    std::sort(record.files.begin(), record.files.end(), [&folders](const CataloguedFile& a, const CataloguedFile& b) {
        return std::pair(folders.indexOf(a.folder), a.name) < std::pair(folders.indexOf(b.folder), b.name);
    });
    return record;
}

bool build(const QString& path, const QString& doneMarker, const QStringList& words, int count)
{
    QFile::remove(doneMarker);
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    std::printf("building the catalogue: %d diskettes, %d files (once; kept in %s)\n", count, count * filesPerDiskette,
                qPrintable(QFileInfo(path).absolutePath()));
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    Catalogue catalogue(path);
    if (!catalogue.isOpen())
        return false;
    QRandomGenerator random(seed);
    // In batches of a few hundred diskettes, each batch one transaction (recordAll): the same rows and
    // indexes as one record() each, built some times faster.
    constexpr int batch = 250;
    for (int n = 0; n < count; n += batch) {
        QList<DisketteRecord> records;
        for (int k = n; k < std::min(n + batch, count); ++k)
            records.append(makeDiskette(words, random, k, filesPerDiskette));
        const auto ids = catalogue.recordAll(records);
        if (!ids) {
            std::fprintf(stderr, "recording from %d failed: %s\n", n, qPrintable(catalogue.lastError()));
            return false;
        }
        // A note on one diskette in ten.
        for (const qint64 id : *ids)
            if (random.bounded(10) == 0)
                catalogue.setNote(id, wordsFrom(words, random, 3));
        if ((n + batch) % 10000 == 0) {
            std::printf("  %d diskettes, %.0f s\n", n + batch, msSince(timer) / 1000);
            std::fflush(stdout);
        }
    }
    std::printf("built in %.0f s\n", msSince(timer) / 1000);
    QFile marker(doneMarker);
    return marker.open(QIODevice::WriteOnly) && marker.write("done\n") > 0;
}

// The plain way on a connection of its own: a LIKE scan of the whole files table.
class Baseline {
public:
    explicit Baseline(const QString& path)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("baseline"));
        m_db.setDatabaseName(path);
        m_db.open();
    }
    ~Baseline()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("baseline"));
    }
    /// Times the query (its rows read); -1 on a failure.
    double time(const QString& sql, const QVariantList& values, qint64* rows = nullptr)
    {
        QElapsedTimer timer;
        timer.start();
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        query.prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec()) {
            std::fprintf(stderr, "baseline: %s\n", qPrintable(query.lastError().text()));
            return -1;
        }
        qint64 count = 0;
        while (query.next())
            ++count;
        if (rows)
            *rows = count;
        return msSince(timer);
    }

private:
    QSqlDatabase m_db;
};

const QString likeFiles = QStringLiteral("(f.name LIKE ? OR f.folder LIKE ? OR f.description LIKE ?)");

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Verdicts verdicts(checkRequested(argc, argv));
    const QString folder = qEnvironmentVariableIsSet("LABLIX_BENCH_CATALOGUE_FOLDER")
                               ? qEnvironmentVariable("LABLIX_BENCH_CATALOGUE_FOLDER")
                               : QCoreApplication::applicationDirPath() + QStringLiteral("/catalogue-data");
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("catalogue.sqlite"));
    const QString doneMarker = path + QStringLiteral(".built");
    const QStringList words = vocabulary();
    // LABLIX_BENCH_CATALOGUE_DISKETTES: a smaller catalogue, for a quick look (in a folder of its own).
    const int count = qEnvironmentVariableIsSet("LABLIX_BENCH_CATALOGUE_DISKETTES")
                          ? qEnvironmentVariableIntValue("LABLIX_BENCH_CATALOGUE_DISKETTES")
                          : disketteCount;
    if (!QFileInfo::exists(doneMarker) && !build(path, doneMarker, words, count))
        return 1;

    QElapsedTimer opening;
    opening.start();
    Catalogue catalogue(path);
    if (!catalogue.isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(catalogue.opening().problem));
        return 1;
    }
    std::printf("catalogue of %lld bytes opened (with its check) in %.0f ms\n", qint64(QFileInfo(path).size()),
                msSince(opening));
    Baseline baseline(path);

    // A word of the vocabulary, and three letters of another one.
    const QString word = words.at(4242);
    const QString three = words.at(777).mid(1, 3);
    const SearchResult wordResult = catalogue.search(word);
    const SearchResult threeResult = catalogue.search(three, 50);
    std::printf("'%s': %lld files on %lld diskettes; '%s': %lld files on %lld diskettes\n", qPrintable(word),
                wordResult.fileCount, wordResult.disketteCount, qPrintable(three), threeResult.fileCount,
                threeResult.disketteCount);

    const PairedTimings oneWord = alternate(
        rounds,
        [&] {
            QElapsedTimer timer;
            timer.start();
            const SearchResult result = catalogue.search(word);
            return result.rows.isEmpty() ? -1 : msSince(timer);
        },
        [&] {
            return baseline.time(QStringLiteral("SELECT count(*) FROM files f WHERE ") + likeFiles,
                                 QVariantList(3, u'%' + word + u'%'));
        });
    verdicts.plain("one-word query, counts and 500 rows (ms)", oneWord.ours, 5);
    verdicts.ratio("one-word query against a LIKE scan", oneWord, "LIKE scan", 1.0 / 20);

    const PairedTimings substring = alternate(
        rounds,
        [&] {
            QElapsedTimer timer;
            timer.start();
            const SearchResult result = catalogue.search(three, 50, FoundColumn::Diskette);
            return result.rows.isEmpty() ? -1 : msSince(timer);
        },
        [&] {
            return baseline.time(QStringLiteral("SELECT f.name FROM files f JOIN diskettes d ON d.id = f.diskette_id"
                                                " WHERE ") +
                                     likeFiles + QStringLiteral(" ORDER BY d.title COLLATE NOCASE LIMIT 50"),
                                 QVariantList(3, u'%' + three + u'%'));
        });
    verdicts.plain("3-character substring, counts and 50 rows by diskette (ms)", substring.ours, 50);
    verdicts.ratio("3-character substring against a LIKE scan", substring, "LIKE scan", 1.0 / 20);

    QRandomGenerator random(seed + 1);
    const PairedTimings listing = alternate(
        rounds,
        [&] {
            const qint64 id = 1 + random.bounded(count);
            QElapsedTimer timer;
            timer.start();
            const auto record = catalogue.diskette(id);
            return record && !record->files.isEmpty() ? msSince(timer) : -1;
        },
        [&] {
            const qint64 id = 1 + random.bounded(count);
            return baseline.time(QStringLiteral("SELECT folder, name, size, modified, description FROM files"
                                                " WHERE diskette_id + 0 = ? ORDER BY position"),
                                 {id});
        });
    verdicts.plain("listing one diskette (ms)", listing.ours, 5);
    verdicts.ratio("listing one diskette against a scan of the files", listing, "table scan", 1.0 / 20);

    // New diskettes (serials beyond the built ones), recorded and then taken out again.
    QRandomGenerator recordRandom(seed + 2);
    QList<double> newTimes;
    QList<double> againTimes;
    for (int i = 0; i < 2 * rounds + 1; ++i) {
        const DisketteRecord record = makeDiskette(words, recordRandom, count + 1000 + i, 224);
        QElapsedTimer timer;
        timer.start();
        const auto id = catalogue.record(record);
        newTimes.append(msSince(timer));
        timer.restart();
        catalogue.record(record);
        againTimes.append(msSince(timer));
        if (!id || !catalogue.remove(*id))
            return 1;
    }
    verdicts.plain("recording a new diskette of 224 files (ms)", median(newTimes), 10);
    std::printf("recording it again unchanged: %.3f ms (for information)\n", median(againTimes));
    return verdicts.exitCode();
}
