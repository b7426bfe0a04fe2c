/*
 * Puts together the list of drive letters and opens and closes the media behind them. A list is
 * built from the drive map, the diskettes and the mount table; the diskettes come from UDisks2
 * when it is available, else from the floppy device files. The last known diskettes are kept in
 * m_diskettes, which setDiskettes() replaces under a mutex because a worker may look at them too.
 * Opening a medium has two halves: mediumOpener() hands out a function for the worker, and
 * mediumOpened() must then take its result back into the shared state.
 */
#include "platform/SystemDrives.h"

#include "platform/DiskImage.h"
#include "platform/UDisks2Client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <optional>

namespace {

const QString rootFolder = QStringLiteral("/");

// Whether folder is root or lies below it, by whole path parts: /mnt/a holds /mnt/a/x but not
// /mnt/ab, where the character after the root is b. Both are compared as text, so they have to be
// cleaned paths.
bool holds(const QString& root, const QString& folder)
{
    if (root.isEmpty() || folder.isEmpty())
        return false;
    if (folder == root)
        return true;
    // The root folder ends in its own slash, so the test below would look for a second one: in
    // /home it would find h at index 1.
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

QString needsServiceText()
{
    return QStringLiteral("Opening a diskette image needs the UDisks2 service (udisks2), which is not running.");
}

} // namespace

SystemDrives::SystemDrives(QSettings& settings, const QString& startFolder, const QString& fstabPath)
    : m_settings(settings), m_startFolder(startFolder), m_fstabPath(fstabPath),
      m_udisks(std::make_unique<UDisks2Client>()), m_images(*m_udisks)
{
    // The order counts: images that are gone are dropped first, as diskettes() asks m_images for
    // its objects, and the new list is stored before the listener is told, so that a call of
    // currentDrives() from there gets the new state.
    m_udisks->setChangeHandler([this] {
        m_images.forgetGone();
        setDiskettes(diskettes());
        if (m_changed)
            m_changed();
    });
}

// The body runs before the members are destroyed, so the images are detached while the client is
// still there.
SystemDrives::~SystemDrives()
{
    closeImages();
}

bool SystemDrives::usesUDisks() const
{
    return m_udisks->available();
}

QList<DisketteDevice> SystemDrives::diskettes()
{
    if (m_udisks->available())
        return udisksDiskettes(m_udisks->tree(), m_images.objects());
    return mountedDiskettes(findFloppyDevices(QStringLiteral("/dev")), MountTable::mountedVolumes());
}

QList<Drive> SystemDrives::build()
{
    const QList<MountedVolume> volumes = MountTable::mountedVolumes();
    // With the service the stored list is used as it is; a caller that needs the present state
    // calls setDiskettes() first. Without it the diskettes are matched against the same volumes as
    // the rest of the list.
    const QList<DisketteDevice> found =
        m_udisks->available() ? m_diskettes : mountedDiskettes(findFloppyDevices(QStringLiteral("/dev")), volumes);
    return buildDrives(DriveMap::read(m_settings, m_startFolder), found, volumes, m_startFolder);
}

QList<Drive> SystemDrives::drives()
{
    // An edited drive map takes effect: the settings object would answer from its copy otherwise.
    m_settings.sync();
    m_udisks->refresh();
    setDiskettes(diskettes());
    return build();
}

QList<Drive> SystemDrives::currentDrives()
{
    return build();
}

void SystemDrives::setChangeHandler(std::function<void()> handler)
{
    m_changed = std::move(handler);
}

// Null when the drive has no device, the service is not available or no diskette has that device.
// The pointer leads into m_diskettes and is good only until the next setDiskettes(), so a caller
// on a worker holds m_disketteMutex and copies what it needs.
const DisketteDevice* SystemDrives::disketteOf(const Drive& drive)
{
    if (drive.device.isEmpty() || !m_udisks->available())
        return nullptr;
    for (const DisketteDevice& diskette : std::as_const(m_diskettes)) {
        if (diskette.device == drive.device)
            return &diskette;
    }
    return nullptr;
}

// The argument is worked out before the lock is taken, so a worker waits only for the move and not
// for the service.
void SystemDrives::setDiskettes(QList<DisketteDevice> diskettes)
{
    const std::lock_guard lock(m_disketteMutex);
    m_diskettes = std::move(diskettes);
}

bool SystemDrives::hasMedium(const Drive& drive)
{
    // Asked from a drive's worker while the window's thread follows the service: the diskette is copied out.
    std::optional<QString> mountPoint;
    {
        const std::lock_guard lock(m_disketteMutex);
        if (const DisketteDevice* diskette = disketteOf(drive))
            mountPoint = diskette->mountPoint;
    }
    const bool rootIsFolder = !drive.root.isEmpty() && QFileInfo(drive.root).isDir();
    // A set but empty mount point is a diskette the service knows and has not mounted; an unset
    // one leaves the drive to be judged by the folder and the tables below. The path is cleaned
    // because buildDrives() cleaned the root it is compared with.
    if (mountPoint)
        return rootIsFolder && !mountPoint->isEmpty() && QDir::cleanPath(*mountPoint) == drive.root;
    if (!rootIsFolder)
        return false;
    const QStringList fstab = MountTable::fstabMountPoints(m_fstabPath);
    // The mount table is only needed for a device, or for a folder that fstab says something is mounted on.
    if (drive.device.isEmpty() && !fstab.contains(drive.root))
        return true;
    return mediumPresent(drive, rootIsFolder, MountTable::mountedVolumes(), fstab);
}

MediumAccess SystemDrives::openMedium(const Drive& drive)
{
    MediumAccess access = mediumOpener(drive)();
    mediumOpened(drive, access);
    return access;
}

// Chooses the way to open now and returns it as a function that can run later on a worker. What it
// needs of the diskette is copied into it, as the list may be replaced before it runs; this object
// and its client are only pointed to and must outlive it.
std::function<MediumAccess()> SystemDrives::mediumOpener(const Drive& drive)
{
    std::optional<DisketteDevice> diskette;
    {
        const std::lock_guard lock(m_disketteMutex);
        if (const DisketteDevice* found = disketteOf(drive))
            diskette = *found;
    }
    if (!diskette) {
        return [this, drive] {
            MediumAccess access;
            if (hasMedium(drive)) {
                access.state = MediumAccess::State::Ready;
                access.root = drive.root;
            }
            return access;
        };
    }
    // Already mounted: only the folder is checked, and as mountedObject stays empty,
    // mediumOpened() has nothing to do.
    if (!diskette->mountPoint.isEmpty()) {
        return [mountPoint = diskette->mountPoint] {
            MediumAccess access;
            if (QFileInfo(mountPoint).isDir()) {
                access.state = MediumAccess::State::Ready;
                access.root = mountPoint;
            }
            return access;
        };
    }
    if (diskette->medium == DisketteDevice::Medium::Absent)
        return [] { return MediumAccess{}; };
    // Only the service's call goes to the worker: the mount reads the diskette, and that takes its time.
    return [client = m_udisks.get(), object = diskette->object] {
        const UDisks2Client::Reply reply = client->requestMount(object);
        MediumAccess access;
        // Set whatever the reply, so that mediumOpened() brings the diskette list up to date after
        // a failed mount too.
        access.mountedObject = object;
        if (reply.ok) {
            access.state = MediumAccess::State::Ready;
            access.root = QDir::cleanPath(reply.value);
        } else if (reply.errorName == QLatin1String("org.freedesktop.UDisks2.Error.AlreadyMounted")) {
            access.alreadyMounted = true;
        } else if (!udisksErrorMeansNoMedium(reply.errorName, reply.error)) {
            // A drive without a medium does not come here: that is no failure, and the access
            // keeps its default state with no error text.
            access.state = MediumAccess::State::Failed;
            access.error = reply.error.isEmpty() ? reply.errorName : reply.error;
        }
        return access;
    };
}

void SystemDrives::mediumOpened(const Drive& drive, MediumAccess& access)
{
    (void)drive;
    if (access.mountedObject.isEmpty())
        return;
    if (access.state == MediumAccess::State::Ready)
        m_udisks->mounted(access.mountedObject, access.root);
    if (access.alreadyMounted) {
        // Mounted by someone else since the tree was read: read where.
        m_udisks->refresh();
        setDiskettes(diskettes());
        for (const DisketteDevice& now : std::as_const(m_diskettes)) {
            if (now.object == access.mountedObject && !now.mountPoint.isEmpty()) {
                access.state = MediumAccess::State::Ready;
                access.root = QDir::cleanPath(now.mountPoint);
            }
        }
    }
    setDiskettes(diskettes());
}

QString SystemDrives::imagesUnavailable()
{
    return m_udisks->available() || m_udisks->refresh() ? QString() : needsServiceText();
}

// The checks made here come before attach(), so an image they refuse is never handed to the
// service. A refusal is told by a filled error; the letter is set only at the end, when the
// rebuilt list shows the new drive.
ImageOpening SystemDrives::openImage(const QString& path)
{
    ImageOpening opening;
    if (!m_udisks->available() && !m_udisks->refresh()) {
        opening.error = needsServiceText();
        return opening;
    }
    setDiskettes(diskettes());
    const QString name = QDir::toNativeSeparators(QFileInfo(path).fileName());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        opening.error = QStringLiteral("Cannot open %1: %2").arg(name, file.errorString());
        return opening;
    }
    const DiskImageProblem problem = diskImageProblem(file.size(), file.read(512));
    file.close();
    if (problem != DiskImageProblem::None) {
        opening.error = diskImageProblemText(problem, path);
        return opening;
    }

