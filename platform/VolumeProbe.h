#pragma once

#include "platform/Drive.h"
#include "platform/MountTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a volume's own first sectors say of it, as libblkid reads them.
struct VolumeFacts {
    QString serial;             // libblkid UUID: the FAT volume serial, "1A2B-3C4D"; empty when there is none
    QString bootLabel;          // libblkid LABEL_FATBOOT: the boot sector's label, blanks at the end left out
    QString volumeLabel;        // libblkid LABEL: the root folder's volume label entry
    QString type;               // libblkid TYPE, "vfat"
    QString version;            // libblkid VERSION, "FAT12"
    std::optional<qint64> size; // bytes of the device or image file probed
};

/// Probes the file system on a block device or in an image file, reading only; nothing, with why in error,
/// when the path cannot be opened, is no device or regular file, or holds no file system libblkid knows.
std::optional<VolumeFacts> probeVolume(const QString& deviceOrImage, QString* error = nullptr);

/// The image file behind a loop device ("/dev/loop3"), as the kernel tells it; empty for any other device.
QString loopBackingFile(const QString& device);

/// Where the medium of a drive can be probed, the most direct first: the image file behind its block device
/// when that is a loop device, its block device, and the source of the mount whose mount point is the
/// drive's root when that source is an absolute path (a device, or the image a FUSE file system serves
/// when it names it so). A folder that is no mount point of its own has no source: the volume under it
/// is not the diskette's.
QStringList volumeSourcesOf(const Drive& drive, const QList<MountedVolume>& mounts);

/// Probes the sources of a drive's medium in turn; the facts of the first that can be read, with its path
/// in probedPath. Reads the mount table; call it where the drive may be waited for (its worker).
std::optional<VolumeFacts> probeDriveVolume(const Drive& drive, QString* probedPath = nullptr,
                                            QString* error = nullptr);
