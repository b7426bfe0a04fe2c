/*
 * Checks volume probing from three sides: what is read from a file system, which paths are turned
 * down, and which device or image file is picked for a drive. The image tests build their images
 * by running outside tools through run(), then compare the probe's answer with fixed values and,
 * for fatImages(), with blkidExport() as well. sourcesOfDrives() instead feeds hand-made drives
 * and mounts to volumeSourcesOf(). One temporary folder is shared, so file names must not clash
 * between tests. A missing tool or loop device leads to a skip, not a failure.
 */
#include "platform/VolumeProbe.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The probe on real FAT images made here with mkfs.fat and mlabel, against what the blkid program says of
// the same image, and on paths it must refuse.
class TestVolumeProbe : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase before the others, and a slot ending in _data fills the table for
    // the slot of the same name, so renaming one of a pair means renaming both.
    void initTestCase();
    void fatImages_data();
    void fatImages();
    void refusals_data();
    void refusals();
    void sourcesOfDrives_data();
    void sourcesOfDrives();
    void loopDeviceIsReadAsItsImage();

private:
    // Removed with its contents when the test object goes, so the tests need not clean up their
    // images.
    QTemporaryDir m_dir;
};

namespace {

// Runs a program to its end and answers true only for a normal exit with code 0. A program that
// cannot start, crashes or takes over 20 seconds gives false, and output is then left untouched.
bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    // Keeps warnings on standard error out of output, which callers parse or use as a device path.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// The boot sector's label, written over what mlabel put there (mlabel writes both labels alike).
bool setBootLabel(const QString& image, const QByteArray& label)
{
    QFile file(image);
    // ReadWrite keeps the rest of the image, where WriteOnly alone would truncate it. Offset 43 is
    // the label's place in a FAT12 or FAT16 boot sector; FAT32 keeps it elsewhere.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(43))
        return false;
    // The field is exactly 11 bytes: OLDBOOT gains four blanks and a longer label is cut, so no
    // old text stays behind and the next field is not overwritten.
    return file.write(label.leftJustified(11, ' ', true)) == 11;
}

// What `blkid -p -o export` says of a file, by key.
QMap<QString, QString> blkidExport(const QString& path)
{
    QByteArray text;
    QMap<QString, QString> values;
    // The empty map given on failure makes the caller's serial comparison fail, since no row
    // expects an empty serial.
    if (!run(QStringLiteral("blkid"), {QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("export"), path},
             &text))
        return values;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        // Skips the empty piece after the last newline, where indexOf gives -1, and a line with no
        // key before the sign.
        if (equals <= 0)
            continue;
        // The export format puts a backslash before blanks and other characters a shell would take apart.
        QByteArray value;
        for (qsizetype i = equals + 1; i < line.size(); ++i) {
            if (line.at(i) == '\\' && i + 1 < line.size())
                ++i;
            value.append(line.at(i));
        }
        values.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(value));
    }
    return values;
}

} // namespace

// A skip here also skips the tests that follow, even sourcesOfDrives(), which runs none of these
// tools.
void TestVolumeProbe::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char* tool : {"mkfs.fat", "mlabel", "blkid"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() &&
            QStandardPaths::findExecutable(QString::fromLatin1(tool),
                                           {QStringLiteral("/sbin"), QStringLiteral("/usr/sbin")})
                .isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
    }
}

void TestVolumeProbe::fatImages_data()
{
    QTest::addColumn<QStringList>("mkfsOptions");
    QTest::addColumn<QString>("rootLabel");    // given to mlabel; empty: none
    QTest::addColumn<QByteArray>("bootLabel"); // written into the boot sector afterwards; empty: as made
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("expectedBoot");
    QTest::addColumn<QString>("expectedVolume");
    QTest::addColumn<QString>("version");
    QTest::addColumn<qint64>("size");

    // Takes three steps: mkfs.fat writes BOOTLBL, mlabel replaces both labels with ROOTLBL, and
    // setBootLabel() puts BOOTLBL back in the boot sector alone.
    QTest::newRow("1.44 MB, two labels that differ") << QStringList{"-F", "12", "-i", "1A2B3C4D", "-n", "BOOTLBL"}
                                                     << "ROOTLBL" << QByteArray("BOOTLBL") << "1A2B-3C4D"
                                                     << "BOOTLBL"
                                                     << "ROOTLBL"
                                                     << "FAT12" << qint64(1474560);
    // The blank in the label also exercises the unescaping in blkidExport(), and the serial's
    // leading zeros must survive.
    QTest::newRow("1.44 MB, the label mkfs.fat gave both")
        << QStringList{"-F", "12", "-i", "00C0FFEE", "-n", "DISK 1"} << "" << QByteArray() << "00C0-FFEE"
        << "DISK 1"
        << "DISK 1"
        << "FAT12" << qint64(1474560);
    // Without -n the root folder gets no label entry, so volumeLabel must stay empty and not fall
    // back to OLDBOOT.
    QTest::newRow("boot sector label only")
        << QStringList{"-F", "12", "-i", "12345678"} << "" << QByteArray("OLDBOOT") << "1234-5678"
        << "OLDBOOT"
        << ""
        << "FAT12" << qint64(1474560);
    QTest::newRow("no label at all") << QStringList{"-F", "12", "-i", "DEADBEEF"} << "" << QByteArray() << "DEAD-BEEF"
                                     << ""
                                     << ""
                                     << "FAT12" << qint64(1474560);
    // NO NAME is FAT's filler for a missing label, so the boot label must come back empty and not
    // as that text.
    QTest::newRow("root folder label only")
        << QStringList{"-F", "12", "-i", "0BADF00D"} << "ROOT ONLY" << QByteArray("NO NAME") << "0BAD-F00D"
        << ""
        << "ROOT ONLY"
        << "FAT12" << qint64(1474560);
    QTest::newRow("720 KB") << QStringList{"-F", "12", "-i", "A1B2C3D4", "-n", "SMALL"} << "" << QByteArray()
                            << "A1B2-C3D4"
                            << "SMALL"
                            << "SMALL"
                            << "FAT12" << qint64(737280);
}

