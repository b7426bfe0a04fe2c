#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One entry of the mount table.
struct MountedVolume {
    QString mountPoint;     // absolute, no trailing '/' except for "/"
    QString device;         // mount source, a device path for block devices
    QString fileSystemType; // "ext4", "vfat", "fuse.fusefat", ...
    QString label;          // volume label, empty when none
};

// The system's mount table (/proc/self/mountinfo) and list of mounts (fstab). The parsers take the text
// given in, so that any text can be tried; the readers hand them the system's files.
class MountTable {
public:
    /// The entries of a mountinfo file (/proc/self/mountinfo); labels come from labelOfDevice.
    static QList<MountedVolume> parseMountInfo(const QByteArray& text,
                                               const QMap<QString, QString>& labelOfDevice = {});
    /// The mount points an fstab file lists (swap and other non-folders left out).
    static QStringList parseFstabMountPoints(const QByteArray& text);

    /// The mount table now, with the labels of /dev/disk/by-label.
    static QList<MountedVolume> mountedVolumes();
    /// The mount points the fstab file at path lists; none when it cannot be read.
    static QStringList fstabMountPoints(const QString& path);
};
