/*
 * Works out how a diskette is laid out, from its boot sector or from the medium's size.
 * geometryFromBootSector() gives nothing when a value it checks is out of range;
 * geometryFromSize() always gives a geometry, and its source tells whether the size decided it or
 * the defaults stood.
 */
#include "imaging/DisketteGeometry.h"

#include <array>

namespace {

// Low byte first: 0x00 0x02 gives 512. The casts to quint8 keep a byte of 0x80 or more from
// turning negative.
quint16 word(const QByteArray& bytes, int at)
{
    return quint16(quint8(bytes.at(at)) | quint8(bytes.at(at + 1)) << 8);
}

quint32 dword(const QByteArray& bytes, int at)
{
    return quint32(word(bytes, at)) | quint32(word(bytes, at + 2)) << 16;
}

// The formats a PC diskette drive writes, by size: 160 KB to 2.88 MB.
struct Format {
    qint64 sectors;
    int perTrack;
    int heads;
};
constexpr std::array formats{Format{320, 8, 1},   Format{360, 9, 1},   Format{640, 8, 2},
                             Format{720, 9, 2},   Format{1440, 9, 2},  Format{2400, 15, 2},
                             Format{2880, 18, 2}, Format{3360, 21, 2}, Format{5760, 36, 2}};

// Beyond 84 cylinders no PC drive steps; a parameter block that says more is not a diskette's.
constexpr int maxCylinders = 84;

} // namespace

QString DisketteGeometry::text() const
{
    return QStringLiteral("%1 cylinders, %2 heads, %3 sectors of %4 bytes")
        .arg(cylinders())
        .arg(heads)
        .arg(sectorsPerTrack)
        .arg(bytesPerSector);
}

std::optional<DisketteGeometry> geometryFromBootSector(const QByteArray& sector)
{
    if (sector.size() < 512)
        return std::nullopt;
    DisketteGeometry g;
    g.bytesPerSector = word(sector, 11);
    g.sectorsPerTrack = word(sector, 24);
    g.heads = word(sector, 26);
    g.totalSectors = word(sector, 19);
    // A zero in the 16-bit total means that the 32-bit field holds the count.
    if (g.totalSectors == 0)
        g.totalSectors = dword(sector, 32);
    const int sectorsPerCluster = quint8(sector.at(13));
    const int fats = quint8(sector.at(16));
    const bool sizeOk =
        g.bytesPerSector == 512 || g.bytesPerSector == 1024 || g.bytesPerSector == 256 || g.bytesPerSector == 128;
    // n & (n - 1) is 0 for a power of two: 4 & 3 passes, 6 & 5 gives 4 and is refused. Zero would
    // pass too, so it is tested by itself.
    if (!sizeOk || g.sectorsPerTrack < 1 || g.sectorsPerTrack > 63 || g.heads < 1 || g.heads > 2 || fats < 1 ||
        fats > 2 || sectorsPerCluster == 0 || (sectorsPerCluster & (sectorsPerCluster - 1)) != 0)
        return std::nullopt;
    // Comes after the checks above, which keep sectorsPerCylinder() from being 0 as a divisor.
    // Cylinders round up: 3,025 sectors at 36 each make 85 and are refused.
    if (g.totalSectors < g.sectorsPerCylinder() || g.cylinders() > maxCylinders)
        return std::nullopt;
    g.source = DisketteGeometry::Source::BootSector;
    return g;
}

DisketteGeometry geometryFromSize(qint64 mediumBytes)
{
    DisketteGeometry g;
    if (mediumBytes > 0 && mediumBytes % 512 == 0) {
        const qint64 sectors = mediumBytes / 512;
        for (const Format& format : formats) {
            if (format.sectors == sectors) {
                g.totalSectors = sectors;
                g.sectorsPerTrack = format.perTrack;
                g.heads = format.heads;
                g.source = DisketteGeometry::Source::MediumSize;
                return g;
            }
        }
        // Another size: tracks of 18 sectors on two heads, as many as it holds.
        if (sectors <= qint64(maxCylinders) * 2 * 63) {
            // The default 18 sectors and 2 heads stay, so 1,000 sectors give 28 cylinders.
            g.totalSectors = sectors;
            g.source = DisketteGeometry::Source::MediumSize;
            return g;
        }
    }
    // Size unknown, no multiple of 512 or too large: the defaults stand and source stays Assumed.
    return g;
}
