/*
 * Checks how the object tree of UDisks2 becomes the lettered table of drives, with trees built in
 * memory and no bus. TreeBuilder puts together the objects, udisksDiskettes() picks out the
 * diskette drives with the state of their medium, and SystemDrives::buildDrives() joins them with
 * mapped letters and mounted volumes. The remaining tests cover the helpers around it: decoding
 * byte strings, telling an empty drive from a failed mount, and judging from size and first sector
 * whether a file is a diskette image.
 */
#include "fakes/DriveText.h"
#include "platform/DiskImage.h"
#include "platform/MountTable.h"
#include "platform/SystemDrives.h"
#include "platform/UDisks2Tree.h"

#include <QTest>

// Lets a whole tree be a column of test data. The macro has to stand outside any namespace and
// before addColumn and QFETCH use the type.
Q_DECLARE_METATYPE(UDisks2Tree)

namespace {

const QString blocks = QStringLiteral("/org/freedesktop/UDisks2/block_devices/");
const QString drivesPath = QStringLiteral("/org/freedesktop/UDisks2/drives/");

// The service sends paths as bytes with a closing NUL, so "/dev/sdb" becomes 9 bytes. Leaving the
// NUL out would hide mistakes in the decoding.
QByteArray bytes(const QString& text)
{
    return text.toLocal8Bit() + '\0';
}

// The objects as the service sends them: a drive, and its block with the properties given.
struct TreeBuilder {
    UDisks2Tree tree;

    TreeBuilder& drive(const QString& name, const QStringList& compatibility)
    {
        QVariantMap drive;
        drive.insert(QStringLiteral("MediaCompatibility"), compatibility);
        drive.insert(QStringLiteral("MediaRemovable"), true);
        // Floppy drives that are never probed claim a medium all the time; the table must not rely on it.
        drive.insert(QStringLiteral("MediaAvailable"), true);
        drive.insert(QStringLiteral("Size"), qulonglong(0));
        drive.insert(QStringLiteral("Ejectable"), false);
        // operator[] creates the object on first use. A block refers to it by the same name, which
        // block() turns into the same path.
        tree[drivesPath + name].insert(UDisks2::driveInterface, drive);
        return *this;
    }

    // usage: the block's IdUsage; filesystem: whether it has the Filesystem interface; mounts: its mount points.
    TreeBuilder& block(const QString& name, const QString& drive, qulonglong number, const QString& usage,
                       const QString& label, bool filesystem, const QStringList& mounts = {})
    {
        QVariantMap block;
        block.insert(QStringLiteral("Device"), bytes(QStringLiteral("/dev/") + name));
        block.insert(QStringLiteral("PreferredDevice"), bytes(QStringLiteral("/dev/") + name));
        block.insert(QStringLiteral("DeviceNumber"), number);
        // A D-Bus object path cannot be empty; "/" is how a block says that it belongs to no
        // drive.
        block.insert(QStringLiteral("Drive"), drive.isEmpty() ? QStringLiteral("/") : drivesPath + drive);
        block.insert(QStringLiteral("Size"), qulonglong(0));
        block.insert(QStringLiteral("IdUsage"), usage);
        block.insert(QStringLiteral("IdType"), usage.isEmpty() ? QString() : QStringLiteral("vfat"));
        block.insert(QStringLiteral("IdLabel"), label);
        // Fetches the object if partition() or loop() has made it already, so the calls for one
        // name may come in any order and add up to one object.
        UDisks2Interfaces& object = tree[blocks + name];
        object.insert(UDisks2::blockInterface, block);
        // An interface with an empty list of mount points and no interface at all are different
        // cases: the first is a drive with nothing mounted, the second a block without a file
        // system.
        if (filesystem) {
            QByteArrayList points;
            for (const QString& mount : mounts)
                points << bytes(mount);
            object.insert(UDisks2::filesystemInterface, {{QStringLiteral("MountPoints"), QVariant::fromValue(points)},
                                                         {QStringLiteral("Size"), qulonglong(0)}});
        }
        return *this;
    }

    // Marks a block as a partition; the block itself comes from block() under the same name.
    TreeBuilder& partition(const QString& name)
    {
        tree[blocks + name].insert(UDisks2::partitionInterface, {{QStringLiteral("Number"), 4u}});
        return *this;
    }

