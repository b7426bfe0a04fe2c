// Speed of the shared catalogue on a large one: the local catalogue that bench_catalogue builds (100,000
// diskettes, 5 million files) loaded once with COPY into a PostgreSQL 15 server of the benchmark's own, whose
// cluster is kept under the build tree (LABLIX_BENCH_SHARED_FOLDER, else beside the program) and used again.
// The local catalogue is read from LABLIX_BENCH_CATALOGUE_FOLDER, else bench_catalogue's folder beside the
// program; run bench_catalogue first (scripts/bench.sh runs it before this one). Each search is timed
// against a plain ILIKE scan of the files table on the same server in the same run (sequential scans forced:
// the trigram index is not used), on a connection of its own:
//   a one-word query, its counts and first 500 rows: at most 10 ms, and at least 10 times faster than the scan;
//   a 3-character substring, its first 50 rows by diskette: at most 50 ms, 10 times faster;
//   the same substring's counts alone, for information.
#include "../tests/pg/PgServer.h"
#include "BenchTiming.h"
#include "catalogue/ServerAddress.h"
#include "catalogue/SharedCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace {

constexpr int rounds = 9;
const QString database = QStringLiteral("bench");

// COPY's text form of one value: NULL as \N, the escapes the format has.
QByteArray copyField(const QVariant& value)
{
    if (value.isNull())
        return "\\N";
    QByteArray bytes = value.toString().toUtf8();
    bytes.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r");
    return bytes;
}

// Streams a query's rows into a table through psql's COPY FROM STDIN.
bool copyRows(PgServer& server, QSqlQuery& rows, int columns, const QString& copy)
{
    QProcess psql;
    psql.start(QStringLiteral("/usr/lib/postgresql/15/bin/psql"),
               {QStringLiteral("-h"), server.socketFolder(), QStringLiteral("-p"), QString::number(server.port()),
                QStringLiteral("-U"), QLatin1String(PgServer::user), QStringLiteral("-d"), database,
                QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), copy});
    if (!psql.waitForStarted())
        return false;
    QByteArray buffer;
    qint64 count = 0;
    while (rows.next()) {
        for (int column = 0; column < columns; ++column) {
            if (column > 0)
                buffer += '\t';
            buffer += copyField(rows.value(column));
        }
        buffer += '\n';
        if (buffer.size() > (1 << 20)) {
            psql.write(buffer);
            buffer.clear();
            psql.waitForBytesWritten(-1);
        }
        if (++count % 1000000 == 0) {
            std::printf("  %lld rows\n", count);
            std::fflush(stdout);
        }
    }
    psql.write(buffer);
    psql.closeWriteChannel();
    psql.waitForFinished(-1);
    if (psql.exitCode() != 0) {
        std::fprintf(stderr, "psql: %s\n", psql.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool run(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery q(db);
    if (q.exec(statement))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(statement), qPrintable(q.lastError().text()));
    return false;
}

// The server's copy of the local catalogue: its diskettes with their ids, its files in order. The file
// indexes are made after the rows are in, as a bulk load should.
bool load(PgServer& server, const QString& localPath, const QString& doneMarker)
{
    QElapsedTimer timer;
    timer.start();
    std::printf("loading the shared catalogue from %s (once; kept in %s)\n", qPrintable(localPath),
                qPrintable(QFileInfo(doneMarker).absolutePath()));
    std::fflush(stdout);
    server.run(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
    const QString made = server.run(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(database));
    if (!made.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(made));
        return false;
    }
    {
        // The program makes the schema, as it does on first use.
        SharedCatalogue shared(*readServerAddress(server.socketUri(database)).address);
        if (!shared.isOpen()) {
            std::fprintf(stderr, "%s\n", qPrintable(shared.lastError()));
            return false;
        }
    }
    bool ok = true;
    {
        QSqlDatabase pg = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("load"));
        readServerAddress(server.socketUri(database)).address->applyTo(pg);
        QSqlDatabase local = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("local"));
        local.setDatabaseName(localPath);
        local.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        ok = pg.open() && local.open();
        // The index definitions, to make again once the rows are in.
        QStringList indexes;
        if (ok) {
            QSqlQuery q(pg);
            ok = q.exec(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE tablename = 'files' AND indexname <> "
                                       "'files_pkey'"));
            while (ok && q.next())
                indexes << q.value(0).toString();
            ok = ok && run(pg, QStringLiteral("DROP INDEX files_diskette, files_doc_trgm, files_words"));
        }
        if (ok) {
            QSqlQuery diskettes(local);
            diskettes.setForwardOnly(true);
            ok = diskettes.exec(QStringLiteral(
                     "SELECT id, serial, boot_label, volume_label, file_system, files_key, total_bytes, free_bytes, "
                     "seen, source, label_title, note, image_path, image_sha256, bad_sectors, file_count FROM "
                     "diskettes ORDER BY id")) &&
                 copyRows(server, diskettes, 16,
                          QStringLiteral("COPY diskettes (id, serial, boot_label, volume_label, file_system, "
                                         "fingerprint, total_bytes, free_bytes, seen, source, label_title, note, "
                                         "image_path, image_sha256, bad_sectors, file_count) FROM STDIN"));
            std::printf("  diskettes in, %.0f s\n", msSince(timer) / 1000);
        }
        if (ok) {
            QSqlQuery files(local);
            files.setForwardOnly(true);
            ok = files.exec(QStringLiteral("SELECT diskette_id, position, folder, name, size, "
                                           "NULLIF(modified, ''), description FROM files ORDER BY id")) &&
                 copyRows(server, files, 7,
                          QStringLiteral("COPY files (diskette_id, position, folder, name, size, modified, "
                                         "description) FROM STDIN"));
            std::printf("  files in, %.0f s\n", msSince(timer) / 1000);
        }
        ok = ok && run(pg, QStringLiteral("SET maintenance_work_mem = '1GB'"));
        for (const QString& index : std::as_const(indexes)) {
            ok = ok && run(pg, index);
            std::printf("  %s, %.0f s\n", qPrintable(index.section(QLatin1Char(' '), 2, 2)), msSince(timer) / 1000);
            std::fflush(stdout);
        }
        // The catalogue as the program's second schema step left it, so that the program's later steps fill
        // themselves on it when it next connects, as they would on a server catalogue in use.
        ok = ok && run(pg, QStringLiteral("ALTER TABLE catalogue_words DROP COLUMN files, DROP COLUMN diskettes")) &&
             run(pg, QStringLiteral("ALTER TABLE diskettes DROP COLUMN file_words")) &&
             run(pg, QStringLiteral("DROP INDEX diskettes_title")) &&
             run(pg, QStringLiteral("UPDATE schema_version SET version = 2"));
        ok = ok &&
             run(pg, QStringLiteral("INSERT INTO catalogue_words SELECT unnest(tsvector_to_array(words)) FROM files "
                                    "UNION SELECT unnest(tsvector_to_array(words)) FROM diskettes ON CONFLICT DO "
                                    "NOTHING")) &&
             run(pg, QStringLiteral("SELECT setval('diskettes_id_seq', (SELECT max(id) FROM diskettes))")) &&
             run(pg, QStringLiteral("VACUUM ANALYZE"));
        pg.close();
        local.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("load"));
    QSqlDatabase::removeDatabase(QStringLiteral("local"));
    if (!ok)
        return false;
    std::printf("loaded in %.0f s\n", msSince(timer) / 1000);
    QFile marker(doneMarker);
    return marker.open(QIODevice::WriteOnly) && marker.write("done\n") > 0;
}

