#include "platform/ImageFileSystem.h"

#include "platform/LocalFileSystem.h"
#include "platform/NativeName.h"

#include <QFileInfo>
#include <QTimeZone>

#include <tsk/libtsk.h>

#include <cerrno>
#include <cstring>

namespace {

// How deep folders may nest: a FAT path holds at most 260 characters, so a deeper chain is a loop.
constexpr int deepestFolder = 130;

QString readerMessage()
{
    const char* text = tsk_error_get();
    QString message = text ? QString::fromUtf8(text).trimmed() : QString();
    tsk_error_reset();
    return message.isEmpty() ? QStringLiteral("the file system could not be read") : message;
}

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isFat(TSK_FS_TYPE_ENUM type)
{
    return type == TSK_FS_TYPE_FAT12 || type == TSK_FS_TYPE_FAT16 || type == TSK_FS_TYPE_FAT32;
}

// Whether a first sector says it is a FAT boot sector, valid or not: a jump to boot code (other than the one of
// NTFS and exFAT, which begin alike), or a FAT type name where FAT12, FAT16 and FAT32 keep it. A file that says so
// and does not read as FAT is a damaged diskette; one that does not is no FAT diskette at all.
bool claimsFat(const QByteArray& sector)
{
    if (sector.size() < 90)
        return false;
    const auto byte = [&sector](int at) { return quint8(sector.at(at)); };
    const QByteArray oem = sector.mid(3, 8);
    const bool jumps = (byte(0) == 0xEB && byte(2) == 0x90) || byte(0) == 0xE9;
    if (jumps && oem != "NTFS    " && oem != "EXFAT   ")
        return true;
    return sector.mid(54, 3) == "FAT" || sector.mid(82, 3) == "FAT";
}

// The volume label entry, which the reader lists among the files of the root.
bool isVolumeLabel(const TSK_FS_NAME& name)
{
    static constexpr char suffix[] = " (Volume Label Entry)";
    constexpr size_t suffixLength = sizeof suffix - 1;
    // A file of that name would have a long name, and with it a short one besides.
    if (name.shrt_name && name.shrt_name[0] != '\0')
        return false;
    const size_t length = std::strlen(name.name);
    return length >= suffixLength && std::strcmp(name.name + length - suffixLength, suffix) == 0;
}

QDateTime localTime(time_t seconds, quint32 nanoseconds)
{
    // The reader turns the FAT's local date and time into a moment in this system's zone, as a mounted FAT does;
    // kept in the zone as read once, as the local file system gives its times.
    static const QTimeZone systemZone = QTimeZone::systemTimeZone();
    const qint64 msecs = qint64(seconds) * 1000 + nanoseconds / 1000000;
    return systemZone.isValid() ? QDateTime::fromMSecsSinceEpoch(msecs, systemZone)
                                : QDateTime::fromMSecsSinceEpoch(msecs);
}

// The short names of a folder's entries as their bytes stand in it (the letter case its flags ask for applied),
// in the folder's order; empty when the folder cannot be read whole.
QList<QByteArray> shortNamesIn(TSK_FS_INFO* fs, TSK_INUM_T address)
{
    QList<QByteArray> names;
    TSK_FS_FILE* folder = tsk_fs_file_open_meta(fs, nullptr, address);
    if (!folder)
        return names;
    QByteArray bytes(folder->meta ? qsizetype(folder->meta->size) : 0, '\0');
    const ssize_t got =
        bytes.isEmpty() ? 0
                        : tsk_fs_file_read(folder, 0, bytes.data(), size_t(bytes.size()), TSK_FS_FILE_READ_FLAG_NONE);
    tsk_fs_file_close(folder);
    if (got != ssize_t(bytes.size()))
        return names;
    for (qsizetype at = 0; at + 32 <= bytes.size(); at += 32) {
        const auto first = quint8(bytes.at(at));
        const auto attributes = quint8(bytes.at(at + 11));
        if (first == 0x00)
            break;
        // Deleted entries, long-name parts and the volume label are no names of their own.
        if (first == 0xE5 || (attributes & 0x3F) == 0x0F || (attributes & 0x08))
            continue;
        QByteArray base = bytes.mid(at, 8);
        QByteArray extension = bytes.mid(at + 8, 3);
        if (first == 0x05) // a first byte of E5 is kept as 05, E5 meaning deleted
            base[0] = char(0xE5);
        while (base.endsWith(' '))
            base.chop(1);
        while (extension.endsWith(' '))
            extension.chop(1);
        const auto flags = quint8(bytes.at(at + 12));
        if (flags & 0x08)
            base = base.toLower();
        if (flags & 0x10)
            extension = extension.toLower();
        names.append(extension.isEmpty() ? base : base + '.' + extension);
    }
    return names;
}

// Whether the reader's name for a short name stands for these bytes: the same bytes, save that the reader puts a
// '^' for each byte it could not read as UTF-8.
bool readerNameOf(const QByteArray& readerName, const QByteArray& bytes)
{
    if (readerName.size() != bytes.size())
        return false;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (readerName.at(i) != bytes.at(i) && !(readerName.at(i) == '^' && quint8(bytes.at(i)) >= 0x80))
            return false;
    return true;
}

TSK_WALK_RET_ENUM countBlock(const TSK_FS_BLOCK*, void* count)
{
    ++*static_cast<qint64*>(count);
    return TSK_WALK_CONT;
}

} // namespace

