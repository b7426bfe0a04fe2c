/*
 * Judges from a file's size and boot sector fields whether it can be a FAT diskette, and words the
 * refusal. The size is tested first, so an oversized file is reported as too large whatever its
 * first sector holds.
 */
#include "platform/DiskImage.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Reads a little-endian number: the bytes 00 02 give 512. The caller makes sure that at + 1 is
// within bytes.
quint16 word(const QByteArray& bytes, int at)
{
    return quint16(quint8(bytes.at(at)) | (quint8(bytes.at(at + 1)) << 8));
}

bool powerOfTwo(unsigned value)
{
    // Clearing the lowest set bit leaves nothing of a power of two: 8 & 7 is 0, but 6 & 5 is 4.
    // Zero needs its own test.
    return value != 0 && (value & (value - 1)) == 0;
}
} // namespace

DiskImageProblem diskImageProblem(qint64 size, const QByteArray& firstSector)
{
    if (size > largestDisketteBytes)
        return DiskImageProblem::TooLarge;
    // Also keeps the fixed offsets read below within the array.
    if (firstSector.size() < 512)
        return DiskImageProblem::NotFat;
    // The BIOS parameter block as every FAT formatter writes it; old diskettes may lack the 55 AA mark.
    const auto jump = quint8(firstSector.at(0));
    const bool jumps = jump == 0xE9 || (jump == 0xEB && quint8(firstSector.at(2)) == 0x90);
    const unsigned bytesPerSector = word(firstSector, 11);
    const auto sectorsPerCluster = quint8(firstSector.at(13));
    const unsigned reservedSectors = word(firstSector, 14);
    const auto fats = quint8(firstSector.at(16));
    const auto media = quint8(firstSector.at(21));
    const bool fat = jumps && (bytesPerSector >= 512 && bytesPerSector <= 4096 && powerOfTwo(bytesPerSector)) &&
                     powerOfTwo(sectorsPerCluster) && reservedSectors >= 1 && fats >= 1 &&
                     (media == 0xF0 || media >= 0xF8);
    return fat ? DiskImageProblem::None : DiskImageProblem::NotFat;
}

QString diskImageProblemText(DiskImageProblem problem, const QString& path)
{
    const QString name = QDir::toNativeSeparators(QFileInfo(path).fileName());
    switch (problem) {
    case DiskImageProblem::TooLarge:
        return QStringLiteral("%1 is not a diskette image: it is larger than a 2.88 MB diskette.").arg(name);
    case DiskImageProblem::NotFat:
        return QStringLiteral("%1 is not a diskette image: it holds no FAT file system.").arg(name);
    case DiskImageProblem::None:
        break;
    }
    return {};
}