    const QList<Drive> before = build();
    // The canonical path sees through links, so one image reached by two names is recognized as
    // the same file.
    const QString openAlready = m_images.openedFrom(QFileInfo(path).canonicalFilePath());
    if (!openAlready.isEmpty()) {
        // Two loop devices on one file would write over each other.
        for (const Drive& drive : before) {
            if (drive.image && !drive.device.isEmpty() && drive.device == m_images.deviceOf(openAlready))
                opening.error = QStringLiteral("%1 is open already as %2.").arg(name, drive.designation());
        }
        if (opening.error.isEmpty())
            opening.error = QStringLiteral("%1 is open already.").arg(name);
        return opening;
    }
    // buildDrives() gives diskettes no letter but a: and b:, so with both taken the image would be
    // attached without getting one. Any entry counts, a folder mapped to a: as much as a diskette
    // in it.
    const bool aTaken = std::any_of(before.cbegin(), before.cend(), [](const Drive& d) { return d.letter == u'a'; });
    const bool bTaken = std::any_of(before.cbegin(), before.cend(), [](const Drive& d) { return d.letter == u'b'; });
    if (aTaken && bTaken) {
        opening.error =
            QStringLiteral("Drives a: and b: both hold a diskette. Close one of them before opening %1.").arg(name);
        return opening;
    }

