#include "platform/StoreFile.h"

#include "platform/NativeName.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileStamp stampFrom(const struct stat& st)
{
    FileStamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtimeSec = st.st_mtim.tv_sec;
    stamp.mtimeNsec = st.st_mtim.tv_nsec;
    stamp.ctimeSec = st.st_ctim.tv_sec;
    stamp.ctimeNsec = st.st_ctim.tv_nsec;
    stamp.regular = S_ISREG(st.st_mode);
    stamp.directory = S_ISDIR(st.st_mode);
    return stamp;
}

// What an error of the file system means for a save, the same at every step.
WriteFailure failureOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return WriteFailure::Full;
    case EROFS:
        return WriteFailure::WriteProtected;
    case EIO:
        return WriteFailure::WriteError;
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
    case ENOTCONN:
    case ESTALE:
    case ENOMEDIUM:
        return WriteFailure::NoDisk;
    default:
        return WriteFailure::Other;
    }
}

// A new file refused in the folder: refused by the folder's own protection (its mode, or an immutable
// folder) the medium takes no writes there; otherwise the file system failed, as some give their input/output
// errors as "not permitted".
WriteFailure creationFailureOf(int error, int folderFd)
{
    if (error == EACCES || error == EPERM)
        return ::faccessat(folderFd, ".", W_OK, 0) != 0 ? WriteFailure::WriteProtected : WriteFailure::WriteError;
    return failureOf(error);
}

// Writing, flushing or renaming a file the save itself made: a refusal now is no question of permission.
WriteFailure writeFailureOf(int error)
{
    if (error == EACCES || error == EPERM)
        return WriteFailure::WriteError;
    return failureOf(error);
}

// File systems without modes or owners (FAT through FUSE) refuse to set them; there is nothing to keep.
bool keepsNoModes(int error)
{
    return error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

QByteArray randomPart()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray part(6, Qt::Uninitialized);
    for (char& c : part)
        c = letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))];
    return part;
}

bool writeAll(int fd, const QByteArray& bytes, int& error)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            error = wrote < 0 ? errno : ENOSPC;
            return false;
        }
        done += wrote;
    }
    return true;
}

} // namespace

std::optional<FileStamp> fileStampOf(const QByteArray& native)
{
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return std::nullopt;
    if (!S_ISLNK(st.st_mode))
        return stampFrom(st);
    FileStamp stamp;
    struct stat target {};
    if (::stat(native.constData(), &target) == 0)
        stamp = stampFrom(target);
    stamp.symLink = true;
    return stamp;
}

std::optional<FileStamp> fileStampOf(const QString& path)
{
    return fileStampOf(toNativeName(path));
}

namespace {

// Reads name relative to the folder folderFd (AT_FDCWD: name is a path), as readFileBounded() promises.
ReadResult readBoundedAt(int folderFd, const QByteArray& native, qsizetype limit, QByteArray& bytes, FileStamp& stamp)
{
    bytes.clear();
    // Non-blocking, so a pipe put in the file's place cannot hang the program.
    const int fd = ::openat(folderFd, native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Absent : ReadResult::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::Absent;
    }
    bool ok = st.st_size <= limit;
    if (ok) {
        try {
            bytes.reserve(qsizetype(st.st_size));
        } catch (const std::bad_alloc&) {
            // More than the memory there is: a file that cannot be read, and the descriptor is not lost.
            ok = false;
        }
    }
    if (ok) {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0 && bytes.size() + got > limit) {
                ok = false;
                break;
            } else if (got > 0) {
                try {
                    bytes.append(buffer, qsizetype(got));
                } catch (const std::bad_alloc&) {
                    // The file grew while it was read, beyond the memory there is.
                    ok = false;
                    break;
                }
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                ok = false;
                break;
            }
        }
    }
    ::close(fd);
    if (!ok) {
        bytes.clear();
        bytes.squeeze();
        return ReadResult::Failed;
    }
    // The identity taken before reading: a change made while reading shows at the next check.
    stamp = stampFrom(st);
    return ReadResult::Read;
}

} // namespace

ReadResult readFileBounded(const QByteArray& native, qsizetype limit, QByteArray& bytes, FileStamp& stamp)
{
    return readBoundedAt(AT_FDCWD, native, limit, bytes, stamp);
}

