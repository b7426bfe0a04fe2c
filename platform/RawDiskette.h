#pragma once

#include "platform/Drive.h"
#include "platform/MountTable.h"
#include "platform/SectorSource.h"

#include <QList>
#include <QString>

#include <memory>

// Where a drive's diskette can be read sector by sector, as decided on the window's thread from what the
// drive list and the mount table say (no read of the medium).
struct RawSourceChoice {
    enum class Kind {
        None,   // no device or image file to read: the diskette's files are all there is
        Device, // the drive's block device: through UDisks2 (Block.OpenForBackup) when it runs, else directly
        File,   // the device or image file a mapped drive's file system is mounted from
    };
    Kind kind = Kind::None;
    QString path;
};

// The raw bytes of a diskette: its block device as UDisks2 hands it over, the legacy /dev/fdN device, or the
// image file a mapped drive is mounted from. Opened and read on the drive's worker.
class RawDiskette : public SectorSource {
public:
    /// What to read for the drive: its device when the drive list knows one, else for a drive of another kind
    /// the source of the mount on its root when that is a block device or a regular file the user can read.
    static RawSourceChoice sourceOf(const Drive& drive, const QList<MountedVolume>& mounts);
    /// Opens the source for reading (may wait on the desktop's service and the drive); null with the message in
    /// error when it cannot be read.
    static std::unique_ptr<RawDiskette> open(const RawSourceChoice& choice, QString& error);

    /// fd: open for reading, owned from now on; direct: it was opened to bypass the page cache.
    RawDiskette(int fd, QString name, bool direct = false);
    ~RawDiskette() override;
    RawDiskette(const RawDiskette&) = delete;
    RawDiskette& operator=(const RawDiskette&) = delete;

    qint64 read(qint64 offset, char* buffer, qint64 len, int& error) override;
    qint64 size() override;
    QString name() const override { return m_name; }

private:
    qint64 readInto(qint64 offset, char* buffer, qint64 len, int& error);

    int m_fd;
    QString m_name;
    // Reads that bypass the cache need a buffer aligned to the device's blocks; the caller's is copied from it.
    bool m_direct = false;
    char* m_aligned = nullptr;
    qint64 m_alignedSize = 0;
};