    TreeBuilder& loop(const QString& name, const QString& backing)
    {
        tree[blocks + name].insert(UDisks2::loopInterface, {{QStringLiteral("BackingFile"), bytes(backing)}});
        return *this;
    }

    // Returns a copy, so the temporary builder in a data row may go away at the end of its
    // expression.
    operator UDisks2Tree() const { return tree; }
};

// The major number goes above the low eight bits: 8 and 16 give 8 * 256 + 16 = 2064. The minor
// must stay below 256, or it would run into the major.
qulonglong deviceNumber(unsigned major, unsigned minor)
{
    return (qulonglong(major) << 8) | minor;
}

QString mediumText(DisketteDevice::Medium medium)
{
    switch (medium) {
    case DisketteDevice::Medium::Absent:
        return QStringLiteral("absent");
    case DisketteDevice::Medium::Present:
        return QStringLiteral("present");
    case DisketteDevice::Medium::Unknown:
        return QStringLiteral("unknown");
    }
    // The switch has no default, so compilers can warn when a new state is not handled; this line
    // covers values outside the enum.
    return {};
}

// Builds the start of a FAT diskette with the fields that matter here; all other bytes stay zero.
// Numbers are little endian: 512 is 0x0200, so byte 11 is 0x00 and byte 12 is 0x02. The parameters
// are the values that the rows below spoil one at a time.
QByteArray bootSector(quint8 jump, quint16 bytesPerSector, quint8 sectorsPerCluster, quint8 media)
{
    QByteArray sector(512, '\0');
    sector[0] = char(jump);
    sector[1] = 0x3C;
    sector[2] = char(0x90);
    sector[11] = char(bytesPerSector & 0xFF);
    sector[12] = char(bytesPerSector >> 8);
    sector[13] = char(sectorsPerCluster);
    sector[14] = 1; // reserved sectors
    sector[16] = 2; // FATs
    sector[21] = char(media);
    sector[510] = 0x55;
    sector[511] = char(0xAA);
    return sector;
}

} // namespace

// Needs no setup between tests, as the functions tested get all their input as arguments.
class TestUDisks2Tree : public QObject {
    Q_OBJECT

private slots:
    void diskettesAndDrives_data();
    void diskettesAndDrives();
    void byteStrings();
    void noMediumErrors_data();
    void noMediumErrors();
    void diskImageProblems_data();
    void diskImageProblems();
};

