#pragma once

#include "platform/Drive.h"

#include <QList>
#include <QString>
#include <QStringList>

// The decisions of the drive selector, as plain routines over the drive list.

/// Index of the drive with that letter; -1 when the list has none.
int indexOfLetter(const QList<Drive>& drives, QChar letter);

/// The drive shown at start: the one holding the start folder, else c:, else the first; -1 for no drives.
int startDriveIndex(const QList<Drive>& drives, const QString& startFolder);

/// Where the selector goes after the drive at failed could not be read: the entry saved before (entries
/// are the selector's texts); c:, which is always there, when none was saved yet (at start) or the saved
/// one is the drive that failed (a diskette taken out while shown); -1 when there is no other drive to try.
int returnDriveIndex(const QStringList& entries, const QList<Drive>& drives, const QString& saved, int failed);

/// A fresh read of the drive list with the current folders of before carried over: a drive still there
/// under the same letter on the same root keeps its current folder; every other drive has the one read.
QList<Drive> carryCurrentFolders(const QList<Drive>& before, QList<Drive> after);

/// Whether two reads of the drive list show the same: the same entries (letters and labels) on the same
/// roots, in the same order. Current folders do not count.
bool sameDriveList(const QList<Drive>& before, const QList<Drive>& after);

/// Index in drives of the drive shown before a re-read (its letter and root), when it is still there on
/// the same root; -1 when it has gone or moved.
int keptDriveIndex(const QList<Drive>& drives, QChar shownLetter, const QString& shownRoot);
