#pragma once

#include <QString>
#include <QtGlobal>

// A diskette's raw bytes, read by offset: what an imaging run reads from. The real one is the drive's device
// or the image file its file system is mounted from; tests script one.
class SectorSource {
public:
    virtual ~SectorSource() = default;
    /// Reads up to len bytes at offset into buffer: the bytes read (fewer at the medium's end or before a
    /// sector that failed), or -1 with the system's error number in error.
    virtual qint64 read(qint64 offset, char* buffer, qint64 len, int& error) = 0;
    /// The medium's size in bytes; -1 when it cannot be told.
    virtual qint64 size() = 0;
    /// What is read, as the user knows it ("/dev/sdb", an image file's path).
    virtual QString name() const = 0;
};