// images holds object paths of loops the program opened itself, and mapped holds entries like
// "a=/dir". media lists the state of each diskette drive, also of those that get no letter;
// expected is the final table. In "a* /media/u/DISK1 [DISK1] </dev/sdb>" the parts are letter,
// root, label and device.
void TestUDisks2Tree::diskettesAndDrives_data()
{
    QTest::addColumn<UDisks2Tree>("tree");
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<QStringList>("mapped");
    QTest::addColumn<QStringList>("media");
    QTest::addColumn<QStringList>("expected");

    const QStringList floppy{"floppy"};
    // Linux gives each SCSI disk 16 minor numbers under major 8: sda starts at 0, sdb at 16, sdc
    // at 32 and sdd at 48. Partition 4 of sdc is therefore sdc + 4.
    const qulonglong sdb = deviceNumber(8, 16);
    const qulonglong sdc = deviceNumber(8, 32);
    const QString img = QStringLiteral("/org/freedesktop/UDisks2/block_devices/loop0");

    // The drive claims MediaAvailable and the block has its Filesystem interface, yet the medium
    // is absent: the empty IdUsage decides.
    QTest::newRow("USB floppy drive, no diskette: an empty IdUsage, the file system interface kept")
        << UDisks2Tree(TreeBuilder().drive("usb", floppy).block("sdb", "usb", sdb, "", "", true)) << QStringList()
        << QStringList() << QStringList{"absent"} << QStringList{"a* - </dev/sdb>", "c /"};
    QTest::newRow("USB floppy drive, diskette in but not mounted: labelled, no root")
        << UDisks2Tree(TreeBuilder().drive("usb", floppy).block("sdb", "usb", sdb, "filesystem", "DISK1", true))
        << QStringList() << QStringList() << QStringList{"present"} << QStringList{"a* - [DISK1] </dev/sdb>", "c /"};
    QTest::newRow("USB floppy drive, diskette mounted: its mount point is the root")
        << UDisks2Tree(TreeBuilder()
                           .drive("usb", floppy)
                           .block("sdb", "usb", sdb, "filesystem", "DISK1", true, {"/media/u/DISK1"}))
        << QStringList() << QStringList() << QStringList{"present"}
        << QStringList{"a* /media/u/DISK1 [DISK1] </dev/sdb>", "c /"};
    // The same empty IdUsage as in the USB drive means nothing here, because nobody looked. The
    // state must be unknown, not absent, so that a mount is still tried.
    QTest::newRow("legacy drive is never probed: only mounting tells")
        << UDisks2Tree(TreeBuilder().drive("pc", {}).block("fd0", "pc", deviceNumber(2, 0), "", "", true))
        << QStringList() << QStringList() << QStringList{"unknown"} << QStringList{"a* - </dev/fd0>", "c /"};
    // The block has neither a drive object nor an IdUsage, but something mounted from it proves
    // that there is a medium.
    QTest::newRow("legacy drive with no drive object, mounted by hand")
        << UDisks2Tree(TreeBuilder().block("fd1", "", deviceNumber(2, 1), "", "", true, {"/media/floppy1"}))
        << QStringList() << QStringList() << QStringList{"present"}
        << QStringList{"a* /media/floppy1 </dev/fd1>", "c /"};
    QTest::newRow("Zip drive without a disk has no file system interface")
        << UDisks2Tree(TreeBuilder().drive("zip", {"floppy_zip"}).block("sdc", "zip", sdc, "", "", false))
        << QStringList() << QStringList() << QStringList{"absent"} << QStringList{"a* - </dev/sdc>", "c /"};
    QTest::newRow("LS-120 drive with a disk")
        << UDisks2Tree(TreeBuilder().drive("ls", {"floppy_ls120"}).block("sdc", "ls", sdc, "filesystem", "SUPER", true))
        << QStringList() << QStringList() << QStringList{"present"} << QStringList{"a* - [SUPER] </dev/sdc>", "c /"};
    // Both blocks belong to one drive and only the partition has a file system. The drive must
    // appear once, with the partition's device, as that is the block to mount.
    QTest::newRow("Zip disk with its file system on a partition")
        << UDisks2Tree(TreeBuilder()
                           .drive("zip", {"floppy_zip"})
                           .block("sdc", "zip", sdc, "", "", false)
                           .block("sdc4", "zip", sdc + 4, "filesystem", "ZIP100", true, {"/media/u/ZIP100"})
                           .partition("sdc4"))
        << QStringList() << QStringList() << QStringList{"present"}
        << QStringList{"a* /media/u/ZIP100 [ZIP100] </dev/sdc4>", "c /"};
    // A mounted file system alone does not make a diskette drive. loop3 stays out because it is
    // not named in the images column, which is empty.
    QTest::newRow("disks, sticks and loops set up elsewhere are no diskette drives")
        << UDisks2Tree(TreeBuilder()
                           .drive("disk", {})
                           .block("sda", "disk", deviceNumber(8, 0), "filesystem", "ROOT", true, {"/"})
                           .drive("stick", {"thumb"})
                           .block("sdd", "stick", deviceNumber(8, 48), "filesystem", "STICK", true, {"/media/u/STICK"})
                           .block("loop3", "", deviceNumber(7, 3), "filesystem", "OTHER", true, {"/media/u/OTHER"})
                           .loop("loop3", "/home/u/other.img"))
        << QStringList() << QStringList() << QStringList() << QStringList{"c /"};
    // The numbers are 512 for fd0, 2064 for sdb and 16800 for sdaa, while by name sdaa would come
    // before sdb. All three show up in media, but only two letters are there to give.
    QTest::newRow("device number order, not name order; a third drive gets no letter")
        << UDisks2Tree(TreeBuilder()
                           .drive("late", floppy)
                           .block("sdaa", "late", deviceNumber(65, 160), "", "", true)
                           .drive("usb", floppy)
                           .block("sdb", "usb", sdb, "", "", true)
                           .drive("pc", {})
                           .block("fd0", "pc", deviceNumber(2, 0), "", "", true))
        << QStringList() << QStringList() << QStringList{"unknown", "absent", "absent"}
        << QStringList{"a* - </dev/fd0>", "b* - </dev/sdb>", "c /"};
    QTest::newRow("a mapped a: leaves b: to the floppy drive")
        << UDisks2Tree(TreeBuilder().drive("usb", floppy).block("sdb", "usb", sdb, "", "", true)) << QStringList()
        << QStringList{"a=/srv/stand-in"} << QStringList{"absent"}
        << QStringList{"a* /srv/stand-in", "b* - </dev/sdb>", "c /"};
    // loop0 has the number 7 * 256 = 1792, below the 2064 of sdb, and still comes second. Images
    // are thus placed behind the drives, so opening one does not push a drive from its letter.
    QTest::newRow("an opened image comes after the floppy drives")
        << UDisks2Tree(TreeBuilder()
                           .drive("usb", floppy)
                           .block("sdb", "usb", sdb, "", "", true)
                           .block("loop0", "", deviceNumber(7, 0), "filesystem", "IMG", true, {"/media/u/IMG"})
                           .loop("loop0", "/home/u/disk.img"))
        << QStringList{img} << QStringList() << QStringList{"absent", "present"}
        << QStringList{"a* - </dev/sdb>", "b* /media/u/IMG [IMG] </dev/loop0> img", "c /"};
    QTest::newRow("an image still being probed holds no medium yet")
        << UDisks2Tree(TreeBuilder().block("loop0", "", deviceNumber(7, 0), "", "", false).loop("loop0", "/x.img"))
        << QStringList{img} << QStringList() << QStringList{"absent"} << QStringList{"a* - </dev/loop0> img", "c /"};
    // The images column still names loop0 but the tree has no such object. The stale path must be
    // passed over and take no letter.
    QTest::newRow("an image detached elsewhere is gone")
        << UDisks2Tree(TreeBuilder().drive("usb", floppy).block("sdb", "usb", sdb, "", "", true)) << QStringList{img}
        << QStringList() << QStringList{"absent"} << QStringList{"a* - </dev/sdb>", "c /"};
}

