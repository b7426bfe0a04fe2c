// Speed of the description store against the plainest ways to do the same work, with a store written in
// Windows-1252 by an older installation (every key and value holds letters beyond ASCII):
//   look-ups in a store of 10,000 keys against as many QHash look-ups of the same keys (target: at most 20x);
//   one save into that store against writing the same bytes to a new file flushed to the device (at most 3x).
#include "BenchTiming.h"
#include "descriptions/DescriptionStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int keyCount = 10000;
constexpr int rounds = 15;
constexpr int saves = 21;

void line(const char* what, double ours, const char* other, double theirs)
{
    std::printf("%s: %.3f ms vs %s %.3f ms: ratio %.1f\n", what, ours, other, theirs, ours / theirs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    const CodePage codePage(1252);
    QStringList names;
    QByteArray bytes = "[Lablix]\r\n";
    QHash<QString, QString> hash;
    for (int i = 0; i < keyCount; ++i) {
        const QString name = QStringLiteral("R\u00c9SUM\u00c9%1.TXT").arg(i, 5, 10, QLatin1Char('0'));
        const QString value = QStringLiteral("Gr\u00f6\u00dfe \u2013 Beschreibung Nr. %1").arg(i);
        names << name;
        hash.insert(QStringLiteral("a:\\sub\\") + name, value);
        QByteArray line;
        if (!codePage.encode(QStringLiteral("a:\\sub\\%1=%2\r\n").arg(name, value), line))
            return 1;
        bytes += line;
    }
    const QString root = dir.filePath(QStringLiteral("floppy"));
    const QString storePath = root + QStringLiteral("/Lablix.INI");
    const QString fixedFolder = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(root + QStringLiteral("/SUB"));
    QDir().mkpath(fixedFolder);
    for (const QString& path : {storePath, fixedFolder + QStringLiteral("/Lablix.INI")}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
    }

    FolderContext diskette;
    diskette.designation = QStringLiteral("a:");
    diskette.diskette = true;
    diskette.driveRoot = root;
    diskette.folderPath = root + QStringLiteral("/SUB");
    diskette.folderText = QStringLiteral("a:\\sub\\");
    FolderContext fixedDrive = diskette;
    fixedDrive.designation = QStringLiteral("c:");
    fixedDrive.diskette = false;

    // (2) Look-ups: every key once per round, all found; the first round also reads the file.
    qsizetype sink = 0;
    QList<double> hashTimes, disketteTimes, fixedTimes, missTimes;
    double coldDiskette = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (const QString& name : names)
            sink += hash.value(QStringLiteral("a:\\sub\\") + name).size();
        hashTimes.push_back(msSince(timer));

        DescriptionStore store(fixedFolder);
        timer.restart();
        for (const QString& name : names)
            sink += store.lookup(diskette, name).value_or(QString()).size();
        const double first = msSince(timer);
        if (round == 0)
            coldDiskette = first;
        timer.restart();
        for (const QString& name : names)
            sink += store.lookup(diskette, name).value_or(QString()).size();
        disketteTimes.push_back(msSince(timer));

        timer.restart();
        for (const QString& name : names)
            sink += store.lookup(fixedDrive, name).value_or(QString()).size();
        fixedTimes.push_back(msSince(timer));

        // Files without a key: the diskette's look-up also tries the folder's own store file.
        timer.restart();
        for (const QString& name : names)
            sink += store.lookup(diskette, name + u'x').value_or(QString()).size();
        missTimes.push_back(msSince(timer));
    }
    const double hashBest = best(hashTimes);
    line("lookup 10000 keys", best(disketteTimes), "QHash", hashBest);
    line("lookup 10000 keys, fixed drive", best(fixedTimes), "QHash", hashBest);
    line("lookup 10000 keys, first read included", coldDiskette, "QHash", hashBest);
    line("lookup 10000 absent keys with folder fall-back", best(missTimes), "QHash", hashBest);

    // (3) One save: a changed value in the 10,000-key store, against the same bytes written to a new file.
    DescriptionStore store(fixedFolder);
    store.lookup(diskette, names.first());
    QList<double> saveTimes, bareTimes;
    for (int i = 0; i < saves; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!store.save(diskette, names.at(keyCount / 2), QStringLiteral("Ge\u00e4nderte Beschreibung %1").arg(i)))
            return 1;
        saveTimes.push_back(msSince(timer));

        QFile stored(storePath);
        if (!stored.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray same = stored.readAll();
        const QString fresh = dir.filePath(QStringLiteral("bare%1.ini").arg(i));
        timer.restart();
        QSaveFile bare(fresh);
        if (!bare.open(QIODevice::WriteOnly) || bare.write(same) != same.size() || !bare.commit())
            return 1;
        bareTimes.push_back(msSince(timer));
    }
    line("save into 10000 keys (median)", median(saveTimes), "bare write + flush", median(bareTimes));

    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    return 0;
}
