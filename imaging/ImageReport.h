#pragma once

#include "imaging/DisketteGeometry.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// What the files beside a diskette image say of it: NAME.img.sha256 (sha256sum's format) and NAME.img.json
// (when it was made, by what, from which drive, the geometry, the labels and serial, the bad sectors).

// The FAT volume's serial and labels as its boot sector and root folder give them.
struct ImageVolume {
    QString serial;      // "1A2B-3C4D"; empty when the boot sector has none
    QString bootLabel;   // the boot sector's label, blanks at the end left out
    QString volumeLabel; // the root folder's volume label entry
};

struct BadSector {
    qint64 sector = 0; // linear, from 0
    int tries = 0;     // reads of it on its own
};

struct ImageReport {
    QDateTime made; // UTC
    QString program;
    QString drive;  // "a:"
    QString source; // the device or file read
    DisketteGeometry geometry;
    QString labelTitle;
    ImageVolume volume;
    bool complete = false; // every sector was tried as often as it was to be
    qint64 sectorsRead = 0;
    QList<BadSector> badSectors;
    QString sha256;
};

/// The serial and labels of the FAT volume in the image file at path; empty facts when it holds none.
ImageVolume volumeOfImage(const QString& path);
/// The report as JSON text.
QByteArray imageReportJson(const ImageReport& report);
/// The tries of the bad sectors an earlier report lists, for a run that goes on from it; empty when none.
QList<BadSector> badSectorsOfReport(const QByteArray& json);
/// The file's SHA-256 in lower-case hex; empty (and error set) when it cannot be read.
QString sha256OfFile(const QString& path, QString& error);
/// One line of sha256sum's check format for the file named fileName.
QByteArray sha256Line(const QString& sha256, const QString& fileName);