// The plain way on a connection of its own: an ILIKE scan of the whole files table, no index used.
class Baseline {
public:
    explicit Baseline(const ServerAddress& address)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("baseline"));
        address.applyTo(m_db);
        m_db.open();
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("SET enable_indexscan = off"));
        q.exec(QStringLiteral("SET enable_bitmapscan = off"));
    }
    ~Baseline()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("baseline"));
    }
    double time(const QString& sql, const QString& pattern)
    {
        QElapsedTimer timer;
        timer.start();
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        query.prepare(sql);
        for (qsizetype i = 0; i < sql.count(u'?'); ++i)
            query.addBindValue(pattern);
        if (!query.exec()) {
            std::fprintf(stderr, "baseline: %s\n", qPrintable(query.lastError().text()));
            return -1;
        }
        while (query.next()) {
        }
        return msSince(timer);
    }

private:
    QSqlDatabase m_db;
};

const QString likeFiles = QStringLiteral("(f.name ILIKE ? OR f.folder ILIKE ? OR f.description ILIKE ?)");

// A word of one file's description, as the local catalogue holds it (the file counted round a smaller
// catalogue than the usual one).
QString describedWord(const QString& localPath, qint64 fileNumber)
{
    QString word;
    {
        QSqlDatabase local = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("words"));
        local.setDatabaseName(localPath);
        local.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (local.open()) {
            QSqlQuery q(local);
            q.prepare(QStringLiteral(
                "SELECT description FROM files ORDER BY id LIMIT 1 OFFSET ? % (SELECT count(*) FROM files)"));
            q.addBindValue(fileNumber);
            if (q.exec() && q.next())
                word = q.value(0).toString().section(QLatin1Char(' '), 0, 0);
        }
        local.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("words"));
    return word;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Verdicts verdicts(checkRequested(argc, argv));
    const QString here = QCoreApplication::applicationDirPath();
    const QString localFolder = qEnvironmentVariableIsSet("LABLIX_BENCH_CATALOGUE_FOLDER")
                                    ? qEnvironmentVariable("LABLIX_BENCH_CATALOGUE_FOLDER")
                                    : here + QStringLiteral("/catalogue-data");
    const QString localPath = QDir(localFolder).filePath(QStringLiteral("catalogue.sqlite"));
    if (!QFileInfo::exists(localPath + QStringLiteral(".built"))) {
        std::printf("SKIP: no local catalogue built in %s: run bench_catalogue first\n", qPrintable(localFolder));
        return 1;
    }
    const QString folder = qEnvironmentVariableIsSet("LABLIX_BENCH_SHARED_FOLDER")
                               ? qEnvironmentVariable("LABLIX_BENCH_SHARED_FOLDER")
                               : here + QStringLiteral("/shared-catalogue-data");
    QDir().mkpath(folder);
    PgServer server(QStringLiteral(LABLIX_SOURCE_DIR "/tests/pg/pgserver.sh"), folder + QStringLiteral("/pg"));
    if (server.missing()) {
        std::printf("SKIP: the PostgreSQL server is not installed (Debian: postgresql-15)\n");
        return 1;
    }
    if (!server.started()) {
        std::fprintf(stderr, "the server did not start: %s\n", qPrintable(server.problem()));
        return 1;
    }
    const QString doneMarker = QDir(folder).filePath(QStringLiteral("loaded"));
    if (!QFileInfo::exists(doneMarker) && !load(server, localPath, doneMarker))
        return 1;

    const ServerAddress address = *readServerAddress(server.socketUri(database)).address;
    // The first connection makes the schema steps the catalogue has not had yet.
    QElapsedTimer opening;
    opening.start();
    SharedCatalogue catalogue(address);
    if (!catalogue.isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(catalogue.lastError()));
        return 1;
    }
    std::printf("connected (with the schema steps it lacked) in %.1f s\n", msSince(opening) / 1000);
    {
        // What the steps rewrote, tidied and its statistics taken, as the server's autovacuum would soon.
        QSqlDatabase pg = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("analyze"));
        address.applyTo(pg);
        if (pg.open())
            run(pg, QStringLiteral("VACUUM ANALYZE"));
        pg.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("analyze"));
    Baseline baseline(address);

    // A word of one file's description, and three letters of another one's.
    const QString word = describedWord(localPath, 424242);
    const QString three = describedWord(localPath, 1234567).mid(1, 3);
    if (word.isEmpty() || three.size() != 3) {
        std::fprintf(stderr, "the local catalogue has too few files\n");
        return 1;
    }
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
            const QString pattern = u'%' + word + u'%';
            return baseline.time(QStringLiteral("SELECT count(*) FROM files f WHERE ") + likeFiles, pattern);
        });
    verdicts.plain("one-word query, counts and 500 rows (ms)", oneWord.ours, 10);
    verdicts.ratio("one-word query against an ILIKE scan", oneWord, "ILIKE scan", 1.0 / 10);

    const PairedTimings substring = alternate(
        rounds,
        [&] {
            QElapsedTimer timer;
            timer.start();
            const QList<FoundFile> rows = catalogue.firstMatches(three, 50, FoundColumn::Diskette);
            return rows.isEmpty() ? -1 : msSince(timer);
        },
        [&] {
            return baseline.time(QStringLiteral("SELECT f.name FROM files f JOIN diskettes d ON d.id = f.diskette_id "
                                                "WHERE ") +
                                     likeFiles + QStringLiteral(" ORDER BY lower(d.title) LIMIT 50"),
                                 u'%' + three + u'%');
        });
    verdicts.plain("3-character substring, first 50 rows by diskette (ms)", substring.ours, 50);
    verdicts.ratio("3-character substring rows against an ILIKE scan", substring, "ILIKE scan", 1.0 / 10);

    // Its counts, which the window shows a moment after the rows: exact, so every match is looked at.
    const PairedTimings substringCounts = alternate(
        rounds,
        [&] {
            QElapsedTimer timer;
            timer.start();
            const SearchResult counts = catalogue.matchCounts(three);
            return counts.fileCount == 0 ? -1 : msSince(timer);
        },
        [&] {
            return baseline.time(QStringLiteral("SELECT count(*), count(DISTINCT f.diskette_id) FROM files f WHERE ") +
                                     likeFiles,
                                 u'%' + three + u'%');
        });
    std::printf("3-character substring, counts alone: %.3f ms vs ILIKE scan %.3f ms: ratio %.2f (for information)\n",
                substringCounts.ours, substringCounts.baseline, substringCounts.ratio());
    return verdicts.exitCode();
}
