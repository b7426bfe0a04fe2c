#pragma once

#include "platform/DriveMap.h"
#include "platform/DriveSource.h"
#include "platform/ImageDrives.h"
#include "platform/MountTable.h"
#include "platform/UDisks2Tree.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class QSettings;
class UDisks2Client;

// The drives of this machine: the user's drive map first, then the diskette drives (from UDisks2 when its
// service is on the system bus, else /dev/fd0 and /dev/fd1), c: for the root file system and d: onward for
// mounted media. Mount information is read afresh on every call; the diskette drives follow the service's
// change signals. Diskette images opened here are detached again when it ends. It composes the drive map
// (DriveMap), the mount table (MountTable) and the images opened here (ImageDrives) into the letters.
class SystemDrives : public DriveSource {
public:
    /// settings: its group "Drives" maps a letter to a folder; startFolder: the working directory at start;
    /// fstabPath: the system's list of mounts.
    SystemDrives(QSettings& settings, const QString& startFolder,
                 const QString& fstabPath = QStringLiteral("/etc/fstab"));
    ~SystemDrives() override;

    QList<Drive> drives() override;
    QList<Drive> currentDrives() override;
    bool hasMedium(const Drive& drive) override;
    MediumAccess openMedium(const Drive& drive) override;
    std::function<MediumAccess()> mediumOpener(const Drive& drive) override;
    void mediumOpened(const Drive& drive, MediumAccess& access) override;
    void setChangeHandler(std::function<void()> handler) override;
    QString imagesUnavailable() override;
    ImageOpening openImage(const QString& path) override;
    bool closeImage(QChar letter, QString& error) override;
    /// Unmounts and detaches every diskette image opened here.
    void closeImages();
    /// Whether the last reading of the drives reached the UDisks2 service.
    bool usesUDisks() const;

    // The readers of the parts, kept under the names the drive list's callers know.
    /// The drive map of group "Drives", as DriveMap::read gives it.
    static QMap<QChar, QString> readDriveMap(QSettings& settings, const QString& startFolder)
    {
        return DriveMap::read(settings, startFolder);
    }

    /// The whole drive table from its inputs: mapped letters, diskette drives (a:, b: where not mapped, in
    /// the order given), c: as "/", then media volumes in mount point order; the drive holding startFolder
    /// gets it as its current folder.
    static QList<Drive> buildDrives(const QMap<QChar, QString>& driveMap, const QList<DisketteDevice>& diskettes,
                                    const QList<MountedVolume>& volumes, const QString& startFolder);

    /// Index of the drive whose root holds folder, the longest root winning, the lower letter on a tie;
    /// -1 when none does.
    static int driveHoldingFolder(const QList<Drive>& drives, const QString& folder);

    /// Whether a drive holds a medium: a found diskette when its device is mounted at its root (and that
    /// is a folder), any other drive when its root is a folder that is not a mount point of fstab with
    /// nothing mounted on it.
    static bool mediumPresent(const Drive& drive, bool rootIsFolder, const QList<MountedVolume>& volumes,
                              const QStringList& fstabMountPoints = {});

    /// File systems that hold no user files (proc, sysfs, tmpfs and the like).
    static bool isPseudoFileSystem(const QString& type);
    /// Mount points where removable media and mounted images appear: /media, /run/media, /mnt and below.
    static bool isMediaMountPoint(const QString& mountPoint);

    /// The legacy diskette devices of a machine whose /dev is devFolder: fd0, fd1 when present.
    static QStringList findFloppyDevices(const QString& devFolder);
    /// Diskette drives of devices found without UDisks2: root their mount point in the table, if any.
    static QList<DisketteDevice> mountedDiskettes(const QStringList& devices, const QList<MountedVolume>& volumes);

    /// The entries of a mountinfo file, as MountTable::parseMountInfo gives them.
    static QList<MountedVolume> parseMountInfo(const QByteArray& text, const QMap<QString, QString>& labelOfDevice = {})
    {
        return MountTable::parseMountInfo(text, labelOfDevice);
    }
    /// The mount points an fstab file lists, as MountTable::parseFstabMountPoints gives them.
    static QStringList parseFstabMountPoints(const QByteArray& text) { return MountTable::parseFstabMountPoints(text); }

private:
    void setDiskettes(QList<DisketteDevice> diskettes);
    QList<DisketteDevice> diskettes();
    QList<Drive> build();
    const DisketteDevice* disketteOf(const Drive& drive);

    QSettings& m_settings;
    QString m_startFolder;
    QString m_fstabPath;
    std::unique_ptr<UDisks2Client> m_udisks;
    QList<DisketteDevice> m_diskettes; // as last computed from the service's tree
    std::mutex m_disketteMutex;        // held to change m_diskettes, and by readers off the window's thread
    ImageDrives m_images;              // the images opened here, attached through m_udisks
    std::function<void()> m_changed;
};
