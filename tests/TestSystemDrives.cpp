/*
 * Checks how SystemDrives turns a letter-to-folder map, floppy devices and the mount table into a
 * lettered drive list, and how it decides whether a drive has a medium. The first tests are
 * tables: rows give mounts and maps as short text entries, the helpers below turn them into lists
 * and maps, and static functions work on these without touching the machine's own mounts. The
 * later tests build a SystemDrives object over a temporary settings file, and mostly a temporary
 * fstab too, and ask it for drives and media. Those see the real machine, so they look drives up
 * by root or letter, or map the letters whose position they rely on.
 */
#include "fakes/DriveText.h"
#include "fakes/FileBytes.h"
#include "platform/MountTable.h"
#include "platform/SystemDrives.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// "a=/folder" entries.
QMap<QChar, QString> driveMapFrom(const QStringList& entries)
{
    // The key is the first character and the folder starts after the "=", so "a=/srv/fl" gives 'a'
    // and "/srv/fl". An entry must not be empty, as at(0) needs a character; a letter given twice
    // keeps its last folder.
    QMap<QChar, QString> map;
    for (const QString& entry : entries)
        map.insert(entry.at(0), entry.mid(2));
    return map;
}

// "mountpoint|device|type|label" entries.
QList<MountedVolume> volumesFrom(const QStringList& entries)
{
    // The order of the entries is kept, because it stands for the order of mounting, which decides
    // between two volumes on one mount point.
    QList<MountedVolume> volumes;
    for (const QString& entry : entries) {
        // Empty parts are kept by the split, so "/|/dev/vda|ext4|" has four parts with an empty
        // label. value() also gives an empty string for a part that is left out, where at() would
        // run past the end.
        const QStringList parts = entry.split(QLatin1Char('|'));
        volumes << MountedVolume{parts.value(0), parts.value(1), parts.value(2), parts.value(3)};
    }
    return volumes;
}

// Makes the parent folders first, since tests write to paths such as "dev/fd1" whose folder does
// not exist yet. An existing folder is no error, and an existing file is written anew.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeBytes(path, bytes);
}

} // namespace

// QtTest runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name without the ending, which then runs once per row.
class TestSystemDrives : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void buildDrives_data();
    void buildDrives();
    void lettersRunOutAtZ();
    void driveHoldingFolder_data();
    void driveHoldingFolder();
    void mediumPresent_data();
    void mediumPresent();
    void readDriveMap();
    void fileSystemAndMountPointKinds_data();
    void fileSystemAndMountPointKinds();
    void findFloppyDevices();
    void parseMountInfo_data();
    void parseMountInfo();
    void parseFstab();
    void fusefatMountUnderMediaIsListed();
    void fstabMountPointWithNothingMounted();
    void editedDriveMapIsReadOnRefresh();
    void realDrivesAndMedium();
};

// QtTest calls this before the other slots. The variable has to be set before anything in the
// process connects to the system bus, since a connection already open would not follow the change.
void TestSystemDrives::initTestCase()
{
    // These are the drives of a machine without the UDisks2 service, whatever this one runs.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lablix-test-bus");
}

