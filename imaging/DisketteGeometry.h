#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// How a diskette's sectors are laid out: sectors of a track, heads (sides), and the sectors in all. Sector
// numbers here are linear (LBA): track by track, head 0 before head 1 of each cylinder.
struct DisketteGeometry {
    enum class Source { BootSector, MediumSize, Assumed };
    int bytesPerSector = 512;
    int sectorsPerTrack = 18;
    int heads = 2;
    qint64 totalSectors = 2880;
    Source source = Source::Assumed;

    int sectorsPerCylinder() const { return sectorsPerTrack * heads; }
    int cylinders() const { return int((totalSectors + sectorsPerCylinder() - 1) / sectorsPerCylinder()); }
    qint64 tracks() const { return (totalSectors + sectorsPerTrack - 1) / sectorsPerTrack; }
    qint64 totalBytes() const { return totalSectors * bytesPerSector; }
    int cylinderOf(qint64 sector) const { return int(sector / sectorsPerCylinder()); }
    int headOf(qint64 sector) const { return int(sector / sectorsPerTrack % heads); }
    /// The sector's number within its track, counted from 1 as the drive counts them.
    int sectorInTrack(qint64 sector) const { return int(sector % sectorsPerTrack) + 1; }
    /// "80 cylinders, 2 heads, 18 sectors of 512 bytes"
    QString text() const;
    friend bool operator==(const DisketteGeometry&, const DisketteGeometry&) = default;
};

/// The geometry a FAT boot sector's BIOS parameter block gives; nothing when the sector is too short or its
/// values make no diskette (sector size, sectors per track, heads or total out of range, or at odds).
std::optional<DisketteGeometry> geometryFromBootSector(const QByteArray& sector);
/// The geometry of a diskette whose boot sector cannot be used: from the medium's size (bytes, -1 when not
/// known) for the usual formats, else 2,880 sectors of 512 bytes.
DisketteGeometry geometryFromSize(qint64 mediumBytes);