void TestUDisks2Tree::diskettesAndDrives()
{
    QFETCH(UDisks2Tree, tree);
    QFETCH(QStringList, images);
    QFETCH(QStringList, mapped);
    QFETCH(QStringList, media);
    QFETCH(QStringList, expected);

    const QList<DisketteDevice> diskettes = udisksDiskettes(tree, images);
    QStringList gotMedia;
    for (const DisketteDevice& d : diskettes) {
        gotMedia << mediumText(d.medium);
        // The object path must be a key of the tree, because it is how a drive leads back to its
        // block.
        QVERIFY(tree.contains(d.object));
    }
    QCOMPARE(gotMedia, media);

    QMap<QChar, QString> map;
    for (const QString& entry : std::as_const(mapped))
        map.insert(entry.at(0), entry.mid(2));
    // A fixed table with only the root file system, so the result does not depend on the host's
    // mounts. It is the source of the "c /" at the end of each expected list.
    const QList<MountedVolume> volumes{{QStringLiteral("/"), QStringLiteral("/dev/sda"), QStringLiteral("ext4"), {}}};
    QCOMPARE(driveTexts(SystemDrives::buildDrives(map, diskettes, volumes, QStringLiteral("/"))), expected);
}

void TestUDisks2Tree::byteStrings()
{
    // The length is given because the constructor would otherwise stop at the NUL: 8 characters
    // and the NUL make 9.
    QCOMPARE(udisksBytes(QByteArray("/dev/sdb\0", 9)), QStringLiteral("/dev/sdb"));
    QCOMPARE(udisksBytes(QByteArray("/dev/sdb")), QStringLiteral("/dev/sdb"));
    QCOMPARE(udisksBytes(QVariant()), QString());
    // Three entries go in and two come out: the one that is only a NUL decodes to nothing and is
    // dropped. The space inside a mount point must survive.
    QCOMPARE(udisksByteList(QVariant::fromValue(
                 QByteArrayList{QByteArray("/media/u/A B\0", 13), QByteArray("\0", 1), QByteArray("/mnt/x\0", 7)})),
             (QStringList{"/media/u/A B", "/mnt/x"}));
    QCOMPARE(udisksByteList(QVariant()), QStringList());
}

