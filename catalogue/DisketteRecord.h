#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the catalogue keeps of one diskette, as a walk of its medium (mounted, or read inside an image file)
// found it. Plain values: made on a drive's worker, handed to the catalogue's writer, read back by the
// Catalogue window and the command line.

// Who a diskette is: what the FAT boot sector and root folder say of it. Two diskettes with the same
// identity (a copy made sector by sector) are told apart by their file lists.
struct DisketteIdentity {
    QString serial;      // the FAT volume serial as libblkid gives it, "1A2B-3C4D"; empty: none could be read
    QString bootLabel;   // the boot sector's label (libblkid LABEL_FATBOOT), blanks at the end left out
    QString volumeLabel; // the root folder's volume label entry (libblkid LABEL)
    QString fileSystem;  // libblkid TYPE and VERSION, "vfat FAT12"; empty when not probed
    bool hasSerial() const { return !serial.isEmpty(); }
    friend bool operator==(const DisketteIdentity&, const DisketteIdentity&) = default;
};

// One file of a diskette as it was seen.
struct CataloguedFile {
    QString folder;      // below the diskette's root, '\' between names, "\" for the root: "\GAMES\DOOM"
    QString name;        // as shown (the shown name of a listed name that is not UTF-8)
    qint64 size = 0;     // bytes
    QDateTime modified;  // local time, as the label prints it
    QString description; // as the description box shows it (cut at '~'); empty: none
    friend bool operator==(const CataloguedFile&, const CataloguedFile&) = default;
};

// A diskette as seen once: the catalogue keeps the last sighting of each diskette.
struct DisketteRecord {
    DisketteIdentity identity;
    std::optional<qint64> totalBytes; // the file system's size; nothing when it could not be read
    std::optional<qint64> freeBytes;  // bytes free; nothing when it could not be read
    QDateTime seen;                   // when the walk ended, UTC
    QString source;                   // where it was seen: "a:", a mounted folder, an image file's path
    QString labelTitle;               // the title of the last label printed for it; empty: none yet
    QList<CataloguedFile> files;      // every file of every folder, folders in walk order, names sorted
    // A full image of the diskette, when one was saved or the record was made from one.
    QString imagePath;
    QString imageSha256; // lower-case hex
    std::optional<int> badSectors;
};
