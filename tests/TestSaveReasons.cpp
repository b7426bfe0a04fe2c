#include "descriptions/DescriptionStore.h"
#include "fakes/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Every reason a save to a diskette can fail for, each produced for real on a small file system mounted
// for the test, and the words the status line gives it.
struct Medium {
    QString root;
    bool mounted = false;
};

bool mountTmpfs(const QString& root, const char* options)
{
    return ::mount("tmpfs", QFile::encodeName(root).constData(), "tmpfs", 0, options) == 0;
}

FolderContext diskette(const QString& root)
{
    FolderContext folder;
    folder.designation = QStringLiteral("a:");
    folder.diskette = true;
    folder.driveRoot = root;
    folder.folderPath = root;
    folder.folderText = QStringLiteral("a:\\");
    folder.rootDevice = deviceOf(root);
    return folder;
}

} // namespace

class TestSaveReasons : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void eachReasonIsNamed_data();
    void eachReasonIsNamed();
    void aMediumTakenOutWhileTheSaveWaitsForTheLockGetsNothing();
    void aSaveAbandonedWhileWaitingForTheLockWritesNothing();
    void anInputOutputErrorOnWriteIsNamed();

private:
    QString storePath() const { return m_root + QStringLiteral("/Lablix.INI"); }

    QTemporaryDir m_dir;
    QString m_root;
    bool m_mounted = false;
};

void TestSaveReasons::init()
{
    QVERIFY(m_dir.isValid());
    m_root = m_dir.filePath(QStringLiteral("floppy"));
    QVERIFY(QDir().mkpath(m_root));
    if (!mountTmpfs(m_root, "size=64k"))
        QSKIP("a file system cannot be mounted here (needs root)");
    m_mounted = true;
    QVERIFY(writeBytes(storePath(), "[Lablix]\r\na:\\A.TXT=old\r\n"));
}

void TestSaveReasons::cleanup()
{
    // Whatever the test left mounted on the folder goes, lazily if something still holds it.
    while (::umount2(QFile::encodeName(m_root).constData(), MNT_DETACH) == 0) {
    }
    m_mounted = false;
}

void TestSaveReasons::eachReasonIsNamed_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a pipe in the store's place") << "fifo"
                                                 << " (Lablix.INI is not a regular file)";
    QTest::newRow("a folder in the store's place") << "folder"
                                                   << " (Lablix.INI is not a regular file)";
    QTest::newRow("a full diskette") << "full"
                                     << " (the diskette is full)";
    QTest::newRow("a read-only diskette") << "readonly mount"
                                          << " (the diskette is write-protected)";
    QTest::newRow("a store made read-only") << "readonly file"
                                            << " (the store file is read-only)";
    QTest::newRow("another program holds the lock") << "lock"
                                                    << " (a: is busy: another program is saving there)";
    QTest::newRow("the diskette taken out") << "taken out"
                                            << " (there is no disk)";
    QTest::newRow("another diskette put in") << "swapped"
                                             << " (another diskette is in the drive)";
}