// An expected entry reads: letter, * for a diskette drive, root (or - when nothing is mounted),
// then [label], <device> and @current folder. The folder is written only where it differs from the
// root: start folder "/" gives "c /", while "/home/u" gives "c / @/home/u".
void TestSystemDrives::buildDrives_data()
{
    // The values of each row must follow the order and types of these columns. A plain literal in
    // a row is stored as a QString, so it fits startFolder but would not fit a list column.
    QTest::addColumn<QStringList>("driveMap");
    QTest::addColumn<QStringList>("floppies");
    QTest::addColumn<QStringList>("volumes");
    QTest::addColumn<QString>("startFolder");
    QTest::addColumn<QStringList>("expected");

    // Nothing follows the last bar, so this volume has no label and c: is expected without
    // brackets.
    const QString root = QStringLiteral("/|/dev/vda|ext4|");

    QTest::newRow("nothing but the root file system")
        << QStringList() << QStringList() << QStringList{root} << "/home/u" << QStringList{"c / @/home/u"};
    QTest::newRow("c: carries the root volume's label")
        << QStringList() << QStringList() << QStringList{"/|/dev/vda|ext4|SYSTEM"} << "/"
        << QStringList{"c / [SYSTEM]"};
    QTest::newRow("c: is / even with no mount table")
        << QStringList() << QStringList() << QStringList() << QString() << QStringList{"c /"};
    // Mapping c: takes "/" off the list altogether: the root volume gets no other letter. The
    // start folder /home then lies under none of the three roots, so no entry carries an @.
    QTest::newRow("the map overrides every letter, c: included")
        << QStringList{"a=/srv/fl", "c=/data", "q=/x"} << QStringList() << QStringList{root} << "/home"
        << QStringList{"a* /srv/fl", "c /data", "q /x"};
    // Listing does not ask whether the folder exists; that is left to the check for a medium.
    QTest::newRow("mapped drive with missing folder is listed")
        << QStringList{"a=/no/such/folder"} << QStringList() << QStringList{root} << "/"
        << QStringList{"a* /no/such/folder", "c /"};
    // The mounted volume lends its label to a: and gets no letter of its own, since its mount
    // point is already a drive's root.
    QTest::newRow("mapped folder that is a mount point gets its label")
        << QStringList{"a=/media/floppy"} << QStringList() << QStringList{root, "/media/floppy|/dev/sdb|vfat|DISK1"}
        << "/" << QStringList{"a* /media/floppy [DISK1]", "c /"};
    // A label needs the root to equal the mount point. /media/usb itself is not yet the root of a
    // drive, so it is still listed as d:.
    QTest::newRow("mapped folder inside a volume gets no label")
        << QStringList{"a=/media/usb/sub"} << QStringList() << QStringList{root, "/media/usb|/dev/sdc1|vfat|STICK"}
        << "/" << QStringList{"a* /media/usb/sub", "c /", "d /media/usb [STICK]"};
    // Devices are dealt out in the order given: fd0 gets a: with the root and label of its mount,
    // fd1 gets b: with no root, and sdb is dropped, as found floppies never go past b:.
    QTest::newRow("found floppies take a: then b:, a third has no letter")
        << QStringList() << QStringList{"/dev/fd0", "/dev/fd1", "/dev/sdb"}
        << QStringList{root, "/media/floppy|/dev/fd0|vfat|DISK1"} << "/"
        << QStringList{"a* /media/floppy [DISK1] </dev/fd0>", "b* - </dev/fd1>", "c /"};
    QTest::newRow("found floppy skips a mapped a:")
        << QStringList{"a=/tmp/stand-in"} << QStringList{"/dev/fd0"} << QStringList{root} << "/"
        << QStringList{"a* /tmp/stand-in", "b* - </dev/fd0>", "c /"};
    // sdb takes the free a:, b: belongs to the map, and so sdc is left without a letter.
    QTest::newRow("found floppy skips a mapped b: too")
        << QStringList{"b=/tmp/stand-in"} << QStringList{"/dev/sdb", "/dev/sdc"} << QStringList{root} << "/"
        << QStringList{"a* - </dev/sdb>", "b* /tmp/stand-in", "c /"};
    QTest::newRow("both diskette letters mapped leave found floppies out")
        << QStringList{"a=/x", "b=/y"} << QStringList{"/dev/fd0"} << QStringList{root} << "/"
        << QStringList{"a* /x", "b* /y", "c /"};
    // Letters follow the text order of the mount points: /media/usb, /mnt/a, /mnt/z,
    // /run/media/u/CARD become d: to g:. This keeps the letters independent of which volume was
    // mounted first.
    QTest::newRow("media in mount point order, not mount table order")
        << QStringList() << QStringList()
        << QStringList{root, "/mnt/z|/dev/sdd1|ext4|", "/media/usb|/dev/sdb1|vfat|USB",
                       "/run/media/u/CARD|/dev/mmcblk0p1|exfat|CARD", "/mnt/a|/dev/loop0|iso9660|IMAGE"}
        << "/"
        << QStringList{"c /", "d /media/usb [USB]", "e /mnt/a [IMAGE]", "f /mnt/z", "g /run/media/u/CARD [CARD]"};
    // A volume has to pass two tests. The first three after the root fail by file system type,
    // though their places are right; /home and /srv/x fail by place, and /mediax fails because a
    // prefix must end at a slash. Only /mnt/real passes both.
    QTest::newRow("pseudo file systems and other places are left out")
        << QStringList() << QStringList()
        << QStringList{root,
                       "/mnt/scratch|tmpfs|tmpfs|",
                       "/media/p|proc|proc|",
                       "/mnt/cg|cgroup|cgroup2|",
                       "/home|/dev/vda2|ext4|HOME",
                       "/srv/x|/dev/sde|ext4|",
                       "/mediax|/dev/sdf|ext4|",
                       "/mnt/real|/dev/sdg1|ext4|REAL"}
        << "/" << QStringList{"c /", "d /mnt/real [REAL]"};
    QTest::newRow("a mount point at /mnt itself counts")
        << QStringList() << QStringList() << QStringList{root, "/mnt|/dev/sdb1|vfat|"} << "/"
        << QStringList{"c /", "d /mnt"};
    // /mnt/a takes d:. /mnt/b is passed over because the map made it the root of e:, and e: is
    // passed over because it is taken, so /mnt/c gets f:. The floppy's mount is already a: and is
    // not repeated as a medium.
    QTest::newRow("media skip mapped letters and lettered mount points")
        << QStringList{"e=/mnt/b"} << QStringList{"/dev/fd0"}
        << QStringList{root, "/media/floppy|/dev/fd0|vfat|", "/mnt/a|/dev/sdb1|vfat|", "/mnt/b|/dev/sdc1|vfat|B",
                       "/mnt/c|/dev/sdd1|vfat|"}
        << "/" << QStringList{"a* /media/floppy </dev/fd0>", "c /", "d /mnt/a", "e /mnt/b [B]", "f /mnt/c"};
    // The later entry covers the earlier one, as a second mount hides the first, so the label is
    // NEW and only one letter is used.
    QTest::newRow("mount point mounted over twice is listed once, as last mounted")
        << QStringList() << QStringList() << QStringList{root, "/mnt/x|/dev/sdb1|vfat|OLD", "/mnt/x|/dev/sdc1|vfat|NEW"}
        << "/" << QStringList{"c /", "d /mnt/x [NEW]"};
    // The start folder lies below both "/" and "/home/u/floppy"; the longer root wins, and c:
    // stays at its own root.
    QTest::newRow("current folder on the longest matching root")
        << QStringList{"a=/home/u/floppy"} << QStringList() << QStringList{root, "/mnt/usb|/dev/sdb1|vfat|"}
        << "/home/u/floppy/sub" << QStringList{"a* /home/u/floppy @/home/u/floppy/sub", "c /", "d /mnt/usb"};
    // The trailing slash of the start folder is dropped before it is stored.
    QTest::newRow("current folder on a medium")
        << QStringList() << QStringList() << QStringList{root, "/mnt/usb|/dev/sdb1|vfat|"} << "/mnt/usb/docs/"
        << QStringList{"c /", "d /mnt/usb @/mnt/usb/docs"};
    QTest::newRow("working directory on a root leaves every drive at its root")
        << QStringList() << QStringList() << QStringList{root, "/mnt/usb|/dev/sdb1|vfat|"} << "/mnt/usb"
        << QStringList{"c /", "d /mnt/usb"};
    // "/mnt/usb2/x" begins with "/mnt/usb" as text, but the next character is no slash, so the
    // folder falls to c:.
    QTest::newRow("a root that only shares a name prefix does not match")
        << QStringList() << QStringList() << QStringList{root, "/mnt/usb|/dev/sdb1|vfat|"} << "/mnt/usb2/x"
        << QStringList{"c / @/mnt/usb2/x", "d /mnt/usb"};
    // Both roots match with the same length, so a later drive must be strictly longer to win over
    // an earlier one.
    QTest::newRow("two drives on the same root: the lower letter gets the folder")
        << QStringList{"a=/"} << QStringList() << QStringList{root} << "/home" << QStringList{"a* / @/home", "c /"};
    // The unmounted floppy has an empty root, which as text is a prefix of every path; it must be
    // passed over, or it could claim the working directory.
    QTest::newRow("unmounted floppy holds no working directory")
        << QStringList() << QStringList{"/dev/fd0"} << QStringList{root} << "/home"
        << QStringList{"a* - </dev/fd0>", "c / @/home"};
}

