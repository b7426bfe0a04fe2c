#include "platform/LocalFileSystem.h"

#include "platform/NativeName.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

enum class Kind { Folders, Files };

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// One readdir pass; the entry type from the directory is trusted where the file system gives it, and
// only links and entries of unknown type cost a stat (following links, so a link counts as what it
// points to and a dangling link as nothing).
bool listEntries(const QString& path, Kind kind, QStringList& names, QString& error)
{
    names.clear();
    error.clear();
    DIR* dir = ::opendir(toNativeName(path).constData());
    if (!dir) {
        error = systemMessage(errno);
        return false;
    }
    const int fd = ::dirfd(dir);
    QStringList found;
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
        bool wanted = false;
        switch (entry->d_type) {
        case DT_DIR:
            wanted = kind == Kind::Folders;
            break;
        case DT_REG:
            wanted = kind == Kind::Files;
            break;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat st {};
            if (::fstatat(fd, entry->d_name, &st, 0) == 0)
                wanted = kind == Kind::Folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
            break;
        }
        default:
            break;
        }
        if (wanted)
            found << fromNativeName(entry->d_name);
    }
    ::closedir(dir);
    LocalFileSystem::sortNames(found);
    names = std::move(found);
    return true;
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
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = compareIgnoringCase(a, b);
        return folded != 0 ? folded < 0 : a < b;
    });
}

bool LocalFileSystem::listFolders(const QString& path, QStringList& names, QString& error)
{
    return listEntries(path, Kind::Folders, names, error);
}

bool LocalFileSystem::listFiles(const QString& path, QStringList& names, QString& error)
{
    return listEntries(path, Kind::Files, names, error);
}

std::optional<std::pair<qint64, QDateTime>> LocalFileSystem::fileFacts(const QString& path)
{
    struct stat st {};
    if (::stat(toNativeName(path).constData(), &st) != 0)
        return std::nullopt;
    const qint64 msecs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return std::make_pair(qint64(st.st_size), QDateTime::fromMSecsSinceEpoch(msecs));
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
