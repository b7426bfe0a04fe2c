#pragma once

#include <QString>

class QSettings;

// The settings file is looked at before it is opened: a pipe or a device in its place would block the
// program for ever at start, and one that cannot be written at Exit is said, not dropped without a word.

/// The file the native settings format keeps this user's settings of the organization's application in.
QString settingsFilePath(const QString& organization, const QString& application);
/// Why the settings at path cannot be used, found without opening it: "PATH is not a regular file"; empty
/// when they can, or when there is no file yet.
QString settingsFileProblem(const QString& path);
/// Why the settings could not be written, after a sync: "PATH cannot be written"; empty when they were.
QString settingsWriteProblem(const QSettings& settings);
/// The status line's note at start: "The settings could not be read: REASON".
QString settingsNotReadText(const QString& reason);
/// The message at Exit: "The settings could not be saved: REASON".
QString settingsNotSavedText(const QString& reason);
