#include "fakes/FileBytes.h"
#include "platform/SystemDrives.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// "a* /root [LABEL] </dev/x> @/current": * for a diskette, - for no root, @ only when not the root.
QString describe(const Drive& d)
{
    QString text = QString(d.letter) + (d.diskette ? QStringLiteral("*") : QString()) + QLatin1Char(' ') +
                   (d.root.isEmpty() ? QStringLiteral("-") : d.root);
    if (!d.label.isEmpty())
        text += QStringLiteral(" [") + d.label + QLatin1Char(']');
    if (!d.device.isEmpty())
        text += QStringLiteral(" <") + d.device + QLatin1Char('>');
    if (d.currentFolder != d.root)
        text += QStringLiteral(" @") + d.currentFolder;
    return text;
}

QStringList describeAll(const QList<Drive>& drives)
{
    QStringList texts;
    for (const Drive& d : drives)
        texts << describe(d);
    return texts;
}

// "a=/folder" entries.
QMap<QChar, QString> driveMapFrom(const QStringList& entries)
{
    QMap<QChar, QString> map;
    for (const QString& entry : entries)
        map.insert(entry.at(0), entry.mid(2));
    return map;
}

// "mountpoint|device|type|label" entries.
QList<MountedVolume> volumesFrom(const QStringList& entries)
{
    QList<MountedVolume> volumes;
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(QLatin1Char('|'));
        volumes << MountedVolume{parts.value(0), parts.value(1), parts.value(2), parts.value(3)};
    }
    return volumes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeBytes(path, bytes);
}

} // namespace

class TestSystemDrives : public QObject {
    Q_OBJECT

private slots:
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
    void udevRecords_data();
    void udevRecords();
    void findFloppyDevices();
    void findFloppyDevicesWithoutUdev();
    void realDrivesAndMedium();
};

