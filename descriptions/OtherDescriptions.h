#pragma once

#include "descriptions/ArchiveDescription.h"
#include "descriptions/DescriptionList.h"
#include "platform/StoreFile.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The descriptions other tools keep beside the files: a folder's descript.ion (any letter case) and
// files.bbs, and the FILE_ID.DIZ inside an archive. Asked only where Lablix.INI has no description. Read in
// the drive's worker and kept per folder as the store files are: a file is read again only when its
// identity changed, and a folder is looked through again for the files' names only when it changed.

/// The name a new descript.ion is given.
inline constexpr char descriptIonFileName[] = "descript.ion";
inline constexpr char filesBbsFileName[] = "files.bbs";

// One description found in another tool's file, and which file it was.
struct OtherDescription {
    QString text;
    DescriptionOrigin origin = DescriptionOrigin::None;
};

/// What a description another tool wrote becomes in the one-line box: its lines joined by blanks, at most
/// 254 characters.
QString oneLineDescription(const QString& text);

class OtherDescriptions {
public:
    /// oemCodePage: the code page of files without a mark that are not UTF-8.
    explicit OtherDescriptions(int oemCodePage);

    /// Another code page forgets everything read in the old one.
    void setOemCodePage(int oemCodePage);
    int oemCodePage() const { return m_oemCodePage; }

    /// The description of a file of folderPath (native path) from descript.ion, else files.bbs, else, for
    /// an archive (by its name: mayBeArchive(); other files are never opened), its FILE_ID.DIZ; nothing when none has
    /// one. listedName: the file's name as listed (for the archive's path), shownName: as shown (what the description
    /// files name). A file that cannot be read gives nothing, never an error. openArchives false: only an archive read
    /// before answers.
    std::optional<OtherDescription> lookup(const QString& folderPath, const QString& listedName,
                                           const QString& shownName, bool openArchives = true);
    /// Whether the folder has a descript.ion or files.bbs that could be read, checked as a look-up checks them.
    bool hasLists(const QString& folderPath);
    /// Whether an archive's FILE_ID.DIZ is still to be read (it may describe the archive) or was read and
    /// describes it; false for a file that is no archive or was found to have none.
    bool archiveMayDescribe(const QString& folderPath, const QString& listedName, const QString& shownName);
    /// The folder was listed just now: its names as listed (files) tell which description files it holds, as
    /// of folderStamp, its identity taken before the listing. driveEntry: a medium was entered, so every
    /// other folder's names are looked through again at its next look-up (a folder's identity cannot always
    /// tell one diskette from another).
    void folderListed(const QString& folderPath, const std::optional<FileStamp>& folderStamp, const QStringList& files,
                      bool driveEntry);

    /// Writes text as the line of shownName in the descript.ion of folderPath, in that file's own form and
    /// encoding, leaving every other line as it was: under the folder's lock, the medium checked through
    /// the guard, replaced atomically and durably. An empty text removes the file's line, and the file when
    /// no line is left; a new file is made in the OEM code page when the text fits, else in UTF-8 with a
    /// mark. None when written (or when nothing had to change).
    WriteFailure writeDescriptIon(const QString& folderPath, const QString& shownName, const QString& text,
                                  const SaveGuard& guard);

    /// From beginBatch() to endBatch(), each folder's descript.ion and files.bbs are checked on disk at the
    /// folder's first look-up only, and later look-ups read them as then found (see DescriptionStore::Batch).
    void beginBatch();
    void endBatch();

    /// How many times files (descript.ion, files.bbs, archives) were read from disk.
    int readCount() const { return m_readCount; }

    /// A larger descript.ion or files.bbs is not one to read.
    static constexpr qsizetype maxFileSize = qsizetype(16) << 20;

private:
    // One description file of a folder as last found.
    struct Listed {
        QString name;          // as found in the folder; empty: none
        QByteArray nativePath; // the file's path, as the system takes it
        FileStamp stamp;       // its identity when read
        std::optional<DescriptionList> list;
    };
    struct Folder {
        std::optional<FileStamp> scanned; // the folder's identity when its names were looked through
        Listed descriptIon;
        Listed filesBbs;
        quint64 checkedInBatch = 0;   // the batch that has checked the files, when one has
        bool descriptIonRead = false; // in that batch: whether each file gave a list
        bool filesBbsRead = false;
    };
    struct ArchiveKey {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtimeSec = 0;
        qint64 mtimeNsec = 0;
        bool operator==(const ArchiveKey&) const = default;
    };
    friend size_t qHash(const ArchiveKey& key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.device, key.inode, key.size, key.mtimeSec, key.mtimeNsec);
    }

    const DescriptionList* listIn(const QString& folderPath, Folder& folder, DescriptionList::Kind kind,
                                  std::optional<FileStamp>& folderStamp, bool& folderLooked);
    void scan(const QString& folderPath, Folder& folder, const std::optional<FileStamp>& folderStamp);
    /// Checks both files on disk once for the batch under way.
    void checkForBatch(const QString& folderPath, Folder& folder);
    static void found(const QString& folderPath, Listed& listed, const QString& name);
    std::optional<QString> archiveText(const QString& path, bool open);

    int m_oemCodePage;
    QHash<QString, Folder> m_folders;                     // by native folder path
    QHash<ArchiveKey, std::optional<QString>> m_archives; // FILE_ID.DIZ's first line, by the archive's identity
    int m_readCount = 0;
    quint64 m_batch = 0;     // the batch under way; 0: none
    quint64 m_lastBatch = 0; // the last one begun
};
