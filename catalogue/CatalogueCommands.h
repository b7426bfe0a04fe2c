#pragma once

#include "catalogue/Catalogue.h"

#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

// The catalogue's command-line modes, answered without a display and beside a running program (they read
// the same catalogue file):
//   --find WORDS...              every catalogued file that matches all the words, one line each
//   --export-catalogue FILE.csv  every file of every diskette as CSV, written to FILE.csv at once
//   --catalogue-image FILE...    diskette images recorded without mounting them (catalogue/ImageCataloguing.h)
// A command is the first argument; what follows it is its operands. Commands and the options that may come
// before one are rows of the tables in CatalogueCommands.cpp: a new one is a row and a function.

/// Whether args (the arguments after the program's name) ask for a catalogue command.
bool isCatalogueCommand(const QStringList& args);
/// Answers a catalogue command: the exit code (0 done, or found; 1 nothing found, or the file could not be
/// written; 2 a usage error, or no catalogue to read), or nothing when args ask for none. cataloguePath:
/// the catalogue file to read; empty: the user's (userCataloguePath()).
std::optional<int> answerCatalogueCommand(const QStringList& args, QTextStream& out, QTextStream& err,
                                          const QString& cataloguePath = {});
/// The lines --help gives for the catalogue commands.
QString catalogueCommandsHelp();
/// A found file as --find prints it: title, serial (or "no serial"), folder, file, size, date (ISO 8601),
/// description, parted by tabs. A tab, line break or other control character inside a field is written as a
/// blank, so that every file stays one line and nothing in it reaches the terminal as a control.
QString foundLine(const FoundFile& found);