void TestSystemDrives::buildDrives_data()
{
    QTest::addColumn<QStringList>("driveMap");
    QTest::addColumn<QStringList>("floppies");
    QTest::addColumn<QStringList>("volumes");
    QTest::addColumn<QString>("startFolder");
    QTest::addColumn<QStringList>("expected");

    const QString root = QStringLiteral("/|/dev/vda|ext4|");

    QTest::newRow("nothing but the root file system")
        << QStringList() << QStringList() << QStringList{root} << "/home/u" << QStringList{"c / @/home/u"};
    QTest::newRow("c: carries the root volume's label")
        << QStringList() << QStringList() << QStringList{"/|/dev/vda|ext4|SYSTEM"} << "/"
        << QStringList{"c / [SYSTEM]"};
    QTest::newRow("c: is / even with no mount table")
        << QStringList() << QStringList() << QStringList() << QString() << QStringList{"c /"};
    QTest::newRow("the map overrides every letter, c: included")
        << QStringList{"a=/srv/fl", "c=/data", "q=/x"} << QStringList() << QStringList{root} << "/home"
        << QStringList{"a* /srv/fl", "c /data", "q /x"};
    QTest::newRow("mapped drive with missing folder is listed")
        << QStringList{"a=/no/such/folder"} << QStringList() << QStringList{root} << "/"
        << QStringList{"a* /no/such/folder", "c /"};
    QTest::newRow("mapped folder that is a mount point gets its label")
        << QStringList{"a=/media/floppy"} << QStringList() << QStringList{root, "/media/floppy|/dev/sdb|vfat|DISK1"}
        << "/" << QStringList{"a* /media/floppy [DISK1]", "c /"};
    QTest::newRow("mapped folder inside a volume gets no label")
        << QStringList{"a=/media/usb/sub"} << QStringList() << QStringList{root, "/media/usb|/dev/sdc1|vfat|STICK"}
        << "/" << QStringList{"a* /media/usb/sub", "c /", "d /media/usb [STICK]"};
    QTest::newRow("found floppies take a: then b:, a third has no letter")
        << QStringList() << QStringList{"/dev/fd0", "/dev/fd1", "/dev/sdb"}
        << QStringList{root, "/media/floppy|/dev/fd0|vfat|DISK1"} << "/"
        << QStringList{"a* /media/floppy [DISK1] </dev/fd0>", "b* - </dev/fd1>", "c /"};
    QTest::newRow("found floppy skips a mapped a:")
        << QStringList{"a=/tmp/stand-in"} << QStringList{"/dev/fd0"} << QStringList{root} << "/"
        << QStringList{"a* /tmp/stand-in", "b* - </dev/fd0>", "c /"};
    QTest::newRow("found floppy skips a mapped b: too")
        << QStringList{"b=/tmp/stand-in"} << QStringList{"/dev/sdb", "/dev/sdc"} << QStringList{root} << "/"
        << QStringList{"a* - </dev/sdb>", "b* /tmp/stand-in", "c /"};
    QTest::newRow("both diskette letters mapped leave found floppies out")
        << QStringList{"a=/x", "b=/y"} << QStringList{"/dev/fd0"} << QStringList{root} << "/"
        << QStringList{"a* /x", "b* /y", "c /"};
    QTest::newRow("media in mount point order, not mount table order")
        << QStringList() << QStringList()
        << QStringList{root, "/mnt/z|/dev/sdd1|ext4|", "/media/usb|/dev/sdb1|vfat|USB",
                       "/run/media/u/CARD|/dev/mmcblk0p1|exfat|CARD", "/mnt/a|/dev/loop0|iso9660|IMAGE"}
        << "/"
        << QStringList{"c /", "d /media/usb [USB]", "e /mnt/a [IMAGE]", "f /mnt/z", "g /run/media/u/CARD [CARD]"};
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
    QTest::newRow("media skip mapped letters and lettered mount points")
        << QStringList{"e=/mnt/b"} << QStringList{"/dev/fd0"}
        << QStringList{root, "/media/floppy|/dev/fd0|vfat|", "/mnt/a|/dev/sdb1|vfat|", "/mnt/b|/dev/sdc1|vfat|B",
                       "/mnt/c|/dev/sdd1|vfat|"}
        << "/" << QStringList{"a* /media/floppy </dev/fd0>", "c /", "d /mnt/a", "e /mnt/b [B]", "f /mnt/c"};
    QTest::newRow("mount point mounted over twice is listed once, as last mounted")
        << QStringList() << QStringList() << QStringList{root, "/mnt/x|/dev/sdb1|vfat|OLD", "/mnt/x|/dev/sdc1|vfat|NEW"}
        << "/" << QStringList{"c /", "d /mnt/x [NEW]"};
    QTest::newRow("current folder on the longest matching root")
        << QStringList{"a=/home/u/floppy"} << QStringList() << QStringList{root, "/mnt/usb|/dev/sdb1|vfat|"}
        << "/home/u/floppy/sub" << QStringList{"a* /home/u/floppy @/home/u/floppy/sub", "c /", "d /mnt/usb"};
    QTest::newRow("current folder on a medium")
        << QStringList() << QStringList() << QStringList{root, "/mnt/usb|/dev/sdb1|vfat|"} << "/mnt/usb/docs/"
        << QStringList{"c /", "d /mnt/usb @/mnt/usb/docs"};
    QTest::newRow("working directory on a root leaves every drive at its root")
        << QStringList() << QStringList() << QStringList{root, "/mnt/usb|/dev/sdb1|vfat|"} << "/mnt/usb"
        << QStringList{"c /", "d /mnt/usb"};
    QTest::newRow("a root that only shares a name prefix does not match")
        << QStringList() << QStringList() << QStringList{root, "/mnt/usb|/dev/sdb1|vfat|"} << "/mnt/usb2/x"
        << QStringList{"c / @/mnt/usb2/x", "d /mnt/usb"};
    QTest::newRow("two drives on the same root: the lower letter gets the folder")
        << QStringList{"a=/"} << QStringList() << QStringList{root} << "/home" << QStringList{"a* / @/home", "c /"};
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

    const QList<Drive> drives =
        SystemDrives::buildDrives(driveMapFrom(driveMap), floppies, volumesFrom(volumes), startFolder);
    QCOMPARE(describeAll(drives), expected);
    for (const Drive& d : drives)
        QCOMPARE(d.diskette, d.letter == u'a' || d.letter == u'b');
}

void TestSystemDrives::lettersRunOutAtZ()
{
    QStringList volumes{QStringLiteral("/|/dev/vda|ext4|")};
    for (int i = 0; i < 30; ++i)
        volumes << QStringLiteral("/mnt/v%1|/dev/loop%2|ext4|").arg(i, 2, 10, QLatin1Char('0')).arg(i);
    const QList<Drive> drives = SystemDrives::buildDrives({}, {}, volumesFrom(volumes), QStringLiteral("/"));
    QCOMPARE(drives.size(), 24); // c: and d: to z:
    QCOMPARE(drives.last().letter, QChar(u'z'));
    QCOMPARE(drives.last().root, QStringLiteral("/mnt/v22"));
}

void TestSystemDrives::driveHoldingFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("index");

    QTest::newRow("on c:") << "/etc" << 1;
    QTest::newRow("exactly a root") << "/media/floppy" << 0;
    QTest::newRow("below the longer root") << "/media/floppy/a/b" << 0;
    QTest::newRow("name prefix of a root") << "/media/floppyx" << 1;
    QTest::newRow("nested mount wins over its parent") << "/mnt/usb/inner/x" << 3;
    QTest::newRow("parent mount") << "/mnt/usb/other" << 2;
    QTest::newRow("relative folder is on no drive") << "home" << -1;
    QTest::newRow("empty folder is on no drive") << "" << -1;
}