bool isTemporaryStoreName(const QString& name)
{
    static const QString store = QLatin1String(storeFileName) + QLatin1String(temporaryFileMarker);
    if (name.size() != store.size() + 6 || !name.startsWith(store, Qt::CaseInsensitive))
        return false;
    for (qsizetype i = store.size(); i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

namespace {

// Removes the entry when it is a regular file (never through a link) that no save can be writing any more.
void removeIfLeftover(int folderFd, const char* name, qint64 now, bool all)
{
    struct stat st {};
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return;
    // Some file systems give times off by a month: a time far ahead counts as old too.
    const qint64 age = now - qint64(st.st_mtim.tv_sec);
    if (all || age > 60 || age < -60)
        ::unlinkat(folderFd, name, 0);
}

} // namespace

void removeStoreLeftovers(const QString& folder, bool all)
{
    const QByteArray native = toNativeName(folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const int fd = ::dirfd(dir);
    // A temporary name has a fixed number of characters, each one to three bytes long: most names of a large
    // folder are told apart by their length alone, without being converted.
    const size_t units = std::strlen(storeFileName) + std::strlen(temporaryFileMarker) + 6;
    while (const dirent* entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (length < units || length > 3 * units || !isTemporaryStoreName(fromNativeName(entry->d_name)))
            continue;
        removeIfLeftover(fd, entry->d_name, now, all);
    }
    ::closedir(dir);
}

void removeStoreLeftovers(const QString& folder, const QStringList& names, bool all)
{
    if (std::none_of(names.cbegin(), names.cend(), isTemporaryStoreName))
        return;
    const int fd = ::open(toNativeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString& name : names) {
        if (isTemporaryStoreName(name))
            removeIfLeftover(fd, toNativeName(name).constData(), now, all);
    }
    ::close(fd);
}

StoreFolder::StoreFolder(const QString& folder) : m_path(toNativeName(folder))
{
    m_fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        m_openFailure = errno == EIO ? WriteFailure::ReadError : failureOf(errno);
}

StoreFolder::~StoreFolder()
{
    // Closing the folder releases the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

WriteFailure StoreFolder::lock(const SaveGuard& guard)
{
    if (m_fd < 0)
        return m_openFailure;
    // Short steps: a waiter that sleeps long loses the lock, time after time, to ones that ask sooner.
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_held = true;
            return WriteFailure::None;
        }
        if (errno == EINTR)
            continue;
        // A file system without locks lets the save go on without one.
        if (errno != EWOULDBLOCK)
            return WriteFailure::None;
        if (waited.hasExpired(guard.lockWaitMs))
            return WriteFailure::Busy;
        if (guard.abandoned && guard.abandoned())
            return WriteFailure::Abandoned;
        if (!told && guard.waiting) {
            guard.waiting();
            told = true;
        }
        QThread::msleep(1);
    }
}

namespace {

// After the root's path no longer leads to the medium entered: a bare mount point (the root's file system is
// its parent's) means no disk; any other file system there is another medium.
WriteFailure goneOrSwapped(const QByteArray& root)
{
    struct stat here {};
    struct stat parent {};
    if (::stat(root.constData(), &here) != 0)
        return WriteFailure::NoDisk;
    const QByteArray up = root + "/..";
    if (::stat(up.constData(), &parent) != 0 || here.st_dev == parent.st_dev)
        return WriteFailure::NoDisk;
    return WriteFailure::OtherMedium;
}

} // namespace

WriteFailure StoreFolder::checkMedium(const SaveGuard& guard) const
{
    if (m_fd < 0)
        return m_openFailure;
    struct stat handle {};
    if (::fstat(m_fd, &handle) != 0)
        return WriteFailure::NoDisk;
    const QByteArray root = guard.root.isEmpty() ? QByteArray() : toNativeName(guard.root);
    if (guard.device != 0 && handle.st_dev != guard.device)
        return goneOrSwapped(root.isEmpty() ? m_path : root);
    // The path must still name the folder held open: a medium taken out (even lazily unmounted) leaves
    // the path on whatever lies beneath.
    struct stat now {};
    if (::stat(m_path.constData(), &now) != 0 || now.st_dev != handle.st_dev || now.st_ino != handle.st_ino)
        return goneOrSwapped(root.isEmpty() ? m_path : root);
    // The root was just looked at when it is the folder itself (a diskette's store lies in its root).
    if (guard.device != 0 && !root.isEmpty() && root != m_path) {
        struct stat rootNow {};
        if (::stat(root.constData(), &rootNow) != 0 || rootNow.st_dev != guard.device)
            return goneOrSwapped(root);
    }
    return WriteFailure::None;
}

void StoreFolder::removeLeftovers(bool all)
{
    if (m_fd >= 0)
        removeStoreLeftovers(fromNativeName(m_path), all);
}

QStringList entriesNamedLike(const QString& folder, const QString& name)
{
    QStringList names;
    DIR* dir = ::opendir(toNativeName(folder).constData());
    if (!dir)
        return names;
    const QByteArray wanted = toNativeName(name);
    while (const dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, wanted.constData()) == 0)
            names.append(fromNativeName(entry->d_name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

WriteFailure StoreFolder::replace(const QByteArray& name, const QByteArray& bytes)
{
    if (m_fd < 0)
        return m_openFailure;
    struct stat old {};
    const bool exists = ::fstatat(m_fd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return errno == EIO ? WriteFailure::ReadError : failureOf(errno);
    if (exists) {
        // Never through a link, never over a folder or device.
        if (!S_ISREG(old.st_mode))
            return WriteFailure::NotRegular;
        // A file without any write bit was made read-only on purpose, even when the user could write it
        // (as root); one that is not the user's own could not be given back to its owner.
        const uid_t user = ::geteuid();
        const bool writable = ::faccessat(m_fd, name.constData(), W_OK, 0) == 0;
        // The whole medium may refuse writes: that is the diskette's protection, not the file's.
        if (!writable && errno == EROFS)
            return WriteFailure::WriteProtected;
        if ((old.st_mode & 0222) == 0 || !writable || (user != 0 && old.st_uid != user))
            return WriteFailure::ReadOnly;
    }

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        temporary = (::strcasecmp(name.constData(), storeFileName) == 0 ? name : QByteArray(storeFileName)) +
                    QByteArray(temporaryFileMarker) + randomPart();
        fd = ::openat(m_fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return creationFailureOf(errno, m_fd);
    }
    if (fd < 0)
        return WriteFailure::Other;

    int error = 0;
    bool ok = true;
    if (exists) {
        if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0 && !keepsNoModes(errno)) {
            error = errno;
            ok = false;
        } else if (::geteuid() != 0 && old.st_gid != ::getegid()) {
            // The group goes back when the user is in it; otherwise the file keeps the user's group.
            (void)!::fchown(fd, uid_t(-1), old.st_gid);
        }
        if (ok && ::fchmod(fd, old.st_mode & 07777) != 0 && !keepsNoModes(errno)) {
            error = errno;
            ok = false;
        }
    }
    ok = ok && writeAll(fd, bytes, error);
    if (ok && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && ::renameat(m_fd, temporary.constData(), m_fd, name.constData()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlinkat(m_fd, temporary.constData(), 0);
        return writeFailureOf(error);
    }
    // Makes the rename durable too. The rename reached the medium: the save is done, whatever the folder's
    // sync says after it (some file systems cannot sync a folder at all).
    (void)::fsync(m_fd);
    return WriteFailure::None;
}

WriteFailure StoreFolder::remove(const QByteArray& name)
{
    if (m_fd < 0)
        return m_openFailure;
    struct stat old {};
    if (::fstatat(m_fd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? WriteFailure::None : errno == EIO ? WriteFailure::ReadError : failureOf(errno);
    if (!S_ISREG(old.st_mode))
        return WriteFailure::NotRegular;
    if ((old.st_mode & 0222) == 0)
        return WriteFailure::ReadOnly;
    if (::unlinkat(m_fd, name.constData(), 0) != 0)
        return errno == EACCES || errno == EPERM ? creationFailureOf(errno, m_fd) : writeFailureOf(errno);
    (void)::fsync(m_fd);
    return WriteFailure::None;
}

ReadResult StoreFolder::read(const QByteArray& name, qsizetype limit, QByteArray& bytes, FileStamp& stamp) const
{
    if (m_fd < 0) {
        bytes.clear();
        return ReadResult::Failed;
    }
    return readBoundedAt(m_fd, name, limit, bytes, stamp);
}

QList<QByteArray> StoreFolder::entriesNamedLike(const QByteArray& name) const
{
    QList<QByteArray> names;
    if (m_fd < 0)
        return names;
    // A folder stream of its own: the handle held for the save keeps its place and its lock.
    const int fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, name.constData()) == 0)
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

WriteFailure replaceFileDurably(const QString& path, const QByteArray& bytes)
{
    const QByteArray native = toNativeName(path);
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    StoreFolder store(fromNativeName(folder));
    return store.replace(native.mid(slash + 1), bytes);
}
