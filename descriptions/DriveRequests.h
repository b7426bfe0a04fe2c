#pragma once

#include "descriptions/FolderContext.h"
#include "platform/StoreFile.h"

#include <QString>
#include <QStringList>

#include <optional>

class DescriptionStore;
class FileSystem;

// What a drive's worker does for the pages, as plain routines over the file system and the drive's store:
// each is one user action's access to the drive, tried once, and gives a value back.

// One reading of a folder the lists move to, with what the Files page shows of it.
struct FolderRead {
    bool ok = false;
    QString error;          // when not ok: the system's message
    QStringList folders;    // subfolders, hidden ones left out, in name order
    QStringList files;      // regular files as listed, the temporary files of saves left out
    QStringList shown;      // the same names as shown and keyed
    quint64 rootDevice = 0; // a diskette's file system, as found now (entering the drive) or as given
    ListedStore listedStore = ListedStore::NotKnown;
};

/// Lists folder.folderPath and tidies what interrupted saves left there. driveEntry: the drive was chosen
/// just now, so its medium's identity is taken anew; otherwise folder.rootDevice is kept.
FolderRead readFolder(FileSystem& files, DescriptionStore& store, const FolderContext& folder, bool driveEntry);

// What a look-up of one file's description found.
struct LookupAnswer {
    enum class State {
        Found,      // text holds the description (maybe empty, for a value that starts with '~')
        None,       // no description
        Unreadable, // the store could not be read: no answer at all
        NoMedium,   // the medium the folder was read from is not there
    };
    State state = State::None;
    QString text;
};

/// Looks up a file's description; mediumThere: the drive still holds a medium.
LookupAnswer lookUpDescription(DescriptionStore& store, const FolderContext& folder, const QString& fileName,
                               bool mediumThere);

/// Saves text as a file's description, keeping a stored hidden part; the store is read at most once. None
/// when it was stored.
WriteFailure saveDescription(DescriptionStore& store, const FolderContext& folder, const QString& fileName,
                             const QString& text, bool mediumThere, const SaveGuard& guard = {});

/// The status line after a look-up that could not read the store: "Could not read the descriptions on a:
/// (the diskette could not be read)".
QString unreadableDescriptionsText(const QString& designation);
/// The status line while a drive's request has not answered for 300 ms: "Reading a:…", "Saving to a:…".
QString readingText(const QString& designation);
QString savingText(const QString& designation);
QString waitingForLockText(const QString& designation);
/// The status line of a drive that has not answered for 15 s: "a: is not responding".
QString notRespondingText(const QString& designation);