void TestUDisks2Tree::noMediumErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("noMedium");

    // The service uses this one error name for many kinds of failure, so the message has to tell
    // an empty drive from a damaged diskette.
    const QString failed = QStringLiteral("org.freedesktop.UDisks2.Error.Failed");
    QTest::newRow("drive that sees there is none") << failed << "Error mounting /dev/sdb: No medium found" << true;
    QTest::newRow("legacy floppy driver") << failed << "Error mounting /dev/fd0: No such device or address" << true;
    QTest::newRow("a damaged diskette is a failure")
        << failed << "Error mounting /dev/sdb at /media/u/X: wrong fs type, bad superblock" << false;
    QTest::newRow("refused by policy") << "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"
                                       << "Not authorized to perform operation" << false;
    // The message holds the right words under another error's name, so the text alone must not
    // decide.
    QTest::newRow("service gone") << "org.freedesktop.DBus.Error.ServiceUnknown"
                                  << "No medium found in the name" << false;
}

void TestUDisks2Tree::noMediumErrors()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(bool, noMedium);
    QCOMPARE(udisksErrorMeansNoMedium(name, message), noMedium);
}

void TestUDisks2Tree::diskImageProblems_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("sector");
    QTest::addColumn<int>("problem");

    const QByteArray fat = bootSector(0xEB, 512, 1, 0xF0);
    const int none = int(DiskImageProblem::None);
    const int notFat = int(DiskImageProblem::NotFat);
    const int tooLarge = int(DiskImageProblem::TooLarge);
    // The same good sector with only the closing 55 AA mark removed, so the row using it tests
    // nothing else.
    QByteArray noMark = fat;
    noMark[510] = 0;
    noMark[511] = 0;

    QTest::newRow("1.44 MB FAT12") << qint64(1'474'560) << fat << none;
    // This row and the next fix the limit from both sides: the largest size is still accepted, one
    // byte more is not.
    QTest::newRow("2.88 MB is the largest") << largestDisketteBytes << fat << none;
    QTest::newRow("one byte more is too large") << largestDisketteBytes + 1 << fat << tooLarge;
    // 104,857,600 bytes with a perfectly good FAT sector: the size is judged before the content.
    QTest::newRow("a hard disk image is too large whatever it holds") << qint64(100) * 1024 * 1024 << fat << tooLarge;
    QTest::newRow("360 KB, old media byte F9 with the E9 jump")
        << qint64(368'640) << bootSector(0xE9, 512, 2, 0xF9) << none;
    // Without the closing mark the other boot sector fields must be enough to recognise the
    // diskette.
    QTest::newRow("old diskette without the 55 AA mark") << qint64(737'280) << noMark << none;
    QTest::newRow("zeros") << qint64(1'474'560) << QByteArray(512, '\0') << notFat;
    QTest::newRow("bad sector size") << qint64(1'474'560) << bootSector(0xEB, 500, 1, 0xF0) << notFat;
    QTest::newRow("cluster size no power of two") << qint64(1'474'560) << bootSector(0xEB, 512, 3, 0xF0) << notFat;
    QTest::newRow("unknown media byte") << qint64(1'474'560) << bootSector(0xEB, 512, 1, 0x12) << notFat;
    // The 100 bytes include all the fields up to the media byte at 21, and are refused all the
    // same because the sector is not complete.
    QTest::newRow("shorter than a sector") << qint64(100) << fat.left(100) << notFat;
    QTest::newRow("empty file") << qint64(0) << QByteArray() << notFat;
}

void TestUDisks2Tree::diskImageProblems()
{
    QFETCH(qint64, size);
    QFETCH(QByteArray, sector);
    QFETCH(int, problem);
    QCOMPARE(int(diskImageProblem(size, sector)), problem);
    const QString text = diskImageProblemText(diskImageProblem(size, sector), QStringLiteral("/home/u/disk.img"));
    // The text is empty exactly when there is no problem, so a caller may use it alone to decide.
    QCOMPARE(text.isEmpty(), problem == int(DiskImageProblem::None));
    if (!text.isEmpty())
        QVERIFY2(text.startsWith(QStringLiteral("disk.img is not a diskette image: ")), qPrintable(text));
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestUDisks2Tree)
#include "TestUDisks2Tree.moc"
