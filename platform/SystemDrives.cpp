#include "platform/SystemDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStorageInfo>

#include <algorithm>

namespace {

const QString rootFolder = QStringLiteral("/");

bool holds(const QString& root, const QString& folder)
{
    if (root.isEmpty() || folder.isEmpty())
        return false;
    if (folder == root)
        return true;
    if (root == rootFolder)
        return folder.startsWith(QLatin1Char('/'));
    return folder.startsWith(root) && folder.at(root.size()) == QLatin1Char('/');
}

// The label of the volume mounted at a folder; the last mount there is the one that is seen.
QString labelAt(const QList<MountedVolume>& volumes, const QString& mountPoint)
{
    QString label;
    for (const MountedVolume& volume : volumes) {
        if (volume.mountPoint == mountPoint)
            label = volume.label;
    }
    return label;
}

const MountedVolume* mountOf(const QList<MountedVolume>& volumes, const QString& device)
{
    for (const MountedVolume& volume : volumes) {
        if (!device.isEmpty() && volume.device == device)
            return &volume;
    }
    return nullptr;
}

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // udev records and uevent files are a few hundred bytes; never read a runaway file whole.
    return file.read(64 * 1024);
}

} // namespace

SystemDrives::SystemDrives(QSettings& settings, const QString& startFolder)
    : m_settings(settings), m_startFolder(startFolder)
{
}

QList<Drive> SystemDrives::drives()
{
    return buildDrives(
        readDriveMap(m_settings, m_startFolder),
        findFloppyDevices(QStringLiteral("/dev"), QStringLiteral("/run/udev/data"), QStringLiteral("/sys/dev/block")),
        mountedVolumes(), m_startFolder);
}

bool SystemDrives::hasMedium(const Drive& drive)
{
    const bool rootIsFolder = !drive.root.isEmpty() && QFileInfo(drive.root).isDir();
    if (drive.device.isEmpty())
        return mediumPresent(drive, rootIsFolder, {});
    return mediumPresent(drive, rootIsFolder, mountedVolumes());
}

QMap<QChar, QString> SystemDrives::readDriveMap(QSettings& settings, const QString& startFolder)
{
    QMap<QChar, QString> upperKeys;
    QMap<QChar, QString> lowerKeys;
    settings.beginGroup(QStringLiteral("Drives"));
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        if (key.size() != 1)
            continue;
        const char16_t c = key.at(0).unicode();
        const bool lower = c >= u'a' && c <= u'z';
        const bool upper = c >= u'A' && c <= u'Z';
        if (!lower && !upper)
            continue;
        // An unquoted comma makes the settings store read a list; the folder is the text as written.
        const QVariant value = settings.value(key);
        QString folder =
            value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
        if (folder.trimmed().isEmpty())
            continue;
        if (QDir::isRelativePath(folder))
            folder = QDir(startFolder).absoluteFilePath(folder);
        (lower ? lowerKeys : upperKeys).insert(key.at(0).toLower(), QDir::cleanPath(folder));
    }
    settings.endGroup();
    // "a" wins over "A" when both are written.
    for (auto it = lowerKeys.cbegin(); it != lowerKeys.cend(); ++it)
        upperKeys.insert(it.key(), it.value());
    return upperKeys;
}

QList<Drive> SystemDrives::buildDrives(const QMap<QChar, QString>& driveMap, const QStringList& floppyDevices,
                                       const QList<MountedVolume>& volumes, const QString& startFolder)
{
    QMap<QChar, Drive> table;
    auto add = [&table](QChar letter, const QString& root, const QString& label, const QString& device) {
        Drive drive;
        drive.letter = letter;
        drive.diskette = letter == u'a' || letter == u'b';
        drive.root = root;
        drive.label = label;
        drive.device = device;
        drive.currentFolder = root;
        table.insert(letter, drive);
    };
    auto rootTaken = [&table](const QString& root) {
        return std::any_of(table.cbegin(), table.cend(), [&root](const Drive& d) { return d.root == root; });
    };

    for (auto it = driveMap.cbegin(); it != driveMap.cend(); ++it)
        add(it.key(), it.value(), labelAt(volumes, it.value()), QString());

    QChar nextDiskette = u'a';
    for (const QString& device : floppyDevices) {
        while (nextDiskette <= u'b' && table.contains(nextDiskette))
            nextDiskette = QChar(nextDiskette.unicode() + 1);
        if (nextDiskette > u'b')
            break;
        // Not mounted: no root and no medium until it is.
        const MountedVolume* mount = mountOf(volumes, device);
        add(nextDiskette, mount ? mount->mountPoint : QString(), mount ? mount->label : QString(), device);
    }

    if (!table.contains(u'c'))
        add(u'c', rootFolder, labelAt(volumes, rootFolder), QString());

    // One entry per mount point, the last mount there being the one that is seen, in mount point order.
    QMap<QString, MountedVolume> media;
    for (const MountedVolume& volume : volumes) {
        if (isMediaMountPoint(volume.mountPoint) && !isPseudoFileSystem(volume.fileSystemType))
            media.insert(volume.mountPoint, volume);
    }
    QChar next = u'd';
    for (const MountedVolume& volume : std::as_const(media)) {
        if (rootTaken(volume.mountPoint))
            continue;
        while (next <= u'z' && table.contains(next))
            next = QChar(next.unicode() + 1);
        if (next > u'z')
            break;
        add(next, volume.mountPoint, volume.label, QString());
    }

    QList<Drive> drives = table.values();
    const QString start = startFolder.isEmpty() ? QString() : QDir::cleanPath(startFolder);
    const int holder = driveHoldingFolder(drives, start);
    if (holder >= 0)
        drives[holder].currentFolder = start;
    return drives;
}

