#pragma once

#include "descriptions/DescriptionList.h"
#include "descriptions/FolderContext.h"
#include "platform/StoreFile.h"

#include <QList>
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
    DescriptionOrigin origin = DescriptionOrigin::None; // where a found description came from
};

/// Looks up a file's description: its Lablix.INI description, else (when the store could be read) the
/// folder's descript.ion, else its files.bbs, else, for an archive, its FILE_ID.DIZ. The description box,
/// the label and the catalogue all ask this one routine, so they show the same. mediumThere: the drive
/// still holds a medium.
LookupAnswer lookUpDescription(DescriptionStore& store, const FolderContext& folder, const QString& fileName,
                               bool mediumThere);

/// Saves text as a file's description, keeping a stored hidden part; the store is read at most once. None
/// when it was stored.
WriteFailure saveDescription(DescriptionStore& store, const FolderContext& folder, const QString& fileName,
                             const QString& text, bool mediumThere, const SaveGuard& guard = {});

// What a save did: the store's outcome, and, when descript.ion is kept in step, that file's.
struct SaveOutcome {
    WriteFailure failure = WriteFailure::None;
    WriteFailure descriptIon = WriteFailure::None; // only tried once the store was saved
};

/// saveDescription(), then, when alsoDescriptIon and the store was saved, the same text as the file's line
/// in its folder's descript.ion (see OtherDescriptions::writeDescriptIon()).
SaveOutcome saveDescriptionInStep(DescriptionStore& store, const FolderContext& folder, const QString& fileName,
                                  const QString& text, bool mediumThere, bool alsoDescriptIon,
                                  const SaveGuard& guard = {});

// The descriptions of a folder's files that only other tools' files hold, for taking into the store.
struct ImportRead {
    enum class State { Read, Unreadable, NoMedium };
    State state = State::Read;
    QList<std::pair<QString, QString>> descriptions; // (name as listed, text), in the order of files
    qsizetype unopenedArchives = 0; // archives without a description elsewhere whose FILE_ID.DIZ was not read
};

/// The descriptions other tools' files give the files (names as listed) that have none in the store.
/// openArchives false: an archive not read before is not opened now, only counted (a quick look, as for
/// whether there is anything to import at all; each archive may take long on a diskette).
ImportRead importableDescriptions(DescriptionStore& store, const FolderContext& folder, const QStringList& files,
                                  bool mediumThere, bool openArchives = true);
/// Whether there is anything to import at all: the quick look of importableDescriptions() (no archive
/// opened), ended at the first file that has such a description or is an archive not read before. The
/// answer holds that one alone. A folder with neither descript.ion nor files.bbs nor any archive has
/// nothing, and none of its files is looked up.
ImportRead firstImportable(DescriptionStore& store, const FolderContext& folder, const QStringList& files,
                           bool mediumThere);
/// Takes those descriptions into the store in one save, leaving out any file that has gained a description
/// of its own in the store since they were read. None when saved (or nothing was left to save).
WriteFailure importDescriptions(DescriptionStore& store, const FolderContext& folder,
                                const QList<std::pair<QString, QString>>& descriptions, bool mediumThere,
                                const SaveGuard& guard = {});

/// The status line for a description shown from another tool's file: "Description from descript.ion",
/// "Description from files.bbs", "Description from FILE_ID.DIZ"; empty for the store's own.
QString originText(DescriptionOrigin origin);
/// What every origin's status line begins with, so that it can be taken back.
QString originTextPrefix();
/// The question before an import: "Import 12 descriptions from descript.ion, files.bbs and archives into
/// Lablix.INI?".
QString importQuestion(qsizetype count);
/// The status line when the store was saved and descript.ion could not be kept in step with it: "Saved to
/// Lablix.INI, but did not write descript.ion on a:", followed by why when that is known.
QString descriptIonNotWrittenText(const QString& designation, WriteFailure failure);

/// The status line after a look-up that could not read the store: "Could not read the descriptions on a:
/// (the diskette could not be read)".
QString unreadableDescriptionsText(const QString& designation);
/// The status line while a drive's request has not answered for 300 ms: "Reading a:…", "Saving to a:…".
QString readingText(const QString& designation);
QString savingText(const QString& designation);
QString waitingForLockText(const QString& designation);
/// The status line of a drive that has not answered for 15 s: "a: is not responding".
QString notRespondingText(const QString& designation);
