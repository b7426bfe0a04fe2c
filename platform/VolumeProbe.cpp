#include "platform/VolumeProbe.h"

#include <QFile>
#include <QFileInfo>

#include <blkid/blkid.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString systemMessage(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

// A value the probe found, blanks at the end left out (FAT pads its labels with them).
QString probedValue(blkid_probe probe, const char* name)
{
    const char* data = nullptr;
    size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &data, &length) != 0 || !data)
        return {};
    // The length counts the closing zero.
    while (length > 0 && data[length - 1] == '\0')
        --length;
    QString value = QString::fromUtf8(data, qsizetype(length));
    while (value.endsWith(QLatin1Char(' ')))
        value.chop(1);
    return value;
}

// Owns what a probe holds open.
struct Probe {
    int fd = -1;
    blkid_probe probe = nullptr;
    ~Probe()
    {
        if (probe)
            blkid_free_probe(probe);
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<VolumeFacts> probeVolume(const QString& deviceOrImage, QString* error)
{
    Probe held;
    // Opened here, not by name inside libblkid, so that a pipe put in an image's place never blocks the open
    // and what is probed is the very file that was checked.
    held.fd = ::open(QFile::encodeName(deviceOrImage).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (held.fd < 0) {
        setError(error, systemMessage(errno));
        return std::nullopt;
    }
    struct stat facts {};
    if (::fstat(held.fd, &facts) != 0) {
        setError(error, systemMessage(errno));
        return std::nullopt;
    }
    if (!S_ISREG(facts.st_mode) && !S_ISBLK(facts.st_mode)) {
        setError(error, QStringLiteral("%1 is neither a device nor an image file").arg(deviceOrImage));
        return std::nullopt;
    }
    held.probe = blkid_new_probe();
    if (!held.probe || blkid_probe_set_device(held.probe, held.fd, 0, 0) != 0) {
        setError(error, QStringLiteral("%1 cannot be probed").arg(deviceOrImage));
        return std::nullopt;
    }
    blkid_probe_enable_partitions(held.probe, 0);
    blkid_probe_enable_superblocks(held.probe, 1);
    blkid_probe_set_superblocks_flags(held.probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE |
                                                      BLKID_SUBLKS_VERSION);
    errno = 0;
    const int found = blkid_do_safeprobe(held.probe);
    if (found < 0) {
        // -2: the signatures of more than one file system, which says nothing sure of any of them.
        setError(error, found == -1 && errno != 0
                            ? systemMessage(errno)
                            : QStringLiteral("%1 holds more than one file system signature").arg(deviceOrImage));
        return std::nullopt;
    }
    if (found == 1) {
        setError(error, QStringLiteral("%1 holds no file system that could be recognised").arg(deviceOrImage));
        return std::nullopt;
    }
    VolumeFacts volume;
    volume.serial = probedValue(held.probe, "UUID");
    volume.bootLabel = probedValue(held.probe, "LABEL_FATBOOT");
    volume.volumeLabel = probedValue(held.probe, "LABEL");
    volume.type = probedValue(held.probe, "TYPE");
    volume.version = probedValue(held.probe, "VERSION");
    const blkid_loff_t size = blkid_probe_get_size(held.probe);
    if (size >= 0)
        volume.size = qint64(size);
    return volume;
}

QString loopBackingFile(const QString& device)
{
    const QString name = QFileInfo(device).fileName();
    if (!device.startsWith(QLatin1String("/dev/")) || !name.startsWith(QLatin1String("loop")))
        return {};
    QFile file(QStringLiteral("/sys/block/") + name + QStringLiteral("/loop/backing_file"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString path = QFile::decodeName(file.read(4096)).trimmed();
    // A file removed while attached is named so; what is probed then is the device itself.
    if (path.endsWith(QLatin1String(" (deleted)")))
        return {};
    return path;
}

QStringList volumeSourcesOf(const Drive& drive, const QList<MountedVolume>& mounts)
{
    QStringList sources;
    auto add = [&sources](const QString& path) {
        if (path.startsWith(QLatin1Char('/')) && !sources.contains(path))
            sources.append(path);
    };
    if (!drive.device.isEmpty()) {
        // An image behind a loop device is read as the file itself, which names the medium better.
        add(loopBackingFile(drive.device));
        add(drive.device);
    }
    // The last mount on the root is the one seen there.
    for (auto it = mounts.crbegin(); it != mounts.crend(); ++it) {
        if (!drive.root.isEmpty() && it->mountPoint == drive.root) {
            add(it->device);
            break;
        }
    }
    return sources;
}

std::optional<VolumeFacts> probeDriveVolume(const Drive& drive, QString* probedPath, QString* error)
{
    const QStringList sources = volumeSourcesOf(drive, MountTable::mountedVolumes());
    QString why = QStringLiteral("%1 has no device or image file to probe").arg(drive.designation());
    for (const QString& source : sources) {
        if (std::optional<VolumeFacts> volume = probeVolume(source, &why)) {
            if (probedPath)
                *probedPath = source;
            return volume;
        }
    }
    setError(error, why);
    return std::nullopt;
}