void TestSaveReasons::eachReasonIsNamed()
{
    QFETCH(QString, cause);
    QFETCH(QString, reason);
    DescriptionStore store(m_dir.filePath(QStringLiteral("data")));
    FolderContext folder = diskette(m_root);
    QByteArray before = bytesOf(storePath());
    int lockFd = -1;
    SaveGuard guard;
    if (cause == "fifo" || cause == "folder") {
        QVERIFY(QFile::remove(storePath()));
        QVERIFY(cause == "fifo" ? ::mkfifo(QFile::encodeName(storePath()).constData(), 0644) == 0
                                : QDir().mkdir(storePath()));
        before.clear();
    } else if (cause == "full") {
        // The rest of the diskette filled, so that the new store no longer fits.
        QFile filler(m_root + QStringLiteral("/FILLER.BIN"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
    } else if (cause == "readonly mount") {
        QVERIFY(::mount("tmpfs", QFile::encodeName(m_root).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0);
    } else if (cause == "readonly file") {
        QVERIFY(::chmod(QFile::encodeName(storePath()).constData(), 0444) == 0);
    } else if (cause == "lock") {
        lockFd = ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(lockFd >= 0 && ::flock(lockFd, LOCK_EX) == 0);
        guard.lockWaitMs = 200;
    } else if (cause == "taken out") {
        QVERIFY(::umount2(QFile::encodeName(m_root).constData(), 0) == 0);
        before.clear();
    } else if (cause == "swapped") {
        // The other diskette is mounted before the first goes, so that it is another file system.
        const QString other = m_dir.filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(other) && mountTmpfs(other, "size=64k"));
        QVERIFY(::umount2(QFile::encodeName(m_root).constData(), 0) == 0);
        QVERIFY(::mount(QFile::encodeName(other).constData(), QFile::encodeName(m_root).constData(), nullptr, MS_MOVE,
                        nullptr) == 0);
        QVERIFY(writeBytes(storePath(), "[Lablix]\r\na:\\B.TXT=other diskette\r\n"));
        before = bytesOf(storePath());
    }

    QVERIFY(!store.save(folder, QStringLiteral("A.TXT"), QStringLiteral("new"), guard));
    QCOMPARE(notSavedText(folder.designation, store.lastSaveFailure()),
             QStringLiteral("Did not save the description to a:") + reason);
    if (lockFd >= 0)
        ::close(lockFd);
    // Nothing changed: the store as it was, no temporary file left beside it.
    if (cause != "fifo" && cause != "folder")
        QCOMPARE(bytesOf(storePath()), before);
    const QStringList left = QDir(m_root).entryList({QStringLiteral("*lablix-save*")}, QDir::Files | QDir::System);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
}

void TestSaveReasons::aMediumTakenOutWhileTheSaveWaitsForTheLockGetsNothing()
{
    DescriptionStore store(m_dir.filePath(QStringLiteral("data")));
    const FolderContext folder = diskette(m_root);
    // Another program holds the diskette's lock; the save waits for it, and meanwhile the diskette is taken
    // out, lazily, as a desktop does when the user pulls it: the path then leads to the bare mount point.
    const int lockFd = ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(lockFd >= 0 && ::flock(lockFd, LOCK_EX) == 0);
    std::atomic<bool> waiting = false;
    SaveGuard guard;
    guard.waiting = [&waiting] { waiting = true; };
    bool saved = true;
    std::thread saver([&] { saved = store.save(folder, QStringLiteral("A.TXT"), QStringLiteral("new"), guard); });
    QTRY_VERIFY(waiting);
    QCOMPARE(::umount2(QFile::encodeName(m_root).constData(), MNT_DETACH), 0);
    ::close(lockFd); // the other program is done
    saver.join();
    QVERIFY(!saved);
    QCOMPARE(store.lastSaveFailure(), WriteFailure::NoDisk);
    QCOMPARE(notSavedText(folder.designation, store.lastSaveFailure()),
             QStringLiteral("Did not save the description to a: (there is no disk)"));
    // Nothing at all in the bare mount point.
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
             QStringList());
}

void TestSaveReasons::aSaveAbandonedWhileWaitingForTheLockWritesNothing()
{
    DescriptionStore store(m_dir.filePath(QStringLiteral("data")));
    const FolderContext folder = diskette(m_root);
    const QByteArray before = bytesOf(storePath());
    const int lockFd = ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(lockFd >= 0 && ::flock(lockFd, LOCK_EX) == 0);
    std::atomic<bool> waiting = false;
    std::atomic<bool> escape = false;
    SaveGuard guard;
    guard.waiting = [&waiting] { waiting = true; };
    guard.abandoned = [&escape] { return escape.load(); };
    bool saved = true;
    std::thread saver([&] { saved = store.save(folder, QStringLiteral("A.TXT"), QStringLiteral("new"), guard); });
    QTRY_VERIFY(waiting);
    escape = true;
    saver.join();
    ::close(lockFd);
    QVERIFY(!saved);
    QCOMPARE(notSavedText(folder.designation, store.lastSaveFailure()),
             QStringLiteral("Did not save the description to a: (abandoned)"));
    QCOMPARE(bytesOf(storePath()), before);
}

namespace {

// Waits up to five seconds for a mount on path to come (true) or go (false).
bool waitForMount(const QString& path, bool up)
{
    for (int i = 0; i < 50; ++i) {
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        const bool there =
            mounts.open(QIODevice::ReadOnly) && mounts.readAll().contains(' ' + QFile::encodeName(path) + ' ');
        if (there == up)
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace

void TestSaveReasons::anInputOutputErrorOnWriteIsNamed()
{
#ifndef LABLIX_SLOWDISK
    QSKIP("the slow diskette layer was not built (libfuse3)");
#else
    if (QStandardPaths::findExecutable(QStringLiteral("fusefat")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("mkfs.fat")).isEmpty() || !QFile::exists("/dev/fuse"))
        QSKIP("needs /dev/fuse, fusefat and mkfs.fat");
    // A real FAT diskette whose data sectors fail to be written: the layer serves the image with the fault,
    // fusefat mounts it from there, as a diskette with a bad spot would be.
    const QString image = m_dir.filePath(QStringLiteral("disk.img"));
    const QString layer = m_dir.filePath(QStringLiteral("layer"));
    const QString floppy = m_dir.filePath(QStringLiteral("fat"));
    QVERIFY(QDir().mkpath(layer) && QDir().mkpath(floppy));
    QCOMPARE(QProcess::execute(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"),
                                                            QStringLiteral("12"), image, QStringLiteral("1440")}),
             0);
    QProcess slow;
    slow.start(QStringLiteral(LABLIX_SLOWDISK), {QStringLiteral("-f"), image, layer});
    QVERIFY(waitForMount(layer, true));
    QProcess fat;
    fat.start(QStringLiteral("fusefat"), {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("rw+"),
                                          layer + QStringLiteral("/disk.img"), floppy});
    const auto unmount = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), floppy});
        fat.waitForFinished(5000);
        QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), layer});
        slow.waitForFinished(5000);
    });
    QVERIFY(waitForMount(floppy, true));
    QVERIFY(writeBytes(floppy + QStringLiteral("/Lablix.INI"), "[Lablix]\r\na:\\A.TXT=old\r\n"));
    // Every sector of the data area (from 16,896 on a 1.44 MB diskette) now fails to be written.
    QVERIFY(writeBytes(layer + QStringLiteral("/control"), "eio WRITE 16896 1457664\n"));

    DescriptionStore store(m_dir.filePath(QStringLiteral("data")));
    const FolderContext folder = diskette(floppy);
    QVERIFY(!store.save(folder, QStringLiteral("A.TXT"), QStringLiteral("new"), SaveGuard()));
    QCOMPARE(notSavedText(folder.designation, store.lastSaveFailure()),
             QStringLiteral("Did not save the description to a: (the diskette could not be written)"));
    QVERIFY(writeBytes(layer + QStringLiteral("/control"), "clear\n"));
    QCOMPARE(bytesOf(floppy + QStringLiteral("/Lablix.INI")), QByteArray("[Lablix]\r\na:\\A.TXT=old\r\n"));
#endif
}

QTEST_MAIN(TestSaveReasons)
#include "TestSaveReasons.moc"
