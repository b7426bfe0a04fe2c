#include "platform/UDisks2Tree.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QVariantMap noProperties;

const QVariantMap& propertiesOf(const UDisks2Interfaces& object, const QString& interface)
{
    const auto it = object.constFind(interface);
    return it == object.cend() ? noProperties : it.value();
}

bool isFloppyDrive(const QVariantMap& drive)
{
    const QStringList compatibility = drive.value(QStringLiteral("MediaCompatibility")).toStringList();
    return std::any_of(compatibility.cbegin(), compatibility.cend(),
                       [](const QString& media) { return media.startsWith(QLatin1String("floppy")); });
}

// Drives that see a diskette come and go: their block's file system interface comes and goes with it.
bool detectsMedia(const QVariantMap& drive)
{
    const QStringList compatibility = drive.value(QStringLiteral("MediaCompatibility")).toStringList();
    return std::any_of(compatibility.cbegin(), compatibility.cend(), [](const QString& media) {
        return media.startsWith(QLatin1String("floppy_")); // floppy_zip, floppy_ls120, floppy_jaz
    });
}

bool isLegacyFloppy(const QString& device)
{
    static const QRegularExpression fd(QStringLiteral("^/dev/fd[0-9]+$"));
    return fd.match(device).hasMatch();
}

DisketteDevice::Medium mediumOf(const UDisks2Interfaces& block, const QVariantMap& drive, bool legacy, bool mounted)
{
    if (mounted)
        return DisketteDevice::Medium::Present;
    if (!block.contains(UDisks2::filesystemInterface))
        return DisketteDevice::Medium::Absent;
    if (propertiesOf(block, UDisks2::blockInterface).value(QStringLiteral("IdUsage")).toString() ==
        QLatin1String("filesystem"))
        return DisketteDevice::Medium::Present;
    // A drive that detects media has a file system interface only with a diskette in. One that does not keeps it
    // always; a USB drive is probed on a change (an empty IdUsage is no diskette), a legacy drive never is.
    if (detectsMedia(drive))
        return DisketteDevice::Medium::Present;
    return legacy ? DisketteDevice::Medium::Unknown : DisketteDevice::Medium::Absent;
}

DisketteDevice disketteOf(const QString& path, const UDisks2Interfaces& block, const QVariantMap& drive, bool image)
{
    const QVariantMap& properties = propertiesOf(block, UDisks2::blockInterface);
    DisketteDevice diskette;
    diskette.object = path;
    diskette.device = udisksBytes(properties.value(QStringLiteral("Device")));
    diskette.image = image;
    const QStringList mounts =
        udisksByteList(propertiesOf(block, UDisks2::filesystemInterface).value(QStringLiteral("MountPoints")));
    if (!mounts.isEmpty())
        diskette.mountPoint = mounts.first();
    diskette.medium = mediumOf(block, drive, isLegacyFloppy(diskette.device), !mounts.isEmpty());
    if (diskette.medium == DisketteDevice::Medium::Present)
        diskette.label = properties.value(QStringLiteral("IdLabel")).toString();
    return diskette;
}

// Which block of a floppy drive stands for it: one with a file system over one without, the whole disk over a
// partition.
int blockRank(const UDisks2Interfaces& block)
{
    return (block.contains(UDisks2::filesystemInterface) ? 2 : 0) +
           (block.contains(UDisks2::partitionInterface) ? 0 : 1);
}

} // namespace

QString udisksBytes(const QVariant& value)
{
    QByteArray bytes = value.toByteArray();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromLocal8Bit(bytes);
}

QStringList udisksByteList(const QVariant& value)
{
    QStringList texts;
    const QByteArrayList list = value.value<QByteArrayList>();
    for (const QByteArray& bytes : list) {
        const QString text = udisksBytes(bytes);
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

QList<DisketteDevice> udisksDiskettes(const UDisks2Tree& tree, const QStringList& imageObjects)
{
    struct Found {
        qulonglong number;
        int rank;
        DisketteDevice diskette;
    };
    QList<Found> floppies;
    QMap<QString, qsizetype> foundOfDrive; // drive object path -> index in floppies
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QVariantMap& block = propertiesOf(it.value(), UDisks2::blockInterface);
        if (block.isEmpty() || it.value().contains(UDisks2::loopInterface))
            continue;
        const QString drivePath = block.value(QStringLiteral("Drive")).toString();
        const bool hasDrive = drivePath.size() > 1; // "/" when the block belongs to no drive
        const QVariantMap& drive =
            hasDrive ? propertiesOf(tree.value(drivePath), UDisks2::driveInterface) : noProperties;
        if (!isFloppyDrive(drive) && !isLegacyFloppy(udisksBytes(block.value(QStringLiteral("Device")))))
            continue;
        const Found found{block.value(QStringLiteral("DeviceNumber")).toULongLong(), blockRank(it.value()),
                          disketteOf(it.key(), it.value(), drive, false)};
        const auto known = hasDrive ? foundOfDrive.constFind(drivePath) : foundOfDrive.cend();
        if (known == foundOfDrive.cend()) {
            if (hasDrive)
                foundOfDrive.insert(drivePath, floppies.size());
            floppies.append(found);
        } else if (found.rank > floppies[known.value()].rank) {
            floppies[known.value()] = found;
        }
    }
    std::stable_sort(floppies.begin(), floppies.end(), [](const Found& a, const Found& b) {
        return a.number != b.number ? a.number < b.number : a.diskette.device < b.diskette.device;
    });

    QList<DisketteDevice> diskettes;
    for (const Found& found : std::as_const(floppies))
        diskettes.append(found.diskette);
    for (const QString& path : imageObjects) {
        const auto it = tree.constFind(path);
        if (it != tree.cend() && it.value().contains(UDisks2::blockInterface))
            diskettes.append(disketteOf(path, it.value(), noProperties, true));
    }
    return diskettes;
}

bool udisksErrorMeansNoMedium(const QString& errorName, const QString& message)
{
    if (errorName != QLatin1String("org.freedesktop.UDisks2.Error.Failed"))
        return false;
    // The device node cannot be opened: ENOMEDIUM for a drive that sees there is none, ENXIO from the legacy
    // floppy driver.
    return message.contains(QLatin1String("No medium found"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("No such device or address"), Qt::CaseInsensitive);
}
