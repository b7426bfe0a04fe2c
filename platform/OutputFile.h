#pragma once

#include <QString>

/// The PDF file offered when the user prints a label to a file: label.pdf in documentsFolder when that folder
/// exists, else in homeFolder. Never the working folder, which may well be the diskette being labelled.
QString suggestedOutputFile(const QString& documentsFolder, const QString& homeFolder);
/// The same for this user's documents and home folders.
QString suggestedOutputFile();