void TestSystemDrives::buildDrives()
{
    QFETCH(QStringList, driveMap);
    QFETCH(QStringList, floppies);
    QFETCH(QStringList, volumes);
    QFETCH(QString, startFolder);
    QFETCH(QStringList, expected);

    // The same table is used twice: to find where the floppies are mounted, and to list the other
    // volumes and labels.
    const QList<MountedVolume> table = volumesFrom(volumes);
    const QList<Drive> drives = SystemDrives::buildDrives(
        driveMapFrom(driveMap), SystemDrives::mountedDiskettes(floppies, table), table, startFolder);
    QCOMPARE(driveTexts(drives), expected);
    // The diskette flag follows the letter alone, for mapped folders and found devices alike.
    for (const Drive& d : drives)
        QCOMPARE(d.diskette, d.letter == u'a' || d.letter == u'b');
}

void TestSystemDrives::lettersRunOutAtZ()
{
    QStringList volumes{QStringLiteral("/|/dev/vda|ext4|")};
    // The numbers are padded to two digits so that text order equals number order; without it v10
    // would sort before v2 and the last root below would differ.
    for (int i = 0; i < 30; ++i)
        volumes << QStringLiteral("/mnt/v%1|/dev/loop%2|ext4|").arg(i, 2, 10, QLatin1Char('0')).arg(i);
    const QList<Drive> drives = SystemDrives::buildDrives({}, {}, volumesFrom(volumes), QStringLiteral("/"));
    QCOMPARE(drives.size(), 24); // c: and d: to z:
    QCOMPARE(drives.last().letter, QChar(u'z'));
    // d: takes v00, so z:, 22 letters later, takes v22. The remaining volumes v23 to v29 get no
    // letter and are left out without an error.
    QCOMPARE(drives.last().root, QStringLiteral("/mnt/v22"));
}

