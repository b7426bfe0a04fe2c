#pragma once

#include "platform/Drive.h"

#include <QString>

/// A native folder below a drive's root as the user sees it: "a:\SUB" for /media/floppy/SUB on a:
/// rooted at /media/floppy. Empty when the folder is not on the drive.
QString displayPath(const Drive& drive, const QString& nativePath);

/// The current-folder text: the displayed path lower-cased, ending in one backslash ("a:\sub\", "a:\").
/// It starts every description key. Empty when the folder is not on the drive.
QString currentFolderText(const Drive& drive, const QString& nativePath);
