#pragma once

#include "platform/FileSystem.h"

// Folder and file listing straight from the local file system, one directory pass per listing.
class LocalFileSystem : public FileSystem {
public:
    bool listFolders(const QString& path, QStringList& names, QString& error) override;
    bool listFiles(const QString& path, QStringList& names, QString& error) override;
    bool listFolder(const QString& path, FolderListing& listing, QString& error) override;
    FileFacts fileFacts(const QString& path) override;
    std::optional<qint64> freeBytes(const QString& path) override;

    /// Orders names by name ignoring case, ties by exact name.
    static void sortNames(QStringList& names);
    /// Negative, zero or positive as a sorts before, with or after b when case is ignored.
    static int compareIgnoringCase(const QString& a, const QString& b);
};