void TestSystemDrives::driveHoldingFolder()
{
    QFETCH(QString, folder);
    QFETCH(int, index);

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
    QTest::newRow("found floppy taken out since listing")
        << "/media/floppy"
        << "/dev/fd0" << true << QStringList{"/|/dev/vda|ext4|"} << false;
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
    QVERIFY(settings.group().isEmpty());
}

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

void TestSystemDrives::udevRecords_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("floppy");

    QTest::newRow("marked") << QByteArray("S:disk/by-id/usb-floppy\nE:ID_DRIVE_FLOPPY=1\nG:systemd\n") << true;
    QTest::newRow("marked, last line without end") << QByteArray("I:123\nE:ID_DRIVE_FLOPPY=1") << true;
    QTest::newRow("marked 0") << QByteArray("E:ID_DRIVE_FLOPPY=0\n") << false;
    QTest::newRow("other floppy kind") << QByteArray("E:ID_DRIVE_FLOPPY_ZIP=1\n") << false;
    QTest::newRow("a disk") << QByteArray("E:ID_BUS=ata\nE:ID_TYPE=disk\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSystemDrives::udevRecords()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, floppy);
    QCOMPARE(SystemDrives::udevMarksFloppy(record), floppy);
}

void TestSystemDrives::findFloppyDevices()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dev = dir.filePath(QStringLiteral("dev"));
    const QString udev = dir.filePath(QStringLiteral("udev"));
    const QString sys = dir.filePath(QStringLiteral("sys"));
    const QByteArray floppy = "S:disk/by-id/usb-x\nE:ID_DRIVE_FLOPPY=1\n";

    QVERIFY(writeFile(dev + QStringLiteral("/fd0"), ""));
    // A USB floppy drive, listed after the legacy ones, and one further along by name.
    QVERIFY(writeFile(udev + QStringLiteral("/b8:32"), floppy));
    QVERIFY(writeFile(sys + QStringLiteral("/8:32/uevent"), "MAJOR=8\nMINOR=32\nDEVNAME=sdc\nDEVTYPE=disk\n"));
    QVERIFY(writeFile(udev + QStringLiteral("/b8:16"), floppy));
    QVERIFY(writeFile(sys + QStringLiteral("/8:16/uevent"), "MAJOR=8\nMINOR=16\nDEVNAME=sdb\nDEVTYPE=disk\n"));
    // Its partition inherits the mark but is not a drive.
    QVERIFY(writeFile(udev + QStringLiteral("/b8:17"), floppy));
    QVERIFY(writeFile(sys + QStringLiteral("/8:17/uevent"), "MAJOR=8\nMINOR=17\nDEVNAME=sdb1\nDEVTYPE=partition\n"));
    // The legacy drive marked by udev as well is found once.
    QVERIFY(writeFile(udev + QStringLiteral("/b2:0"), floppy));
    QVERIFY(writeFile(sys + QStringLiteral("/2:0/uevent"), "MAJOR=2\nMINOR=0\nDEVNAME=fd0\nDEVTYPE=disk\n"));
    // A hard disk, a character device record and a record whose device is gone.
    QVERIFY(writeFile(udev + QStringLiteral("/b8:0"), "E:ID_BUS=ata\n"));
    QVERIFY(writeFile(sys + QStringLiteral("/8:0/uevent"), "DEVNAME=sda\nDEVTYPE=disk\n"));
    QVERIFY(writeFile(udev + QStringLiteral("/c4:1"), floppy));
    QVERIFY(writeFile(udev + QStringLiteral("/b8:48"), floppy));

    QCOMPARE(SystemDrives::findFloppyDevices(dev, udev, sys),
             (QStringList{dev + QStringLiteral("/fd0"), dev + QStringLiteral("/sdb"), dev + QStringLiteral("/sdc")}));
}

void TestSystemDrives::findFloppyDevicesWithoutUdev()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dev = dir.filePath(QStringLiteral("dev"));
    QVERIFY(writeFile(dev + QStringLiteral("/fd1"), ""));
    QCOMPARE(SystemDrives::findFloppyDevices(dev, dir.filePath(QStringLiteral("none")),
                                             dir.filePath(QStringLiteral("none"))),
             QStringList{dev + QStringLiteral("/fd1")});
    QCOMPARE(SystemDrives::findFloppyDevices(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("none")),
                                             dir.filePath(QStringLiteral("none"))),
             QStringList());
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

    SystemDrives source(settings, stand + QStringLiteral("/sub"));
    const QList<Drive> drives = source.drives();
    QVERIFY(drives.size() >= 4);
    for (int i = 1; i < drives.size(); ++i)
        QVERIFY(drives.at(i - 1).letter < drives.at(i).letter);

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
    QVERIFY(std::none_of(again.cbegin(), again.cend(),
                         [](const Drive& d) { return d.letter == u'b' && d.device.isEmpty(); }));
}

QTEST_GUILESS_MAIN(TestSystemDrives)
#include "TestSystemDrives.moc"
