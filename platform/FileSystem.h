#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// What one reading of a folder gives: its subfolders and its regular files, each as the listings give them.
struct FolderListing {
    QStringList folders;
    QStringList files;
    // False when the reading saw that no file's name holds bytes that are not UTF-8 (see NativeName.h), so
    // nothing need look at the names again for them.
    bool foreignFileNames = true;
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
    /// Size in bytes and last-modified time of a file; nothing when it does not exist.
    virtual std::optional<std::pair<qint64, QDateTime>> fileFacts(const QString& path) = 0;
    /// Bytes available to the user on the volume holding path; nothing when the query fails.
    virtual std::optional<qint64> freeBytes(const QString& path) = 0;
};
