#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Mount tables and fstab files are a few kilobytes; never read a runaway file whole. Files under /proc
    // tell no size: read until the end.
    QByteArray bytes;
    constexpr qsizetype limit = 4 * 1024 * 1024;
    while (bytes.size() < limit) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    return bytes;
}

// Mount tables write space, tab, newline and backslash in names as \ooo.
QString unescapeOctal(const QByteArray& field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3 && value < 256) {
                bytes.append(char(value));
                i += 3;
                continue;
            }
        }
        bytes.append(field.at(i));
    }
    return QFile::decodeName(bytes);
}

// udev writes bytes that cannot stand in a link name as \xHH.
QString unescapeHex(const QString& name)
{
    QByteArray bytes = QFile::encodeName(name);
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\\' && i + 3 < bytes.size() && bytes.at(i + 1) == 'x') {
            bool ok = false;
            const int value = bytes.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(bytes.at(i));
    }
    return QFile::decodeName(out);
}

QString canonicalDevice(const QString& device)
{
    // Mount tables may name a device by one of its links (/dev/disk/by-uuid/...).
    if (!device.startsWith(QLatin1String("/dev/")))
        return device;
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}

QMap<QString, QString> labelsOfDevices()
{
    QMap<QString, QString> labels;
    const QDir folder(QStringLiteral("/dev/disk/by-label"));
    const QStringList names = folder.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        labels.insert(canonicalDevice(folder.filePath(name)), unescapeHex(name));
    return labels;
}

} // namespace

QList<MountedVolume> MountTable::parseMountInfo(const QByteArray& text, const QMap<QString, QString>& labelOfDevice)
{
    QList<MountedVolume> volumes;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& line : lines) {
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const QList<QByteArray> fields = line.simplified().split(' ');
        const qsizetype separator = fields.indexOf(QByteArray("-"), 6);
        if (fields.size() < 7 || separator < 0 || separator + 2 >= fields.size())
            continue;
        MountedVolume volume;
        volume.mountPoint = QDir::cleanPath(unescapeOctal(fields.at(4)));
        volume.fileSystemType = unescapeOctal(fields.at(separator + 1));
        volume.device = canonicalDevice(unescapeOctal(fields.at(separator + 2)));
        volume.label = labelOfDevice.value(volume.device);
        volumes << volume;
    }
    return volumes;
}

QStringList MountTable::parseFstabMountPoints(const QByteArray& text)
{
    QStringList points;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& line : lines) {
        const QByteArray simple = line.simplified();
        if (simple.isEmpty() || simple.startsWith('#'))
            continue;
        const QList<QByteArray> fields = simple.split(' ');
        if (fields.size() < 2 || !fields.at(1).startsWith('/'))
            continue; // "none", "swap" and the like
        const QString point = QDir::cleanPath(unescapeOctal(fields.at(1)));
        if (!points.contains(point))
            points << point;
    }
    return points;
}

QList<MountedVolume> MountTable::mountedVolumes()
{
    // The kernel's own table: unlike Qt's volume list it keeps mounts whose source is no path (FUSE).
    return parseMountInfo(readSmallFile(QStringLiteral("/proc/self/mountinfo")), labelsOfDevices());
}

QStringList MountTable::fstabMountPoints(const QString& path)
{
    return parseFstabMountPoints(readSmallFile(path));
}
