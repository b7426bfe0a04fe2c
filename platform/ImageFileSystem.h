#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// Why a file could not be read as a diskette image.
enum class ImageProblem {
    None,
    Unreadable, // the file could not be opened or read
    Empty,      // it holds no bytes at all
    NotFat,     // it holds no FAT file system: another file system, or none
    Damaged,    // its boot sector or folders claim FAT but cannot be read as such
};

// The FAT file system inside a diskette image file, read with The Sleuth Kit and never written. Its root folder
// answers to a path of the caller's choosing, so that a walk written for a mounted diskette runs over it as it
// is. Names are the ones a mounted listing shows: the long (VFAT) name where there is one, else the short name;
// the volume label, deleted entries and the reader's own virtual files are left out. Times are the FAT's local
// times, as a mounted FAT shows them. Each folder is read at its first listing and kept.
class ImageFileSystem : public FileSystem {
public:
    /// Opens the image at imagePath with its root at root (a path, "/" or a folder's); null with the problem and
    /// the reason when it holds no FAT file system that can be read.
    static std::unique_ptr<ImageFileSystem> open(const QString& imagePath, const QString& root, ImageProblem& problem,
                                                 QString& reason);
    ~ImageFileSystem() override;
    ImageFileSystem(const ImageFileSystem&) = delete;
    ImageFileSystem& operator=(const ImageFileSystem&) = delete;

    bool listFolders(const QString& path, QStringList& names, QString& error) override;
    bool listFiles(const QString& path, QStringList& names, QString& error) override;
    bool listFolder(const QString& path, FolderListing& listing, QString& error) override;
    FileFacts fileFacts(const QString& path) override;
    /// The bytes of the free clusters; nothing when the allocation table cannot be read.
    std::optional<qint64> freeBytes(const QString& path) override;

    /// The bytes of a file's content, when it holds at most limit; false with the reason otherwise.
    bool readFile(const QString& path, qsizetype limit, QByteArray& bytes, QString& error);
    /// "FAT12", "FAT16" or "FAT32".
    QString fatType() const;
    const QString& root() const { return m_root; }

private:
    struct Entry {
        QString name;
        bool folder = false;
        qint64 size = 0;
        QDateTime modified;
        quint64 address = 0; // the reader's metadata address
    };
    struct Folder {
        quint64 address = 0;
        bool read = false;
        QString error; // why it could not be read
        QList<Entry> entries;
        QHash<QString, qsizetype> byName;
    };
    struct Handles;

    ImageFileSystem(std::unique_ptr<Handles> handles, QString root);
    /// The parts of a path below the root; false when it is not under it.
    bool partsOf(const QString& path, QStringList& parts) const;
    /// The folder at path, read; null with the reason when there is none or it cannot be read.
    Folder* folderAt(const QString& path, QString& error, int* errorNumber = nullptr);
    bool readFolder(Folder& folder);
    const Entry* entryIn(const Folder& folder, const QString& name) const;

    std::unique_ptr<Handles> m_handles;
    QString m_root;
    QString m_cutShort;               // how an image cut short ends, when it is
    QHash<QString, Folder> m_folders; // by the parts below the root, joined with '/' ("" for the root)
};
