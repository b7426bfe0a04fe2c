#pragma once

#include "platform/DriveSource.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class QSettings;

// One entry of the mount table.
struct MountedVolume {
    QString mountPoint;     // absolute, no trailing '/' except for "/"
    QString device;         // mount source, a device path for block devices
    QString fileSystemType; // "ext4", "vfat", "tmpfs", ...
    QString label;          // volume label, empty when none
};

// The drives of this machine: the user's drive map first, then the diskette drives found, c: for the
// root file system and d: onward for mounted media. Mount information is read afresh on every call.
// A diskette drive found but not mounted has an empty root until the list is read again with it mounted.
class SystemDrives : public DriveSource {
public:
    // settings: its group "Drives" maps a letter to a folder; startFolder: the working directory at start.
    SystemDrives(QSettings& settings, const QString& startFolder);

    QList<Drive> drives() override;
    bool hasMedium(const Drive& drive) override;

    // The drive map of group "Drives": lower-case letter to cleaned absolute folder. Keys that are not
    // one letter and empty folders are left out; a relative folder is taken from startFolder.
    static QMap<QChar, QString> readDriveMap(QSettings& settings, const QString& startFolder);

    // The whole drive table from its inputs: mapped letters, diskette devices found (a:, b: where not
    // mapped), c: as "/", then media volumes in mount point order; the drive holding startFolder gets
    // it as its current folder.
    static QList<Drive> buildDrives(const QMap<QChar, QString>& driveMap, const QStringList& floppyDevices,
                                    const QList<MountedVolume>& volumes, const QString& startFolder);

    // Index of the drive whose root holds folder, the longest root winning, the lower letter on a tie;
    // -1 when none does.
    static int driveHoldingFolder(const QList<Drive>& drives, const QString& folder);

    // Whether a drive holds a medium: a found diskette when its device is mounted at its root (and that
    // is a folder), any other drive when its root is a folder.
    static bool mediumPresent(const Drive& drive, bool rootIsFolder, const QList<MountedVolume>& volumes);

    // File systems that hold no user files (proc, sysfs, tmpfs and the like).
    static bool isPseudoFileSystem(const QString& type);
    // Mount points where removable media and mounted images appear: /media, /run/media, /mnt and below.
    static bool isMediaMountPoint(const QString& mountPoint);
    // Whether a udev database record marks its device as a floppy drive (E:ID_DRIVE_FLOPPY=1).
    static bool udevMarksFloppy(const QByteArray& record);
    // The value of KEY=value in a sysfs uevent file; empty when absent.
    static QString ueventValue(const QByteArray& uevent, const QByteArray& key);

    // Diskette devices of a machine whose /dev, /run/udev/data and /sys/dev/block are the given
    // folders: devFolder/fd0, devFolder/fd1 when present, then whole disks udev marks as floppies,
    // by device path.
    static QStringList findFloppyDevices(const QString& devFolder, const QString& udevDataFolder,
                                         const QString& sysBlockFolder);
    // The mount table now.
    static QList<MountedVolume> mountedVolumes();

private:
    QSettings& m_settings;
    QString m_startFolder;
};