void TestVolumeProbe::fatImages()
{
    QFETCH(QStringList, mkfsOptions);
    QFETCH(QString, rootLabel);
    QFETCH(QByteArray, bootLabel);
    QFETCH(QString, serial);
    QFETCH(QString, expectedBoot);
    QFETCH(QString, expectedVolume);
    QFETCH(QString, version);
    QFETCH(qint64, size);
    const QString image = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".img");
    // With -C, mkfs.fat creates the image itself and refuses a file that is already there.
    QFile::remove(image);
    // The last argument counts blocks of 1024 bytes: 1474560 / 1024 = 1440 and 737280 / 1024 =
    // 720. A size that is no multiple of 1024 would be rounded down and fail the size check.
    QVERIFY(run(QStringLiteral("mkfs.fat"),
                QStringList{"-C"} + mkfsOptions + QStringList{image, QString::number(size / 1024)}));
    // Has to come before setBootLabel(), or mlabel would undo the label set there.
    if (!rootLabel.isEmpty())
        QVERIFY(run(QStringLiteral("mlabel"), {"-i", image, "::" + rootLabel}));
    if (!bootLabel.isEmpty())
        QVERIFY(setBootLabel(image, bootLabel));

    QString error;
    const std::optional<VolumeFacts> volume = probeVolume(image, &error);
    // QVERIFY2 returns from the test on failure, so volume is dereferenced below only when it
    // holds a value.
    QVERIFY2(volume, qPrintable(error));
    QCOMPARE(volume->serial, serial);
    QCOMPARE(volume->bootLabel, expectedBoot);
    QCOMPARE(volume->volumeLabel, expectedVolume);
    QCOMPARE(volume->type, QStringLiteral("vfat"));
    QCOMPARE(volume->version, version);
    // The size is itself optional, so one left unset fails here just as a wrong one does.
    QCOMPARE(volume->size, std::optional<qint64>(size));

    // The blkid program reads the same image the same way.
    const QMap<QString, QString> blkid = blkidExport(image);
    // A key that blkid leaves out gives an empty string from value(), which matches the empty
    // label of the rows that expect none.
    QCOMPARE(volume->serial, blkid.value("UUID"));
    QCOMPARE(volume->bootLabel, blkid.value("LABEL_FATBOOT"));
    QCOMPARE(volume->volumeLabel, blkid.value("LABEL"));
    QCOMPARE(volume->type, blkid.value("TYPE"));
    QCOMPARE(volume->version, blkid.value("VERSION"));
}

void TestVolumeProbe::refusals_data()
{
    // A file in m_dir, or an absolute path when it starts with a slash. The error column need only
    // be a part of the message.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    QTest::newRow("a text file") << "notes.txt"
                                 << "holds no file system that could be recognised";
    QTest::newRow("an empty file") << "empty.img"
                                   << "holds no file system that could be recognised";
    QTest::newRow("nothing there") << "missing.img"
                                   << "No such file or directory";
    QTest::newRow("a folder") << "folder"
                              << "is neither a device nor an image file";
    // A pipe in an image's place is never opened for a read that would wait for a writer.
    QTest::newRow("a pipe") << "pipe"
                            << "is neither a device nor an image file";
    QTest::newRow("a character device") << "/dev/null"
                                        << "is neither a device nor an image file";
}

