#pragma once

#include <QString>

// What the listing that entered a folder found of a store file among its regular files.
enum class ListedStore {
    NotKnown, // no listing told: the folder is looked at on disk
    None,     // listed, and no name was the store file's in any letter case
    Present,  // listed with one
};

// Where the user is: the drive and the folder whose files are being described.
struct FolderContext {
    QString designation;    // "a:"
    bool diskette = false;  // a: or b:
    QString driveRoot;      // native path of the drive's root ("/media/floppy", or "/")
    QString folderPath;     // native path of the current folder
    QString folderText;     // current-folder text, e.g. "a:\\sub\\" (lower case, one trailing backslash)
    quint64 rootDevice = 0; // a diskette's: the file system its root was on when entered; 0 when not known
    ListedStore listedStore = ListedStore::NotKnown; // the folder's own store file, as its listing found it
};

/// Whether a diskette's root is still on the file system it was on when entered (not unmounted, replaced by
/// an empty folder or another medium); always for fixed drives and when that is not known.
bool sameMedium(const FolderContext& folder);
/// The file system a folder is on now; 0 when it is not there.
quint64 deviceOf(const QString& folder);
