#include "platform/LocalFileSystem.h"

#include "platform/NativeName.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// One readdir pass giving the subfolders, the files or both (a list left null is not wanted). The entry type
// from the directory is trusted where the file system gives it, and only links and entries of unknown type
// cost a stat (following links, so a link counts as what it points to and a dangling link as nothing).
bool listEntries(const QString& path, QStringList* folders, QStringList* files, QString& error,
                 bool* foreignFileNames = nullptr)
{
    if (folders)
        folders->clear();
    if (files)
        files->clear();
    error.clear();
    DIR* dir = ::opendir(toNativeName(path).constData());
    if (!dir) {
        error = systemMessage(errno);
        return false;
    }
    const int fd = ::dirfd(dir);
    QStringList foundFolders, foundFiles;
    bool foreign = false;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                // A medium that goes away in the middle of a listing gives an I/O error here.
                error = systemMessage(errno);
                ::closedir(dir);
                return false;
            }
            break;
        }
        if (entry->d_name[0] == '.')
            continue;
        QStringList* into = nullptr;
        switch (entry->d_type) {
        case DT_DIR:
            into = folders;
            break;
        case DT_REG:
            into = files;
            break;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat st {};
            if (::fstatat(fd, entry->d_name, &st, 0) == 0)
                into = S_ISDIR(st.st_mode) ? folders : S_ISREG(st.st_mode) ? files : nullptr;
            break;
        }
        default:
            break;
        }
        if (into == folders) {
            foundFolders.append(fromNativeName(entry->d_name));
        } else if (into) {
            foundFiles.append(fromNativeName(entry->d_name));
            // Told now, while the name is at hand: later looks at a large sorted list go all over memory.
            if (!foreign && !std::all_of(entry->d_name, entry->d_name + std::strlen(entry->d_name),
                                         [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
                foreign = holdsForeignBytes(foundFiles.last());
        }
    }
    ::closedir(dir);
    if (folders) {
        LocalFileSystem::sortNames(foundFolders);
        *folders = std::move(foundFolders);
    }
    if (files) {
        LocalFileSystem::sortNames(foundFiles);
        *files = std::move(foundFiles);
    }
    if (foreignFileNames)
        *foreignFileNames = foreign;
    return true;
}

// A name's place in the sort, worked out once: its first eight positions as compareIgnoringCase() sees them,
// packed so that comparing the two numbers compares those positions. Most comparisons of a large folder end
// there, without reaching the names.
struct SortKey {
    quint64 head[2] = {0, 0};
    // False when the head could not be packed (a fold beyond 16 bits): such a name is always compared whole.
    bool packed = true;
    qsizetype index = 0;
};

SortKey sortKeyOf(const QString& name, qsizetype index)
{
    SortKey key;
    key.index = index;
    const QChar* text = name.constData();
    const qsizetype size = std::min<qsizetype>(name.size(), 8);
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                c += u'a' - u'A';
        } else if (!surrogate) {
            c = QChar::toCaseFolded(c);
            if (c > 0xFFFF) {
                key.packed = false;
                return key;
            }
        }
        key.head[i / 4] |= quint64(c) << (48 - 16 * (i % 4));
        // Past a surrogate a position is compared as a whole character: the names decide from here.
        if (surrogate)
            break;
    }
    return key;
}

} // namespace

// Same order as QString::compare(..., Qt::CaseInsensitive), with ASCII folded inline: sorting a folder of
// 100,000 names spends most of its time here.
int LocalFileSystem::compareIgnoringCase(const QString& a, const QString& b)
{
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        char16_t ca = pa[i].unicode();
        char16_t cb = pb[i].unicode();
        if (ca == cb)
            continue;
        if (ca < 0x80 && cb < 0x80) {
            if (ca >= u'A' && ca <= u'Z')
                ca += u'a' - u'A';
            if (cb >= u'A' && cb <= u'Z')
                cb += u'a' - u'A';
            if (ca != cb)
                return ca < cb ? -1 : 1;
            continue;
        }
        // Beyond ASCII the folding is Qt's; start at the whole character when this is the second half of one.
        const qsizetype from = (i > 0 && (QChar::isLowSurrogate(ca) || QChar::isLowSurrogate(cb))) ? i - 1 : i;
        return QStringView(a).mid(from).compare(QStringView(b).mid(from), Qt::CaseInsensitive);
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void LocalFileSystem::sortNames(QStringList& names)
{
    std::vector<SortKey> keys;
    keys.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keys.push_back(sortKeyOf(names.at(i), i));
    std::sort(keys.begin(), keys.end(), [&names](const SortKey& a, const SortKey& b) {
        if (a.packed && b.packed && (a.head[0] != b.head[0] || a.head[1] != b.head[1]))
            return a.head[0] != b.head[0] ? a.head[0] < b.head[0] : a.head[1] < b.head[1];
        const QString& x = names.at(a.index);
        const QString& y = names.at(b.index);
        const int folded = compareIgnoringCase(x, y);
        return folded != 0 ? folded < 0 : x < y;
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const SortKey& key : keys)
        sorted.append(std::move(names[key.index]));
    names = std::move(sorted);
}

bool LocalFileSystem::listFolders(const QString& path, QStringList& names, QString& error)
{
    return listEntries(path, &names, nullptr, error);
}

bool LocalFileSystem::listFiles(const QString& path, QStringList& names, QString& error)
{
    return listEntries(path, nullptr, &names, error);
}

bool LocalFileSystem::listFolder(const QString& path, FolderListing& listing, QString& error)
{
    listing.foreignFileNames = true;
    return listEntries(path, &listing.folders, &listing.files, error, &listing.foreignFileNames);
}

FileFacts LocalFileSystem::fileFacts(const QString& path)
{
    struct stat st {};
    if (::stat(toNativeName(path).constData(), &st) != 0) {
        // Gone (or a dangling link) is one answer; a medium that fails to answer is another.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return std::nullopt;
        return FileFacts::unreadable(error);
    }
    const qint64 msecs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    // In the system's zone as read once: a local time made afresh asks the C library, which looks at
    // the zone file again for every file of a label.
    // A system whose zone Qt cannot name gets the C library's local time after all.
    static const QTimeZone systemZone = QTimeZone::systemTimeZone();
    return std::make_pair(qint64(st.st_size), systemZone.isValid() ? QDateTime::fromMSecsSinceEpoch(msecs, systemZone)
                                                                   : QDateTime::fromMSecsSinceEpoch(msecs));
}

std::optional<qint64> LocalFileSystem::freeBytes(const QString& path)
{
    struct statvfs vfs {};
    if (::statvfs(toNativeName(path).constData(), &vfs) != 0)
        return std::nullopt;
    const quint64 unit = vfs.f_frsize != 0 ? quint64(vfs.f_frsize) : quint64(vfs.f_bsize);
    const quint64 blocks = quint64(vfs.f_bavail);
    constexpr quint64 most = quint64(std::numeric_limits<qint64>::max());
    if (unit != 0 && blocks > most / unit)
        return qint64(most);
    return qint64(blocks * unit);
}
