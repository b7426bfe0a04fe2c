#pragma once

#include <QList>
#include <QString>

class QSqlDatabase;

// The catalogue's tables and the steps that bring a catalogue file of any earlier schema up to date.
//
// PRAGMA user_version holds how many steps a file has run; PRAGMA application_id marks the file as a
// catalogue. Opening runs the steps a file lacks, in order, all in one transaction, so a file is always at
// one version or the next and never between. To change the schema, append a step at the end of the list
// in CatalogueSchema.cpp with a line on what it adds; never edit or reorder a step that has shipped, since
// files out there have run it. A file whose user_version is beyond the list was made by a newer program.
//
// The tables:
//   diskettes   one row per diskette record (identity, size, when and where seen, title, note, image)
//   files       one row per file; id = diskette id << fileOrdinalBits | the file's ordinal in its record, so
//               that the diskette of a file index hit is known without reading the row
//   file_tri, file_word          full-text indexes of the files' name, folder and description: trigrams
//                                (substrings of 3 or more characters) and words (prefixes of 1 or 2)
//   diskette_tri, diskette_word  the same for each diskette's label title, labels and note; a word found
//                                there matches every file of the diskette, and a changed note re-indexes
//                                one row
//   catalogue_terms, term_tri    every word the two word indexes hold (kept by the catalogue as it records;
//                                a word is never taken out), and a trigram index of them
// Triggers keep the indexes in step with their tables.

/// One step of the schema: the statements that take a file from the version before it to its own.
struct CatalogueSchemaStep {
    QString what; // what the step adds, for the record
    QList<QString> statements;
};

/// Every step, in the order files run them; the schema's version is their number.
const QList<CatalogueSchemaStep>& catalogueSchemaSteps();
int catalogueSchemaVersion();

/// PRAGMA application_id of a catalogue file ("LBLX").
inline constexpr int catalogueApplicationId = 0x4C424C58;
/// Bits of a file's id that number it within its diskette: a record holds at most 2^20 files.
inline constexpr int fileOrdinalBits = 20;
inline constexpr qint64 maxFilesPerDiskette = qint64(1) << fileOrdinalBits;

/// What bringing a file's schema up to date found.
enum class SchemaUpgrade {
    Current, // the file is at the program's version (made now, or brought up to it)
    Foreign, // the file is a database, but not a catalogue
    Newer,   // the file was made by a newer program
    Failed,  // a statement failed (the database's message in error)
};
/// Runs the steps the file lacks (a new, empty file: all of them). Waits for other writers as the
/// connection's busy timeout says.
SchemaUpgrade upgradeCatalogueSchema(QSqlDatabase& db, QString& error);