void TestVolumeProbe::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    // The files are made again for each row. From the second row on mkfifo fails because the pipe
    // exists; its result is ignored and the first pipe serves.
    QFile text(m_dir.filePath("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    // 23 bytes repeated 200 times make 4600, so this file fills several 512-byte sectors, unlike
    // the empty one.
    text.write(QByteArray("Not a diskette at all.\n").repeated(200));
    // Closing flushes the text, which the probe then reads by opening the path itself.
    text.close();
    QFile empty(m_dir.filePath("empty.img"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QDir(m_dir.path()).mkpath("folder");
    ::mkfifo(QFile::encodeName(m_dir.filePath("pipe")).constData(), 0600);

    const QString path = name.startsWith('/') ? name : m_dir.filePath(name);
    QString why;
    QVERIFY(!probeVolume(path, &why));
    QVERIFY2(why.contains(error), qPrintable(why));
    // The error is optional.
    QVERIFY(!probeVolume(path));
}

void TestVolumeProbe::sourcesOfDrives_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QStringList>("expected");
    // The drive and its mount both name /dev/sdb, which must be listed once.
    QTest::newRow("a USB floppy, mounted") << "/dev/sdb"
                                           << "/media/u/DISK" << QStringList{"/dev/sdb"};
    QTest::newRow("a mapped folder on a FUSE mount naming its image")
        << ""
        << "/home/u/floppy" << QStringList{"/home/u/images/disk.img"};
    // The source here is the bare word fusefat, not a path, so there is nothing to probe.
    QTest::newRow("a mapped folder on a FUSE mount named by its program") << ""
                                                                          << "/home/u/fusefat" << QStringList{};
    // The volume under a plain folder is the computer's own disk, not a diskette's.
    QTest::newRow("a mapped folder that is no mount point") << ""
                                                            << "/home/u/disk2" << QStringList{};
    QTest::newRow("a folder mounted twice: the last mount shows") << ""
                                                                  << "/mnt/twice" << QStringList{"/dev/sdc"};
}

void TestVolumeProbe::sourcesOfDrives()
{
    QFETCH(QString, device);
    QFETCH(QString, root);
    QFETCH(QStringList, expected);
    // Order matters: of the two entries on /mnt/twice the later one hides the earlier. The entry
    // for "/" is there to show that /home/u/disk2 does not pick up /dev/sda1.
    const QList<MountedVolume> mounts = {
        {"/", "/dev/sda1", "ext4", {}},
        {"/media/u/DISK", "/dev/sdb", "vfat", {}},
        {"/home/u/floppy", "/home/u/images/disk.img", "fuse", {}},
        {"/home/u/fusefat", "fusefat", "fuse.fusefat", {}},
        {"/mnt/twice", "/dev/sdb", "vfat", {}},
        {"/mnt/twice", "/dev/sdc", "vfat", {}},
    };
    Drive drive;
    drive.letter = 'a';
    drive.diskette = true;
    drive.device = device;
    drive.root = root;
    QCOMPARE(volumeSourcesOf(drive, mounts), expected);
}

void TestVolumeProbe::loopDeviceIsReadAsItsImage()
{
    // An image opened in the program is attached to a loop device: the drive names the device, the probe
    // reads the image file behind it.
    const QString image = m_dir.filePath("attached.img");
    QVERIFY(run(QStringLiteral("mkfs.fat"), {"-C", "-F", "12", "-i", "CAFE0123", "-n", "LOOPED", image, "1440"}));
    QByteArray attached;
    // Attaching usually needs privileges an ordinary user lacks. With --show, losetup prints the
    // device's path, and the newline after it is trimmed below.
    if (!run(QStringLiteral("losetup"), {"--find", "--show", "--read-only", image}, &attached))
        QSKIP("no loop device can be attached here");
    const QString device = QString::fromUtf8(attached).trimmed();
    // Set up right after attaching, so a failed check, which returns early, still detaches the
    // device.
    const auto detach = qScopeGuard([device] { run(QStringLiteral("losetup"), {"--detach", device}); });
    QCOMPARE(loopBackingFile(device), image);
    QCOMPARE(loopBackingFile(QStringLiteral("/dev/sdb")), QString());
    Drive drive;
    drive.letter = 'a';
    drive.diskette = true;
    drive.image = true;
    drive.device = device;
    drive.root = m_dir.filePath("not-mounted");
    // The image file comes before the device. With no mounts given, both are found from the drive
    // alone.
    QCOMPARE(volumeSourcesOf(drive, {}), (QStringList{image, device}));
    QString probed;
    const std::optional<VolumeFacts> volume = probeDriveVolume(drive, &probed);
    QVERIFY(volume);
    QCOMPARE(probed, image);
    QCOMPARE(volume->serial, QStringLiteral("CAFE-0123"));
    QCOMPARE(volume->bootLabel, QStringLiteral("LOOPED"));
    // A drive with nothing to probe says so.
    QString error;
    // The nullptr shows that the probed path, like the error, may be left out.
    QVERIFY(!probeDriveVolume(Drive{}, nullptr, &error));
    QVERIFY2(error.contains("has no device or image file to probe"), qPrintable(error));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include follows
// because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestVolumeProbe)
#include "TestVolumeProbe.moc"