// The index is a position in the list built by the test: a: 0, c: 1, d: 2, e: 3, f: 4. No row
// expects 4, because f: has an empty root; -1 means that no drive holds the folder.
void TestSystemDrives::driveHoldingFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("index");

    QTest::newRow("on c:") << "/etc" << 1;
    QTest::newRow("exactly a root") << "/media/floppy" << 0;
    QTest::newRow("below the longer root") << "/media/floppy/a/b" << 0;
    QTest::newRow("name prefix of a root") << "/media/floppyx" << 1;
    // "/mnt/usb/inner/x" lies under c:, d: and e:, and the longest of the three roots, e:'s,
    // decides.
    QTest::newRow("nested mount wins over its parent") << "/mnt/usb/inner/x" << 3;
    QTest::newRow("parent mount") << "/mnt/usb/other" << 2;
    QTest::newRow("relative folder is on no drive") << "home" << -1;
    QTest::newRow("empty folder is on no drive") << "" << -1;
}

void TestSystemDrives::driveHoldingFolder()
{
    QFETCH(QString, folder);
    QFETCH(int, index);

    // The drives are made by hand with just a letter and a root. The empty root of f: is the trap
    // here: it must not match even the empty folder of the last row.
    QList<Drive> drives;
    for (const auto& [letter, root] :
         {std::pair{u'a', "/media/floppy"}, std::pair{u'c', "/"}, std::pair{u'd', "/mnt/usb"},
          std::pair{u'e', "/mnt/usb/inner"}, std::pair{u'f', ""}}) {
        Drive d;
        d.letter = QChar(letter);
        d.root = QString::fromLatin1(root);
        drives << d;
    }
    QCOMPARE(SystemDrives::driveHoldingFolder(drives, folder), index);
}

// With an empty device the answer is whether the root is a folder. With a device, the mount table
// must also show that device at that very root.
void TestSystemDrives::mediumPresent_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("rootIsFolder");
    QTest::addColumn<QStringList>("volumes");
    QTest::addColumn<bool>("present");

    const QStringList mounted{"/|/dev/vda|ext4|", "/media/floppy|/dev/fd0|vfat|"};
    QTest::newRow("fixed drive with its folder") << "/"
                                                 << "" << true << mounted << true;
    QTest::newRow("mapped drive whose folder is missing") << "/no/such"
                                                          << "" << false << mounted << false;
    QTest::newRow("found floppy mounted at its root") << "/media/floppy"
                                                      << "/dev/fd0" << true << mounted << true;
    QTest::newRow("found floppy not mounted") << ""
                                              << "/dev/fd1" << false << mounted << false;
    // The folder of a mount point stays behind after unmounting, so rootIsFolder is still true
    // here; only the table tells that the diskette is gone.
    QTest::newRow("found floppy taken out since listing")
        << "/media/floppy"
        << "/dev/fd0" << true << QStringList{"/|/dev/vda|ext4|"} << false;
    // fd0 is mounted, but at /mnt/fl, so the root noted when the drive was listed no longer leads
    // to it.
    QTest::newRow("found floppy mounted elsewhere now")
        << "/media/floppy"
        << "/dev/fd0" << true << QStringList{"/|/dev/vda|ext4|", "/mnt/fl|/dev/fd0|vfat|"} << false;
    QTest::newRow("found floppy mounted but its folder unreadable") << "/media/floppy"
                                                                    << "/dev/fd0" << false << mounted << false;
}