struct ImageFileSystem::Handles {
    TSK_IMG_INFO* image = nullptr;
    TSK_FS_INFO* fs = nullptr;
    std::optional<qint64> free; // worked out at the first asking
    ~Handles()
    {
        if (fs)
            tsk_fs_close(fs);
        if (image)
            tsk_img_close(image);
    }
};

std::unique_ptr<ImageFileSystem> ImageFileSystem::open(const QString& imagePath, const QString& root,
                                                       ImageProblem& problem, QString& reason)
{
    problem = ImageProblem::None;
    reason.clear();
    const QFileInfo info(imagePath);
    if (!info.exists() || !info.isFile()) {
        problem = ImageProblem::Unreadable;
        reason = info.exists() ? QStringLiteral("not a regular file") : systemMessage(ENOENT);
        return nullptr;
    }
    if (info.size() == 0) {
        problem = ImageProblem::Empty;
        reason = QStringLiteral("empty file");
        return nullptr;
    }
    auto handles = std::make_unique<Handles>();
    tsk_error_reset();
    handles->image = tsk_img_open_utf8_sing(toNativeName(imagePath).constData(), TSK_IMG_TYPE_RAW, 0);
    if (!handles->image) {
        problem = ImageProblem::Unreadable;
        reason = readerMessage();
        return nullptr;
    }
    handles->fs = tsk_fs_open_img(handles->image, 0, TSK_FS_TYPE_FAT_DETECT);
    if (!handles->fs || !isFat(handles->fs->ftype)) {
        const QString message = handles->fs ? QStringLiteral("not FAT12, FAT16 or FAT32") : readerMessage();
        QByteArray sector(512, '\0');
        const ssize_t got = tsk_img_read(handles->image, 0, sector.data(), size_t(sector.size()));
        sector.truncate(got > 0 ? qsizetype(got) : 0);
        problem = claimsFat(sector) ? ImageProblem::Damaged : ImageProblem::NotFat;
        reason = problem == ImageProblem::Damaged ? QStringLiteral("the boot sector is not valid (%1)").arg(message)
                                                  : QStringLiteral("no FAT boot sector");
        return nullptr;
    }
    std::unique_ptr<ImageFileSystem> fs(new ImageFileSystem(std::move(handles), root));
    // The root is read now: an image whose root folder cannot be read is damaged, not a diskette without files.
    QString error;
    if (!fs->folderAt(fs->m_root, error)) {
        problem = ImageProblem::Damaged;
        reason = error;
        return nullptr;
    }
    return fs;
}

ImageFileSystem::ImageFileSystem(std::unique_ptr<Handles> handles, QString root)
    : m_handles(std::move(handles)), m_root(std::move(root))
{
    while (m_root.size() > 1 && m_root.endsWith(u'/'))
        m_root.chop(1);
    Folder& top = m_folders[QString()];
    top.address = m_handles->fs->root_inum;
    // What reads past the end of an image cut short find is said as that, not as the reader's failure to read.
    const TSK_FS_INFO* fs = m_handles->fs;
    if (fs->last_block_act < fs->last_block)
        m_cutShort = QStringLiteral("the image ends after %1 of the %2 sectors of its file system")
                         .arg(fs->last_block_act + 1)
                         .arg(fs->last_block + 1);
}

ImageFileSystem::~ImageFileSystem() = default;

bool ImageFileSystem::partsOf(const QString& path, QStringList& parts) const
{
    parts.clear();
    QStringView below;
    if (m_root == u"/") {
        if (!path.startsWith(u'/'))
            return false;
        below = QStringView(path).mid(1);
    } else {
        if (!path.startsWith(m_root) || (path.size() > m_root.size() && path.at(m_root.size()) != u'/'))
            return false;
        below = QStringView(path).mid(m_root.size());
    }
    for (const QStringView part : below.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (parts.isEmpty())
                return false;
            parts.removeLast();
            continue;
        }
        parts.append(part.toString());
    }
    return true;
}