int SystemDrives::driveHoldingFolder(const QList<Drive>& drives, const QString& folder)
{
    int best = -1;
    for (int i = 0; i < drives.size(); ++i) {
        if (holds(drives.at(i).root, folder) && (best < 0 || drives.at(i).root.size() > drives.at(best).root.size()))
            best = i;
    }
    return best;
}

bool SystemDrives::mediumPresent(const Drive& drive, bool rootIsFolder, const QList<MountedVolume>& volumes)
{
    if (!rootIsFolder)
        return false;
    if (drive.device.isEmpty())
        return true;
    // Mounted elsewhere than the root the drive was listed with does not count: the list would show the
    // empty mount point folder instead of the diskette.
    return std::any_of(volumes.cbegin(), volumes.cend(), [&drive](const MountedVolume& v) {
        return v.device == drive.device && v.mountPoint == drive.root;
    });
}

bool SystemDrives::isPseudoFileSystem(const QString& type)
{
    static const QStringList pseudo = {
        QStringLiteral("autofs"),     QStringLiteral("binfmt_misc"), QStringLiteral("bpf"),
        QStringLiteral("cgroup"),     QStringLiteral("cgroup2"),     QStringLiteral("configfs"),
        QStringLiteral("debugfs"),    QStringLiteral("devpts"),      QStringLiteral("devtmpfs"),
        QStringLiteral("efivarfs"),   QStringLiteral("fusectl"),     QStringLiteral("hugetlbfs"),
        QStringLiteral("mqueue"),     QStringLiteral("nsfs"),        QStringLiteral("proc"),
        QStringLiteral("pstore"),     QStringLiteral("ramfs"),       QStringLiteral("rootfs"),
        QStringLiteral("rpc_pipefs"), QStringLiteral("securityfs"),  QStringLiteral("selinuxfs"),
        QStringLiteral("sysfs"),      QStringLiteral("tmpfs"),       QStringLiteral("tracefs"),
    };
    return pseudo.contains(type);
}

bool SystemDrives::isMediaMountPoint(const QString& mountPoint)
{
    static const QStringList places = {QStringLiteral("/media"), QStringLiteral("/run/media"), QStringLiteral("/mnt")};
    return std::any_of(places.cbegin(), places.cend(), [&mountPoint](const QString& place) {
        return mountPoint == place || (mountPoint.startsWith(place) && mountPoint.at(place.size()) == QLatin1Char('/'));
    });
}

bool SystemDrives::udevMarksFloppy(const QByteArray& record)
{
    const QList<QByteArray> lines = record.split('\n');
    return std::any_of(lines.cbegin(), lines.cend(),
                       [](const QByteArray& line) { return line.trimmed() == "E:ID_DRIVE_FLOPPY=1"; });
}

QString SystemDrives::ueventValue(const QByteArray& uevent, const QByteArray& key)
{
    const QByteArray prefix = key + '=';
    const QList<QByteArray> lines = uevent.split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(prefix))
            return QFile::decodeName(line.mid(prefix.size()).trimmed());
    }
    return {};
}

QStringList SystemDrives::findFloppyDevices(const QString& devFolder, const QString& udevDataFolder,
                                            const QString& sysBlockFolder)
{
    QStringList found;
    for (const char* name : {"fd0", "fd1"}) {
        const QString path = devFolder + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo::exists(path))
            found << path;
    }

    // Block device records are named b<major>:<minor>.
    QStringList marked;
    const QStringList records = QDir(udevDataFolder).entryList({QStringLiteral("b*")}, QDir::Files, QDir::Name);
    for (const QString& record : records) {
        if (!udevMarksFloppy(readSmallFile(udevDataFolder + QLatin1Char('/') + record)))
            continue;
        const QByteArray uevent =
            readSmallFile(sysBlockFolder + QLatin1Char('/') + record.mid(1) + QStringLiteral("/uevent"));
        // Partitions inherit the drive's marks; the drive is the whole disk.
        if (ueventValue(uevent, "DEVTYPE") == QLatin1String("partition"))
            continue;
        const QString name = ueventValue(uevent, "DEVNAME");
        if (name.isEmpty())
            continue;
        const QString path = QDir::cleanPath(devFolder + QLatin1Char('/') + name);
        if (!found.contains(path) && !marked.contains(path))
            marked << path;
    }
    marked.sort();
    return found + marked;
}

QList<MountedVolume> SystemDrives::mountedVolumes()
{
    QList<MountedVolume> volumes;
    const QList<QStorageInfo> infos = QStorageInfo::mountedVolumes();
    for (const QStorageInfo& info : infos) {
        MountedVolume volume;
        volume.mountPoint = QDir::cleanPath(info.rootPath());
        volume.device = QFile::decodeName(info.device());
        // Mount tables may name a device by one of its links (/dev/disk/by-uuid/...).
        if (volume.device.startsWith(QLatin1String("/dev/"))) {
            const QString canonical = QFileInfo(volume.device).canonicalFilePath();
            if (!canonical.isEmpty())
                volume.device = canonical;
        }
        volume.fileSystemType = QString::fromLatin1(info.fileSystemType());
        volume.label = info.name();
        volumes << volume;
    }
    return volumes;
}
