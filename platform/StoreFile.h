#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The file-system side of a store file: its identity, a bounded read, and an atomic, durable replace.

/// The name of the file that keeps a folder's (or a diskette's) descriptions.
inline constexpr char storeFileName[] = "Lablix.INI";
/// What follows the store file's name in the name of the temporary file a save writes first.
inline constexpr char temporaryFileMarker[] = ".lablix-save-";

/// What identifies one version of a file on disk.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeSec = 0;
    qint64 mtimeNsec = 0;
    qint64 ctimeSec = 0;
    qint64 ctimeNsec = 0;
    bool regular = false;
    bool directory = false;
    bool symLink = false;
    bool operator==(const FileStamp&) const = default;
};

/// Why writing a store file failed.
enum class WriteFailure {
    None,
    Unstorable,     // the key or value cannot be kept in the file (line breaks, '=' in the key, ...)
    CodePage,       // the file's code page cannot hold the text
    ReadOnly,       // the store file is read-only, or belongs to someone it could not be given back to
    WriteProtected, // the medium or folder takes no writes
    Full,           // no room on the medium
    NoDisk,         // the medium is gone
    Unreadable,     // the file there cannot be read, so it must not be replaced
    ReadError,      // reading the medium failed (an input/output error)
    WriteError,     // writing the medium failed (an input/output error)
    Busy,           // another program kept the folder's lock for the whole wait
    NotRegular,     // the store file's name is taken by a folder, a pipe or a device
    OtherMedium,    // another diskette is in the drive than the one entered
    Abandoned,      // the user abandoned the save before it began to write
    NotResponding,  // the drive has not answered for so long that nothing more is asked of it
    Other,
};

/// The identity of the file at a native path, following symbolic links (symLink tells whether the path
/// itself is one); nothing when there is nothing there.
std::optional<FileStamp> fileStampOf(const QByteArray& nativePath);
std::optional<FileStamp> fileStampOf(const QString& path);

enum class ReadResult { Read, Absent, Failed };
/// Reads a regular file of at most limit bytes without blocking on pipes; stamp is its identity as read.
/// Absent when nothing or no regular file is there; Failed when it cannot be read or is larger.
ReadResult readFileBounded(const QByteArray& nativePath, qsizetype limit, QByteArray& bytes, FileStamp& stamp);

/// Whether a name is one of the temporary files a save writes first: the store file's name (any letter
/// case), the marker and six letters or digits.
bool isTemporaryStoreName(const QString& name);
/// Removes temporary files of saves from a folder: those not written in the last minute, or all of them
/// when the caller holds the folder's lock (every save writes its own while holding it).
void removeStoreLeftovers(const QString& folder, bool all);
/// The same for the named entries of the folder only (those a listing of it has just found), without reading
/// the folder again; names that are no temporary files of saves are left alone.
void removeStoreLeftovers(const QString& folder, const QStringList& names, bool all);

/// What a save heeds beyond the file itself; every part may be left out.
struct SaveGuard {
    /// The file system the drive's root was on when the drive was entered (0: not known, not checked), and
    /// that root: under the lock, the folder held open for the save must still be on it, and the root's
    /// path must still lead to it, so that nothing lands in a bare mount point or on another diskette.
    quint64 device = 0;
    QString root;
    /// Asked while waiting for the lock and once more before writing; true stops the save (Abandoned).
    std::function<bool()> abandoned;
    /// Told once when another program holds the lock and the save waits for it.
    std::function<void()> waiting;
    /// Told when the save begins to write; it cannot be abandoned from then on.
    std::function<void()> writing;
    /// How long the save waits for another program's lock before it gives up (Busy).
    int lockWaitMs = 30000;
};

/// The folder a store file is saved in, held open for the whole save: its advisory lock (flock) is taken on
/// it, so saves of several processes into one store come one after the other; the medium is checked on it;
/// and the new file is made, renamed and synced relative to it.
class StoreFolder {
public:
    explicit StoreFolder(const QString& folder);
    ~StoreFolder();
    StoreFolder(const StoreFolder&) = delete;
    StoreFolder& operator=(const StoreFolder&) = delete;

    /// Why the folder could not be opened; None when it is open.
    WriteFailure openFailure() const { return m_openFailure; }
    /// Waits for the lock; None when held (or the file system has no locks), Busy when another kept it for
    /// the whole wait, Abandoned when the guard said so meanwhile.
    WriteFailure lock(const SaveGuard& guard);
    /// Whether this holds the lock.
    bool held() const { return m_held; }
    /// None while the folder's path still names this open folder and the guard's medium is still there;
    /// NoDisk when nothing is mounted on the root any more, OtherMedium when another medium is.
    WriteFailure checkMedium(const SaveGuard& guard) const;
    /// Replaces (or creates) the file name of this folder with bytes: a temporary file, flushed to the
    /// device, renamed over the old one, the folder synced; the old file's mode bits (and, for root, owner)
    /// kept; never through a link, never over anything but a regular file. The old file stays untouched on
    /// failure. The temporary file is named after the store file whatever file it replaces, so that the
    /// listing hides it and leftovers are tidied alike.
    WriteFailure replace(const QByteArray& name, const QByteArray& bytes);
    /// Removes the regular file name of this folder (never a link or anything else) and syncs the folder.
    /// None also when it was not there.
    WriteFailure remove(const QByteArray& name);
    /// Reads the file name of this folder, as readFileBounded() reads a path.
    ReadResult read(const QByteArray& name, qsizetype limit, QByteArray& bytes, FileStamp& stamp) const;
    /// The names of this folder's entries that match name ignoring ASCII case, sorted.
    QList<QByteArray> entriesNamedLike(const QByteArray& name) const;
    /// Removes temporary files of saves from this folder (see removeStoreLeftovers()).
    void removeLeftovers(bool all);

private:
    QByteArray m_path;
    int m_fd = -1;
    bool m_held = false;
    WriteFailure m_openFailure = WriteFailure::None;
};

/// The names of the entries of a folder that match name ignoring ASCII case, sorted; none when it cannot be read.
QStringList entriesNamedLike(const QString& folder, const QString& name);

/// Replaces (or creates) the file with bytes: written to a temporary file in the same folder, flushed to
/// the device, renamed over the old one and the folder synced. Keeps the old file's mode bits. The old
/// file stays untouched on failure.
WriteFailure replaceFileDurably(const QString& path, const QByteArray& bytes);
