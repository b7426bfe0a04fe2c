#pragma once

#include "descriptions/CodePage.h"
#include "descriptions/FolderContext.h"
#include "descriptions/IniFile.h"
#include "descriptions/OtherDescriptions.h"
#include "descriptions/StoreFileName.h"
#include "platform/Drive.h"
#include "platform/StoreFile.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// Longest description a look-up gives back.
inline constexpr qsizetype descriptionLimit = 254;

/// The key of a file in the store: the current-folder text followed by the name as listed.
QString descriptionKey(const QString& folderText, const QString& fileName);
/// The name of a listed file as it is shown and keyed: a name that is UTF-8 as it is, any other in the
/// code page (listed names keep their bytes, see platform/NativeName.h).
QString shownFileName(const QString& listedName, const CodePage& codePage);
/// The status line after a failed save to a drive: "Did not save the description to a:", followed by why
/// when that is known, "(the diskette is full)".
QString notSavedText(const QString& designation, WriteFailure failure);
/// What a look-up makes of a stored value: nothing when absent or empty, else at most 254 characters
/// cut before the first '~' (a value starting with '~' gives an empty text that counts as found).
std::optional<QString> descriptionFromValue(const std::optional<QString>& value);
/// The value a save stores for a typed text, given the value stored now: a stored hidden part (from a first
/// '~' within the 254 characters a look-up reads) is kept after the text, unless the text holds a '~' of
/// its own; otherwise, and for a value whose shown part was cut at 254 characters, the text is the value.
QString valueToSave(const std::optional<QString>& stored, const QString& text);
/// Native path of the store file of a folder: "Lablix.INI" in it, or, when only another spelling of that
/// name exists there, that one (existing holds the names in the folder that match it ignoring case).
QString storePathIn(const QString& folder, const QStringList& existing);

// The descriptions of files: diskettes keep theirs in Lablix.INI at the diskette's root, every other drive
// in the one Lablix.INI of the per-user data folder.
class DescriptionStore {
public:
    /// fixedStoreFolder: the per-user data folder; its Lablix.INI serves fixed drives (folder created on first save).
    /// codePage: the diskette code page, for store files and file names that are not UTF-8.
    /// oemCodePage: that of other tools' description files (descript.ion, ...); 0: the user's language's.
    explicit DescriptionStore(QString fixedStoreFolder, int codePage = 1252, int oemCodePage = 0);
    /// The description of a file, cut before the first '~', at most 254 characters;
    /// nothing when none (no file, no key, empty value).
    std::optional<QString> lookup(const FolderContext& folder, const QString& fileName);
    /// The value stored for a file as written, neither cut nor shortened; nothing when it has no key. A diskette
    /// file without a key under its drive's letter is looked up under the other diskette letter (a: for b:,
    /// b: for a:), so a diskette reads the same in either drive.
    std::optional<QString> storedValue(const FolderContext& folder, const QString& fileName);
    /// Writes the description; false when it could not be stored (the file is then untouched).
    /// guard: how the caller waits and abandons; the medium to check is the folder's own.
    bool save(const FolderContext& folder, const QString& fileName, const QString& text, SaveGuard guard = {});
    /// Whether the last look-up (lookup(), storedValue()) found a store file it could not read: its
    /// answer of no description is then no answer at all.
    bool lastLookupFailed() const { return m_readFailed; }
    /// Writes several descriptions (name as listed, text) of one folder in one save; false when none could
    /// be stored (the file is then untouched).
    bool saveAll(const FolderContext& folder, const QList<std::pair<QString, QString>>& descriptions,
                 SaveGuard guard = {});
    /// Why the last save failed; None after one that worked.
    WriteFailure lastSaveFailure() const { return m_saveFailure; }
    /// The descriptions other tools keep beside the files, read and kept by the same worker.
    OtherDescriptions& otherDescriptions() { return m_others; }
    /// The name of a listed file as shown and keyed.
    QString shownName(const QString& listedName) const { return shownFileName(listedName, m_codePage); }
    /// The same for a list; utf8Only: the caller knows that no name holds bytes that are not UTF-8.
    QStringList shownNames(const QStringList& listedNames, bool utf8Only = false) const;
    const CodePage& codePage() const { return m_codePage; }

    /// Removes what interrupted saves left in the store file's folder (only ones older than a minute).
    /// listed: the temporary files a listing of the folder entered has just found; when that folder is the
    /// store file's, they are all there is to look at, and it is not read again.
    void removeLeftovers(const FolderContext& folder, const QStringList* listed = nullptr);
    /// The folder was listed just now (entered): listedFiles, its regular files as listed. What an earlier
    /// listing told is forgotten. When the folder is the one that keeps the store file, a listing without
    /// one tells that it has none, as the file list shown has it: it is not looked for on disk again
    /// until the next listing or a save.
    void folderListed(const FolderContext& folder, const QStringList& listedFiles);
    /// Native path of the store file a save in this folder writes to.
    QString savePath(const FolderContext& folder);
    /// How many times store files were read from disk, all files together.
    int readCount() const;

    // While one lives, each store file is checked on disk at its first look-up only, and later look-ups
    // read it as then found: for a job that reads many descriptions at once (a label), so that they all
    // come from one state of the store and do not each go to the disk. The same holds for whether a
    // diskette's medium is the one entered and for the folders' other description files. A save ends
    // that state for the store files and the medium.
    class Batch {
    public:
        explicit Batch(DescriptionStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        DescriptionStore& m_store;
    };

private:
    struct FolderScan {
        FileStamp stamp;
        QStringList names; // entries matching the store file name ignoring case, sorted
    };
    // What is known of the store file of one folder.
    struct StoreFolder {
        std::shared_ptr<IniFile> file; // the store file in use, when one was found
        QString exactPath;             // the folder's "Lablix.INI"
        QByteArray exactNative;
        bool listedAbsent = false; // the last listing of the folder showed no store file
    };
    QString otherSpellingIn(const QString& folder);
    QString storePathOf(const QString& folder);
    std::shared_ptr<IniFile> fileAt(const QString& path);
    /// The store file of a folder, checked on disk now; null when it has none to read.
    IniFile* checkedStoreIn(const QString& folder);
    IniFile* findStoreIn(const QString& folder);
    bool onEnteredMedium(const FolderContext& folder, const IniFile* rootStore);
    std::optional<QString> lookupIn(const QString& folder, const QString& foldedKey, const WrittenKey& written);

    bool failed(WriteFailure failure);

    QString m_fixedStoreFolder;
    CodePage m_codePage;
    WriteFailure m_saveFailure = WriteFailure::None;
    QHash<QString, std::shared_ptr<IniFile>> m_files; // by native path
    QHash<QString, FolderScan> m_scans;               // by folder
    mutable QStringList m_plainNames;                 // the list last found to hold UTF-8 names alone
    QHash<QString, StoreFolder> m_folders;            // by folder
    int m_batches = 0;                                // Batch objects alive
    QHash<QString, IniFile*> m_checked;               // by folder, while a batch lives: its file, or none
    QSet<QString> m_failedInBatch;                    // folders whose store could not be read in this batch
    struct MediumCheck {
        QString root;
        quint64 device = 0;
        bool same = false;
    };
    std::optional<MediumCheck> m_mediumInBatch; // while a batch lives: the medium as it was found
    bool m_readFailed = false;                  // the last look-up met a store it could not read
    OtherDescriptions m_others;
};