const ImageFileSystem::Entry* ImageFileSystem::entryIn(const Folder& folder, const QString& name) const
{
    const auto exact = folder.byName.constFind(name);
    if (exact != folder.byName.cend())
        return &folder.entries.at(*exact);
    // FAT names match ignoring case, as a mounted FAT finds them.
    for (const Entry& entry : folder.entries)
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

ImageFileSystem::Folder* ImageFileSystem::folderAt(const QString& path, QString& error, int* errorNumber)
{
    const auto failed = [&](int number, const QString& text) -> Folder* {
        if (errorNumber)
            *errorNumber = number;
        error = text;
        return nullptr;
    };
    QStringList parts;
    if (!partsOf(path, parts))
        return failed(ENOENT, systemMessage(ENOENT));
    const QString looped = QStringLiteral("a folder holds itself");
    if (parts.size() > deepestFolder)
        return failed(ELOOP, looped);
    Folder* folder = &m_folders[QString()];
    QString key;
    QList<quint64> above{folder->address}; // a damaged folder may point back up at one that holds it
    for (qsizetype i = 0;; ++i) {
        if (!folder->read && !readFolder(*folder))
            return failed(EIO, folder->error);
        if (!folder->error.isEmpty())
            return failed(EIO, folder->error);
        if (i == parts.size())
            return folder;
        const Entry* entry = entryIn(*folder, parts.at(i));
        if (!entry)
            return failed(ENOENT, systemMessage(ENOENT));
        if (!entry->folder)
            return failed(ENOTDIR, systemMessage(ENOTDIR));
        key = key.isEmpty() ? parts.at(i) : key + u'/' + parts.at(i);
        const quint64 address = entry->address;
        if (above.contains(address))
            return failed(ELOOP, looped);
        above.append(address);
        // A reference into the hash stays valid until the next insertion, which is this one.
        Folder& next = m_folders[key];
        next.address = address;
        folder = &next;
    }
}

bool ImageFileSystem::readFolder(Folder& folder)
{
    folder.read = true;
    folder.entries.clear();
    folder.byName.clear();
    tsk_error_reset();
    TSK_FS_DIR* dir = tsk_fs_dir_open_meta(m_handles->fs, folder.address);
    if (!dir) {
        const QString message = readerMessage();
        folder.error = m_cutShort.isEmpty() ? QStringLiteral("a folder cannot be read (%1)").arg(message)
                                            : QStringLiteral("a folder cannot be read: %1").arg(m_cutShort);
        return false;
    }
    const size_t count = tsk_fs_dir_getsize(dir);
    folder.entries.reserve(qsizetype(count));
    QList<qsizetype> unreadNames; // entries of short names beyond ASCII that the reader could not read
    for (size_t i = 0; i < count; ++i) {
        TSK_FS_FILE* file = tsk_fs_dir_get(dir, i);
        if (!file)
            continue;
        const TSK_FS_NAME* name = file->name;
        const bool listed = name && name->name && name->name[0] != '\0' && name->name[0] != '.' &&
                            (name->flags & TSK_FS_NAME_FLAG_ALLOC) && file->meta &&
                            (name->type == TSK_FS_NAME_TYPE_DIR || name->type == TSK_FS_NAME_TYPE_REG) &&
                            !isVolumeLabel(*name);
        if (listed) {
            Entry entry;
            entry.name = fromNativeName(QByteArrayView(name->name, qsizetype(std::strlen(name->name))));
            entry.folder = name->type == TSK_FS_NAME_TYPE_DIR;
            entry.size = entry.folder ? 0 : qint64(file->meta->size);
            entry.modified = localTime(file->meta->mtime, file->meta->mtime_nano);
            entry.address = name->meta_addr;
            if ((!name->shrt_name || name->shrt_name[0] == '\0') && std::strchr(name->name, '^'))
                unreadNames.append(folder.entries.size());
            folder.entries.append(std::move(entry));
        }
        tsk_fs_file_close(file);
    }
    tsk_fs_dir_close(dir);
    // A mounted FAT lists a short name by its bytes, which the program shows in the diskette code page; the
    // reader gives '^' for those beyond ASCII, so such names are taken from the folder's entries, in its order.
    if (!unreadNames.isEmpty()) {
        QList<QByteArray> shortNames = shortNamesIn(m_handles->fs, folder.address);
        for (const qsizetype index : std::as_const(unreadNames)) {
            Entry& entry = folder.entries[index];
            const QByteArray readerName = toNativeName(entry.name);
            for (qsizetype i = 0; i < shortNames.size(); ++i) {
                if (readerNameOf(readerName, shortNames.at(i))) {
                    entry.name = fromNativeName(shortNames.takeAt(i));
                    break;
                }
            }
        }
    }
    for (qsizetype i = 0; i < folder.entries.size(); ++i)
        folder.byName.insert(folder.entries.at(i).name, i);
    return true;
}

bool ImageFileSystem::listFolders(const QString& path, QStringList& names, QString& error)
{
    FolderListing listing;
    const bool listed = listFolder(path, listing, error);
    names = listing.folders;
    return listed;
}

bool ImageFileSystem::listFiles(const QString& path, QStringList& names, QString& error)
{
    FolderListing listing;
    const bool listed = listFolder(path, listing, error);
    names = listing.files;
    return listed;
}

bool ImageFileSystem::listFolder(const QString& path, FolderListing& listing, QString& error)
{
    listing.folders.clear();
    listing.files.clear();
    listing.foreignFileNames = false;
    error.clear();
    const Folder* folder = folderAt(path, error);
    if (!folder)
        return false;
    for (const Entry& entry : folder->entries) {
        if (entry.folder) {
            listing.folders.append(entry.name);
        } else {
            listing.files.append(entry.name);
            listing.foreignFileNames = listing.foreignFileNames || holdsForeignBytes(entry.name);
        }
    }
    LocalFileSystem::sortNames(listing.folders);
    LocalFileSystem::sortNames(listing.files);
    return true;
}

FileFacts ImageFileSystem::fileFacts(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    QString error;
    int number = 0;
    const Folder* folder = folderAt(slash == 0 ? QStringLiteral("/") : path.left(slash), error, &number);
    if (!folder)
        return number == ENOENT || number == ENOTDIR ? FileFacts() : FileFacts::unreadable(number);
    const QString name = path.mid(slash + 1);
    if (name.isEmpty())
        return std::nullopt;
    const Entry* entry = entryIn(*folder, name);
    if (!entry)
        return std::nullopt;
    return std::make_pair(entry->size, entry->modified);
}

std::optional<qint64> ImageFileSystem::freeBytes(const QString&)
{
    if (!m_handles->free) {
        qint64 blocks = 0;
        TSK_FS_INFO* fs = m_handles->fs;
        tsk_error_reset();
        if (tsk_fs_block_walk(
                fs, fs->first_block, fs->last_block_act,
                TSK_FS_BLOCK_WALK_FLAG_ENUM(TSK_FS_BLOCK_WALK_FLAG_UNALLOC | TSK_FS_BLOCK_WALK_FLAG_AONLY), countBlock,
                &blocks) != 0) {
            tsk_error_reset();
            return std::nullopt;
        }
        m_handles->free = blocks * qint64(fs->block_size);
    }
    return m_handles->free;
}

bool ImageFileSystem::readFile(const QString& path, qsizetype limit, QByteArray& bytes, QString& error)
{
    bytes.clear();
    const qsizetype slash = path.lastIndexOf(u'/');
    const Folder* folder = slash < 0 ? nullptr : folderAt(slash == 0 ? QStringLiteral("/") : path.left(slash), error);
    if (!folder)
        return false;
    const Entry* entry = entryIn(*folder, path.mid(slash + 1));
    if (!entry || entry->folder) {
        error = systemMessage(entry ? EISDIR : ENOENT);
        return false;
    }
    if (entry->size > limit) {
        error = systemMessage(EFBIG);
        return false;
    }
    tsk_error_reset();
    TSK_FS_FILE* file = tsk_fs_file_open_meta(m_handles->fs, nullptr, entry->address);
    if (!file) {
        error = readerMessage();
        return false;
    }
    bytes.resize(qsizetype(entry->size));
    const ssize_t got = entry->size == 0
                            ? 0
                            : tsk_fs_file_read(file, 0, bytes.data(), size_t(bytes.size()), TSK_FS_FILE_READ_FLAG_NONE);
    tsk_fs_file_close(file);
    if (got != ssize_t(bytes.size())) {
        error = got < 0 ? readerMessage() : QStringLiteral("the file ends early");
        bytes.clear();
        return false;
    }
    return true;
}

QString ImageFileSystem::fatType() const
{
    switch (m_handles->fs->ftype) {
    case TSK_FS_TYPE_FAT12:
        return QStringLiteral("FAT12");
    case TSK_FS_TYPE_FAT16:
        return QStringLiteral("FAT16");
    default:
        return QStringLiteral("FAT32");
    }
}