void TestSystemDrives::mediumPresent()
{
    QFETCH(QString, root);
    QFETCH(QString, device);
    QFETCH(bool, rootIsFolder);
    QFETCH(QStringList, volumes);
    QFETCH(bool, present);

    // The letter and the diskette flag are the same for every row, so the answers can differ only
    // through root, device, folder check and table. Whether the root is a folder is passed in,
    // which spares the test real folders.
    Drive d;
    d.letter = u'a';
    d.diskette = true;
    d.root = root;
    d.device = device;
    d.currentFolder = root;
    QCOMPARE(SystemDrives::mediumPresent(d, rootIsFolder, volumesFrom(volumes)), present);
}

void TestSystemDrives::readDriveMap()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.conf"));
    // Each line tries one rule: keys outside [Drives] do not count, "a" wins over "A", a lone "B"
    // is taken as b, and keys that are not one letter or have an empty value are dropped. A
    // relative folder is put below the start folder, and "//mnt//x/../y/" is cleaned to "/mnt/y".
    // QSettings reads an unquoted comma as a list separator, so "/mnt/a,b" has to be joined again.
    QVERIFY(writeFile(path, "[Settings]\n"
                            "a=/not/a/drive\n"
                            "[Drives]\n"
                            "a=/media/floppy\n"
                            "A=/upper/loses\n"
                            "B=/upper/b/\n"
                            "ab=/two/letters\n"
                            "1=/digit\n"
                            "e=\n"
                            "f=rel/folder\n"
                            "g=/mnt/a,b\n"
                            "h=//mnt//x/../y/\n"));
    QSettings settings(path, QSettings::IniFormat);
    const QMap<QChar, QString> map = SystemDrives::readDriveMap(settings, QStringLiteral("/start/here"));

    QMap<QChar, QString> expected;
    expected.insert(u'a', QStringLiteral("/media/floppy"));
    expected.insert(u'b', QStringLiteral("/upper/b"));
    expected.insert(u'f', QStringLiteral("/start/here/rel/folder"));
    expected.insert(u'g', QStringLiteral("/mnt/a,b"));
    expected.insert(u'h', QStringLiteral("/mnt/y"));
    QCOMPARE(map, expected);
    // The settings object is shared with the caller, so a group opened while reading must be
    // closed again; left open, it would be put before every key used later.
    QVERIFY(settings.group().isEmpty());
}

// Each text is given to both functions, a file system type as well as a path, so the column that
// does not apply is false.
void TestSystemDrives::fileSystemAndMountPointKinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pseudo");
    QTest::addColumn<bool>("mediaPlace");

    QTest::newRow("proc") << "proc" << true << false;
    QTest::newRow("sysfs") << "sysfs" << true << false;
    QTest::newRow("tmpfs") << "tmpfs" << true << false;
    QTest::newRow("devtmpfs") << "devtmpfs" << true << false;
    QTest::newRow("cgroup2") << "cgroup2" << true << false;
    QTest::newRow("vfat") << "vfat" << false << false;
    QTest::newRow("ext4") << "ext4" << false << false;
    QTest::newRow("/media") << "/media" << false << true;
    QTest::newRow("/media/u/STICK") << "/media/u/STICK" << false << true;
    QTest::newRow("/run/media/u/CARD") << "/run/media/u/CARD" << false << true;
    QTest::newRow("/mnt") << "/mnt" << false << true;
    QTest::newRow("/mnt/image") << "/mnt/image" << false << true;
    QTest::newRow("/mntx") << "/mntx" << false << false;
    QTest::newRow("/run/user/1000") << "/run/user/1000" << false << false;
    QTest::newRow("/home") << "/home" << false << false;
}

void TestSystemDrives::fileSystemAndMountPointKinds()
{
    QFETCH(QString, text);
    QFETCH(bool, pseudo);
    QFETCH(bool, mediaPlace);
    QCOMPARE(SystemDrives::isPseudoFileSystem(text), pseudo);
    QCOMPARE(SystemDrives::isMediaMountPoint(text), mediaPlace);
}