    const QString object = m_images.attach(path, opening.error);
    if (!opening.error.isEmpty()) {
        setDiskettes(diskettes());
        return opening;
    }
    // The label and the mount may still be on their way as signals: read the tree as it is now.
    m_udisks->refresh();
    setDiskettes(diskettes());
    const QString device = m_images.deviceOf(object);
    const QList<Drive> after = build();
    for (const Drive& drive : after) {
        if (drive.image && drive.device == device)
            opening.letter = drive.letter;
    }
    return opening;
}

// The letter leads through the drive's device to the diskette whose object is detached. Only image
// drives match: a real diskette or a mapped folder at that letter ends in the error at the bottom.
bool SystemDrives::closeImage(QChar letter, QString& error)
{
    const QList<Drive> now = build();
    for (const DisketteDevice& diskette : std::as_const(m_diskettes)) {
        const bool shown = std::any_of(now.cbegin(), now.cend(), [&](const Drive& d) {
            return d.letter == letter && d.image && d.device == diskette.device;
        });
        if (!shown)
            continue;
        const QString object = diskette.object;
        const bool closed = m_images.detach(object, !diskette.mountPoint.isEmpty(), error);
        // This replaces the list the loop is walking, so the loop must not go on after it.
        setDiskettes(diskettes());
        return closed;
    }
    error = QStringLiteral("Drive %1: holds no diskette image.").arg(letter);
    return false;
}

void SystemDrives::closeImages()
{
    if (m_images.objects().isEmpty())
        return;
    m_images.detachAll();
    setDiskettes(diskettes());
}

// The longest root wins, as roots can lie inside each other: /media/usb/x is held by c: at / and
// by d: at /media/usb, and d: is chosen, 10 characters against 1. The result is -1 for an empty
// folder or one no drive holds.
int SystemDrives::driveHoldingFolder(const QList<Drive>& drives, const QString& folder)
{
    int best = -1;
    for (int i = 0; i < drives.size(); ++i) {
        if (holds(drives.at(i).root, folder) && (best < 0 || drives.at(i).root.size() > drives.at(best).root.size()))
            best = i;
    }
    return best;
}

