#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What one reading of a folder gives: its subfolders and its regular files, each as the listings give them.
struct FolderListing {
    QStringList folders;
    QStringList files;
    // False when the reading saw that no file's name holds bytes that are not UTF-8 (see NativeName.h), so
    // nothing need look at the names again for them.
    bool foreignFileNames = true;
};

// What asking for a file's size and last-modified time found. It reads as an optional of the two: set when
// the file was there, empty when not. An empty one tells why: the file is not there (no such file, or a
// folder on its path is a file), or it could not be read (any other error), with the system's error number.
struct FileFacts : std::optional<std::pair<qint64, QDateTime>> {
    using std::optional<std::pair<qint64, QDateTime>>::optional;
    /// The facts of a file that could not be read; error is the system's error number (errno), not 0.
    static FileFacts unreadable(int error)
    {
        FileFacts facts;
        facts.readError = error;
        return facts;
    }
    /// Whether the file is not there: nothing was found and nothing failed.
    bool notThere() const { return !has_value() && readError == 0; }
    /// Whether asking failed for another reason than the file not being there.
    bool couldNotBeRead() const { return readError != 0; }

    int readError = 0; // errno of the failed asking; 0 when the facts are set or the file is not there
};

// Folder and file listing, file facts and free space.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    /// Names of the subfolders of a folder, hidden ones left out, ordered by name ignoring case;
    /// false with the system's message when the folder cannot be read.
    virtual bool listFolders(const QString& path, QStringList& names, QString& error) = 0;
    /// Names of the regular files of a folder (links to files count), hidden ones left out,
    /// ordered by name ignoring case, ties by exact name; false with the system's message on failure.
    virtual bool listFiles(const QString& path, QStringList& names, QString& error) = 0;
    /// Both of the above from one reading of the folder (a folder of many files is read once, not twice);
    /// false with the system's message on failure, both lists then empty.
    virtual bool listFolder(const QString& path, FolderListing& listing, QString& error)
    {
        listing.files.clear();
        if (listFolders(path, listing.folders, error) && listFiles(path, listing.files, error))
            return true;
        listing.folders.clear();
        listing.files.clear();
        return false;
    }
    /// Size in bytes and last-modified time of a file (a link counts as what it points to); empty when the
    /// file is not there, empty with the error number when it could not be read.
    virtual FileFacts fileFacts(const QString& path) = 0;
    /// Bytes available to the user on the volume holding path; nothing when the query fails.
    virtual std::optional<qint64> freeBytes(const QString& path) = 0;
};