void TestSystemDrives::findFloppyDevices()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dev = dir.filePath(QStringLiteral("dev"));
    // Empty ordinary files are enough, so the search goes by name and does not ask for a real
    // block device. Of these three only fd1 is reported.
    QVERIFY(writeFile(dev + QStringLiteral("/fd1"), ""));
    QVERIFY(writeFile(dev + QStringLiteral("/fd2"), ""));
    QVERIFY(writeFile(dev + QStringLiteral("/sdb"), ""));
    QCOMPARE(SystemDrives::findFloppyDevices(dev), QStringList{dev + QStringLiteral("/fd1")});
    // fd0 is made after fd1 and still comes first, which matters because the first device found is
    // the first to get a letter.
    QVERIFY(writeFile(dev + QStringLiteral("/fd0"), ""));
    QCOMPARE(SystemDrives::findFloppyDevices(dev),
             (QStringList{dev + QStringLiteral("/fd0"), dev + QStringLiteral("/fd1")}));
    // A folder that does not exist gives an empty list, not a failure.
    QCOMPARE(SystemDrives::findFloppyDevices(dir.filePath(QStringLiteral("none"))), QStringList());
}

void TestSystemDrives::parseMountInfo_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected");

    // The expected text is mount point, device, type and label. The label is not in the input: it
    // is looked up by device in the map the test passes along.
    QTest::newRow("block device with a label")
        << QByteArray("29 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n")
        << QStringList{"/|/dev/vda1|ext4|ROOT"};
    QTest::newRow("FUSE mount whose source is no path")
        << QByteArray("46 28 0:41 / /media/u/DISK1 rw,nosuid,nodev,relatime - fuse.fusefat fusefat rw,user_id=0\n")
        << QStringList{"/media/u/DISK1|fusefat|fuse.fusefat|"};
    // The number of fields before the lone "-" varies, none in the first line and two in the
    // second, so type and source must be counted from the "-". proc is still reported here;
    // leaving it out is the work of buildDrives.
    QTest::newRow("no optional fields, several of them")
        << QByteArray("30 29 0:5 / /proc rw - proc proc rw\n"
                      "31 29 8:17 / /mnt/usb rw master:2 shared:7 - vfat /dev/sdb1 rw\n")
        << QStringList{"/proc|proc|proc|", "/mnt/usb|/dev/sdb1|vfat|STICK"};
    // The source text holds \040 and \134, octal codes for a blank and a backslash. They may be
    // decoded only after the line is split at blanks, or the name would fall into two fields.
    QTest::newRow("escaped blanks and backslashes in names")
        << QByteArray("40 29 8:33 / /media/u/MY\\040DISK\\134X rw - vfat /dev/sdc rw\n")
        << QStringList{"/media/u/MY DISK\\X|/dev/sdc|vfat|"};
    QTest::newRow("a source with a blank")
        << QByteArray("41 29 0:50 /sub /mnt/img ro - fuse.fusefat /tmp/my\\040image.img ro\n")
        << QStringList{"/mnt/img|/tmp/my image.img|fuse.fusefat|"};
    // Cleaning lets the mount point compare equal to drive roots, which are cleaned as well.
    QTest::newRow("mount point with a trailing slash is cleaned")
        << QByteArray("42 29 8:1 / /mnt/x/ rw - ext4 /dev/sdx rw\n") << QStringList{"/mnt/x|/dev/sdx|ext4|"};
    // The first line has too few fields, the second has no "-", and the third has nothing after
    // it, so no type or source can be read.
    QTest::newRow("lines without separator or too short are skipped")
        << QByteArray("garbage\n1 2 3 4 /mnt/a rw no separator here\n5 6 7:8 / /mnt/b rw -\n\n") << QStringList();
}

void TestSystemDrives::parseMountInfo()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);

    QMap<QString, QString> labels;
    labels.insert(QStringLiteral("/dev/vda1"), QStringLiteral("ROOT"));
    labels.insert(QStringLiteral("/dev/sdb1"), QStringLiteral("STICK"));
    QStringList got;
    for (const MountedVolume& v : SystemDrives::parseMountInfo(text, labels))
        got << QStringList{v.mountPoint, v.device, v.fileSystemType, v.label}.join(QLatin1Char('|'));
    QCOMPARE(got, expected);
}

