// Speed of the description store against the plainest ways to do the same work, with a store written in
// Windows-1252 by an older installation (every key and value holds letters beyond ASCII):
//   look-ups in a store of 10,000 keys against as many QHash look-ups of the same keys (target: at most 20x);
//   one save into that store against writing the same bytes to a new file flushed to the device (at most 3x).
#include "BenchTiming.h"
#include "descriptions/DescriptionStore.h"
#include "platform/LocalFileSystem.h"
#include "platform/StoreFile.h"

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
constexpr int rounds = 31;
constexpr int saves = 21;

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
    // As the Files page enters a diskette: the file system its root is on, checked at each look-up.
    diskette.rootDevice = deviceOf(root);
    // The folder context as it comes from entering the folder, which told whether the folder holds a
    // store file of its own (SUB holds none); and one that no listing told, looked at on disk each time.
    const FolderContext notListed = diskette;
    {
        LocalFileSystem files;
        FolderListing listing;
        QString error;
        if (!files.listFolder(diskette.folderPath, listing, error))
            return 1;
        listing.files.removeIf([](const QString& name) { return isTemporaryStoreName(name); });
        diskette.listedStore = listedStoreIn(listing.files);
    }
    FolderContext fixedDrive = diskette;
    fixedDrive.designation = QStringLiteral("c:");
    fixedDrive.diskette = false;

    Verdicts verdicts(checkRequested(argc, argv));
    qsizetype sink = 0;
    const QString prefix = QStringLiteral("a:\\sub\\");
    // The plainest look-up of the same descriptions: a hash of the keys, each key built as the store builds it.
    const auto hashLookups = [&] {
        QElapsedTimer timer;
        timer.start();
        for (const QString& name : std::as_const(names))
            sink += hash.value(prefix + name).size();
        return msSince(timer);
    };
    // Look-ups in a store that entering the folder has read already, as the program's are.
    DescriptionStore store(fixedFolder);
    const auto storeLookups = [&](const FolderContext& folder, const QString& suffix) {
        return [&, where = &folder, suffix] {
            QElapsedTimer timer;
            timer.start();
            for (const QString& name : std::as_const(names))
                sink += store.lookup(*where, suffix.isEmpty() ? name : name + suffix).value_or(QString()).size();
            return msSince(timer);
        };
    };
    FolderContext disketteRoot = diskette;
    disketteRoot.folderPath = root;
    disketteRoot.folderText = QStringLiteral("a:\\");
    verdicts.ratio("lookup 10000 keys, diskette subfolder", alternate(rounds, storeLookups(diskette, {}), hashLookups),
                   "QHash", 20);
    verdicts.ratio("lookup 10000 keys, fixed drive", alternate(rounds, storeLookups(fixedDrive, {}), hashLookups),
                   "QHash", 20);
    // The label reads every file's description in one batch: each store file checked once.
    const auto batchLookups = [&](const FolderContext& folder, const QString& suffix) {
        return [&, where = &folder, suffix] {
            QElapsedTimer timer;
            timer.start();
            const DescriptionStore::Batch batch(store);
            for (const QString& name : std::as_const(names))
                sink += store.lookup(*where, suffix.isEmpty() ? name : name + suffix).value_or(QString()).size();
            return msSince(timer);
        };
    };
    verdicts.ratio("lookup 10000 keys in one batch, diskette subfolder",
                   alternate(rounds, batchLookups(diskette, {}), hashLookups), "QHash", 20);
    verdicts.ratio("lookup 10000 absent keys in one batch, subfolder with folder fall-back",
                   alternate(rounds, batchLookups(diskette, QStringLiteral("x")), hashLookups), "QHash", 20);
    // Files without a key: the diskette's look-up also asks under the other diskette letter, and in a subfolder
    // it tries the folder's own store file as well, unless the folder's listing found none there.
    verdicts.ratio("lookup 10000 absent keys, diskette root",
                   alternate(rounds, storeLookups(disketteRoot, QStringLiteral("x")), hashLookups), "QHash", 20);
    verdicts.ratio("lookup 10000 absent keys, subfolder with folder fall-back",
                   alternate(rounds, storeLookups(diskette, QStringLiteral("x")), hashLookups), "QHash", 20);
    // A context no listing told looks for the folder's own store on disk at each look-up: shown, with no target.
    const PairedTimings unlisted = alternate(rounds, storeLookups(notListed, QStringLiteral("x")), hashLookups);
    std::printf("lookup 10000 absent keys, subfolder, not listed: %.3f ms vs QHash %.3f ms: ratio %.2f (no target)\n",
                unlisted.ours, unlisted.baseline, unlisted.ratio());
    // The first look-up of a fresh store reads the file: shown, with no target of its own.
    const PairedTimings cold = alternate(
        rounds,
        [&] {
            DescriptionStore fresh(fixedFolder);
            QElapsedTimer timer;
            timer.start();
            for (const QString& name : std::as_const(names))
                sink += fresh.lookup(diskette, name).value_or(QString()).size();
            return msSince(timer);
        },
        hashLookups);
    std::printf("lookup 10000 keys, the store file's first read included: %.3f ms vs QHash %.3f ms: ratio %.2f "
                "(no target)\n",
                cold.ours, cold.baseline, cold.ratio());

    // What every look-up pays before it reads anything: the store file's identity checked on disk, so that a
    // changed or swapped file is read again. Shown to tell that floor from the look-up's own work.
    const QByteArray storeNative = QFile::encodeName(storePath);
    const PairedTimings check = alternate(
        rounds,
        [&] {
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < keyCount; ++i)
                sink += fileStampOf(storeNative) ? 1 : 0;
            return msSince(timer);
        },
        hashLookups);
    std::printf("10000 checks of the store file alone (one lstat each): %.3f ms vs QHash %.3f ms: ratio %.2f "
                "(no target)\n",
                check.ours, check.baseline, check.ratio());

    // One save: a changed value in the 10,000-key store, against the same bytes written to a new file.
    store.lookup(diskette, names.first());
    int saved = 0, written = 0;
    bool savesWorked = true;
    const PairedTimings save = alternate(
        saves,
        [&] {
            QElapsedTimer timer;
            timer.start();
            savesWorked = store.save(diskette, names.at(keyCount / 2),
                                     QStringLiteral("Ge\u00e4nderte Beschreibung %1").arg(saved++)) &&
                          savesWorked;
            return msSince(timer);
        },
        [&] {
            QFile stored(storePath);
            const QByteArray same = stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
            const QString fresh = dir.filePath(QStringLiteral("bare%1.ini").arg(written++));
            QElapsedTimer timer;
            timer.start();
            QSaveFile bare(fresh);
            savesWorked = bare.open(QIODevice::WriteOnly) && bare.write(same) == same.size() && bare.commit() &&
                          !same.isEmpty() && savesWorked;
            return msSince(timer);
        });
    if (!savesWorked) {
        std::printf("bench_store: a save failed\n");
        return 1;
    }
    verdicts.ratio("save into 10000 keys", save, "bare write + flush", 3);

    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    return verdicts.exitCode();
}
