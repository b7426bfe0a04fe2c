#pragma once

#include <QByteArray>
#include <QString>

// What makes a file unfit to be opened as a diskette.
enum class DiskImageProblem {
    None,
    TooLarge, // more than a 2.88 MB diskette holds
    NotFat,   // its first sector is no FAT boot sector
};

// The largest diskette: 2.88 MB, 5760 sectors of 512 bytes.
constexpr qint64 largestDisketteBytes = 2'949'120;

/// Checks an image from its size and its first sector (or what there is of it).
DiskImageProblem diskImageProblem(qint64 size, const QByteArray& firstSector);

/// The message that names why the file at path cannot be opened as a diskette.
QString diskImageProblemText(DiskImageProblem problem, const QString& path);