void TestSystemDrives::parseFstab()
{
    // Comments are skipped even when indented, "none" is no path, and a line without a second
    // field is dropped. Tabs separate fields as blanks do, \040 is decoded, the trailing slash
    // goes, and /media/floppy0 appears once despite its two lines. The type does not matter: /tmp
    // stays although it is a tmpfs.
    const QByteArray fstab = "# /etc/fstab: static file system information.\n"
                             "UUID=1234-abcd /               ext4    errors=remount-ro 0       1\n"
                             "  /dev/fd0  /media/floppy0  auto  rw,user,noauto  0  0\n"
                             "UUID=5678 none swap sw 0 0\n"
                             "/dev/sdb1\t/mnt/My\\040Disk/\tvfat\tnoauto\t0\t0\n"
                             "tmpfs /tmp tmpfs defaults 0 0\n"
                             "/dev/fd0 /media/floppy0 vfat noauto 0 0\n"
                             "   # indented comment /mnt/not\n"
                             "incomplete\n";
    QCOMPARE(SystemDrives::parseFstabMountPoints(fstab), (QStringList{"/", "/media/floppy0", "/mnt/My Disk", "/tmp"}));
    QCOMPARE(SystemDrives::parseFstabMountPoints(QByteArray()), QStringList());
}

void TestSystemDrives::fusefatMountUnderMediaIsListed()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")) ||
        QStandardPaths::findExecutable(QStringLiteral("fusefat")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("mkfs.fat")).isEmpty())
        QSKIP("needs /dev/fuse, fusefat and mkfs.fat");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath(QStringLiteral("disk.img"));
    // False also when the program cannot start or takes over 20 seconds. The exit code has meaning
    // only after a normal exit, so that is asked first. Merged output stays in the process object
    // and does not mix with the test's own.
    auto quietly = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        return process.waitForFinished(20'000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    };
    // -C makes the image file itself, here of 1440 blocks of 1024 bytes, and -n sets its label.
    QVERIFY(quietly(QStringLiteral("mkfs.fat"), {"-C", "-n", "FUSEDISK", image, "1440"}));
    // A folder of its own under /mnt, as a user or a desktop would mount an image there.
    QTemporaryDir mountPoint(QStringLiteral("/mnt/lablix-test-XXXXXX"));
    if (!mountPoint.isValid())
        QSKIP("cannot make a folder under /mnt");
    if (!quietly(QStringLiteral("fusefat"), {"-o", "rw+", image, mountPoint.path()}))
        QSKIP("fusefat cannot mount here");
    // Declared after mountPoint, so it runs before that folder is removed, also when a check below
    // returns early. The other way round, the removal would work inside the mounted image and the
    // folder would still be busy.
    const auto unmount = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("fusermount"), {"-u", mountPoint.path()});
    });

    QSettings settings(dir.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
    SystemDrives source(settings, QStringLiteral("/"), dir.filePath(QStringLiteral("no-fstab")));
    const QList<Drive> drives = source.drives();
    // The drive is found by its root, because its letter depends on what else this machine has
    // mounted.
    const auto it = std::find_if(drives.cbegin(), drives.cend(),
                                 [&](const Drive& d) { return d.root == QDir::cleanPath(mountPoint.path()); });
    QVERIFY2(it != drives.cend(), "the FUSE mount is not among the drives");
    QVERIFY(it->letter >= u'd');
    QVERIFY(!it->diskette);
    QVERIFY(source.hasMedium(*it));
}

// A mapped folder that fstab names as a mount point has a medium only while something is mounted
// there; the bare folder does not count. A folder fstab does not name counts as soon as it exists.
void TestSystemDrives::fstabMountPointWithNothingMounted()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString floppy = dir.filePath(QStringLiteral("floppy"));
    const QString plain = dir.filePath(QStringLiteral("plain"));
    QVERIFY(QDir().mkpath(floppy));
    QVERIFY(QDir().mkpath(plain));
    const QString fstab = dir.filePath(QStringLiteral("fstab"));
    QVERIFY(writeFile(fstab, "/dev/fd0 " + QFile::encodeName(floppy) + " vfat noauto,user 0 0\n"));
    QSettings settings(dir.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
    // With a: and b: both mapped, a real floppy drive of this machine gets no letter, so a:, b:
    // and c: are sure to be at positions 0, 1 and 2.
    settings.setValue(QStringLiteral("Drives/a"), floppy);
    settings.setValue(QStringLiteral("Drives/b"), plain);

    SystemDrives source(settings, QStringLiteral("/"), fstab);
    const QList<Drive> drives = source.drives();
    QCOMPARE(drives.at(0).root, QDir::cleanPath(floppy));
    QVERIFY(!source.hasMedium(drives.at(0)));
    // openMedium must come to the same answer as hasMedium, and says why in its state.
    QCOMPARE(source.openMedium(drives.at(0)).state, MediumAccess::State::NoMedium);
    QVERIFY(source.hasMedium(drives.at(1)));
    // "/" is in every fstab and always mounted.
    QVERIFY(source.hasMedium(drives.at(2)));

    // With the fstab line gone, the folder is a stand-in for a diskette again.
    QVERIFY(writeFile(fstab, "# nothing\n"));
    // The same object and the same Drive now give the other answer, so fstab has to be read at
    // each question and not kept from the constructor or from drives().
    QVERIFY(source.hasMedium(drives.at(0)));
    const MediumAccess access = source.openMedium(drives.at(0));
    QCOMPARE(access.state, MediumAccess::State::Ready);
    QCOMPARE(access.root, QDir::cleanPath(floppy));
}