// An exact match of the type's name. An autofs placeholder under /mnt is left out by it, while the
// file system mounted over it has an entry of its own and is kept.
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

// Letters are claimed in a fixed order: the drive map, diskettes at a: and b:, the root folder at
// c:, then media from d: to z:. Later steps take only free letters, so a mapped one is not
// overridden. With a: mapped, two diskettes and a volume at /media/usb, the first diskette becomes
// b:, the second gets no diskette letter, / is c: and the volume d:.
QList<Drive> SystemDrives::buildDrives(const QMap<QChar, QString>& driveMap, const QList<DisketteDevice>& diskettes,
                                       const QList<MountedVolume>& volumes, const QString& startFolder)
{
    QMap<QChar, Drive> table;
    auto add = [&table](QChar letter, const QString& root, const QString& label, const QString& device) -> Drive& {
        Drive drive;
        drive.letter = letter;
        drive.diskette = letter == u'a' || letter == u'b';
        drive.root = root;
        drive.label = label;
        drive.device = device;
        drive.currentFolder = root;
        return *table.insert(letter, drive);
    };
    auto rootTaken = [&table](const QString& root) {
        return std::any_of(table.cbegin(), table.cend(), [&root](const Drive& d) { return d.root == root; });
    };

    for (auto it = driveMap.cbegin(); it != driveMap.cend(); ++it)
        add(it.key(), it.value(), labelAt(volumes, it.value()), QString());

    QChar nextDiskette = u'a';
    for (const DisketteDevice& diskette : diskettes) {
        while (nextDiskette <= u'b' && table.contains(nextDiskette))
            nextDiskette = QChar(nextDiskette.unicode() + 1);
        if (nextDiskette > u'b')
            break;
        // Not mounted: no root and no medium until it is.
        const QString root = diskette.mountPoint.isEmpty() ? QString() : QDir::cleanPath(diskette.mountPoint);
        add(nextDiskette, root, diskette.label, diskette.device).image = diskette.image;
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
        // Keeps a folder already listed, by the drive map or as a mounted diskette, from showing
        // up under a second letter.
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

bool SystemDrives::mediumPresent(const Drive& drive, bool rootIsFolder, const QList<MountedVolume>& volumes,
                                 const QStringList& fstabMountPoints)
{
    if (!rootIsFolder)
        return false;
    if (drive.device.isEmpty()) {
        // An fstab mount point with nothing on it is the empty folder the medium would be mounted on.
        return !fstabMountPoints.contains(drive.root) ||
               std::any_of(volumes.cbegin(), volumes.cend(),
                           [&drive](const MountedVolume& v) { return v.mountPoint == drive.root; });
    }
    // Mounted elsewhere than the root the drive was listed with does not count: the list would show the
    // empty mount point folder instead of the diskette.
    return std::any_of(volumes.cbegin(), volumes.cend(), [&drive](const MountedVolume& v) {
        return v.device == drive.device && v.mountPoint == drive.root;
    });
}

// fd0 comes before fd1, and that order decides which gets the lower letter.
QStringList SystemDrives::findFloppyDevices(const QString& devFolder)
{
    QStringList found;
    for (const char* name : {"fd0", "fd1"}) {
        const QString path = devFolder + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo::exists(path))
            found << path;
    }
    return found;
}

// A device with nothing mounted stays in the list with an empty mount point, so its drive is shown
// without a root. The medium is marked present only for a mounted one: the mount table cannot tell
// whether an unmounted drive holds a diskette.
QList<DisketteDevice> SystemDrives::mountedDiskettes(const QStringList& devices, const QList<MountedVolume>& volumes)
{
    QList<DisketteDevice> diskettes;
    for (const QString& device : devices) {
        DisketteDevice diskette;
        diskette.device = device;
        if (const MountedVolume* mount = mountOf(volumes, device)) {
            diskette.mountPoint = mount->mountPoint;
            diskette.label = mount->label;
            diskette.medium = DisketteDevice::Medium::Present;
        }
        diskettes << diskette;
    }
    return diskettes;
}