void TestSystemDrives::editedDriveMapIsReadOnRefresh()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.conf"));
    QVERIFY(writeFile(path, "[Drives]\na=/first\n"));
    QSettings settings(path, QSettings::IniFormat);
    SystemDrives source(settings, QStringLiteral("/"), dir.filePath(QStringLiteral("no-fstab")));
    QCOMPARE(source.drives().at(0).root, QStringLiteral("/first"));
    // Another program (the user's editor) rewrites the file; the settings object keeps its copy unless told.
    QVERIFY(writeFile(path, "[Drives]\na=/second\nb=/third\n"));
    // The second list must show both the changed folder and the new letter, so drives() has to
    // make the settings object read its file again first.
    const QList<Drive> drives = source.drives();
    QCOMPARE(drives.at(0).root, QStringLiteral("/second"));
    QCOMPARE(drives.at(1).root, QStringLiteral("/third"));
}

void TestSystemDrives::realDrivesAndMedium()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stand = dir.filePath(QStringLiteral("floppy"));
    QVERIFY(QDir().mkpath(stand + QStringLiteral("/sub")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("plain")), "x"));
    QSettings settings(dir.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Drives/a"), stand);
    settings.setValue(QStringLiteral("Drives/b"), dir.filePath(QStringLiteral("missing")));
    settings.setValue(QStringLiteral("Drives/x"), dir.filePath(QStringLiteral("plain")));

    // The start folder lies inside the folder mapped to a:, so the working directory belongs to a:
    // and not to c:.
    SystemDrives source(settings, stand + QStringLiteral("/sub"));
    const QList<Drive> drives = source.drives();
    // a:, b: and x: from the map and c: are certain; media mounted on this machine may add more,
    // so only a lower bound is checked.
    QVERIFY(drives.size() >= 4);
    // Strictly rising letters also rule out a letter given twice.
    for (int i = 1; i < drives.size(); ++i)
        QVERIFY(drives.at(i - 1).letter < drives.at(i).letter);

    // Returns a copy, or a default Drive when the letter is not listed.
    auto find = [&drives](QChar letter) {
        for (const Drive& d : drives) {
            if (d.letter == letter)
                return d;
        }
        return Drive{};
    };
    const Drive a = find(u'a');
    QCOMPARE(a.root, QDir::cleanPath(stand));
    QVERIFY(a.diskette);
    QCOMPARE(a.currentFolder, QDir::cleanPath(stand + QStringLiteral("/sub")));
    QVERIFY(source.hasMedium(a));

    const Drive b = find(u'b');
    QCOMPARE(b.root, QDir::cleanPath(dir.filePath(QStringLiteral("missing"))));
    QVERIFY(!source.hasMedium(b));
    QVERIFY(!source.hasMedium(find(u'x'))); // a file in place of the folder

    const Drive c = find(u'c');
    QCOMPARE(c.root, QStringLiteral("/"));
    QVERIFY(!c.diskette);
    QCOMPARE(c.currentFolder, QStringLiteral("/")); // the working directory is on a:, the longer root
    QVERIFY(source.hasMedium(c));

    // The map is read afresh on every call.
    settings.remove(QStringLiteral("Drives/b"));
    const QList<Drive> again = source.drives();
    // Once unmapped, b: may go to a real floppy drive of this machine. That one carries a device,
    // so only a b: without a device would be left over from the map.
    QVERIFY(std::none_of(again.cbegin(), again.cend(),
                         [](const Drive& d) { return d.letter == u'b' && d.device.isEmpty(); }));
}

// Makes a main with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSystemDrives)
#include "TestSystemDrives.moc"
