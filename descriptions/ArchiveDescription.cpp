#include "descriptions/ArchiveDescription.h"

#include "descriptions/CodePage.h"
#include "platform/NativeName.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

// A FILE_ID.DIZ holds up to 10 lines of 45 characters; its first line with text is all that is read,
// and never more than this.
constexpr qsizetype dizReadLimit = 4096;
// Headers looked at before giving up.
constexpr int entryLimit = 10000;
// Where passing over a member means unpacking it (a compressed stream, a solid archive), no more than this
// is passed over before the FILE_ID.DIZ: a small archive can unpack to gigabytes.
constexpr la_int64_t unpackLimit = 64 * 1024 * 1024;

bool startsWith(QByteArrayView head, qsizetype at, QByteArrayView magic)
{
    return head.size() >= at + magic.size() && head.sliced(at, magic.size()) == magic;
}

// Whether the archive's format passes over a member by seeking rather than by unpacking it.
bool skipsBySeeking(archive* reader)
{
    if (archive_filter_count(reader) > 1)
        return false; // a compressed stream
    switch (archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
    case ARCHIVE_FORMAT_LHA:
    case ARCHIVE_FORMAT_TAR:
    case ARCHIVE_FORMAT_CPIO:
    case ARCHIVE_FORMAT_AR:
    case ARCHIVE_FORMAT_ISO9660:
        return true;
    default:
        return false;
    }
}

// Whether a member's path is FILE_ID.DIZ at the archive's top level.
bool isTopLevelDiz(const char* path)
{
    if (!path)
        return false;
    while (std::strncmp(path, "./", 2) == 0)
        path += 2;
    return strcasecmp(path, "FILE_ID.DIZ") == 0;
}

// The first line with text: read in the OEM code page (UTF-8 after a mark), control characters as blanks,
// trimmed; it ends at a line end or the DOS end-of-file mark.
std::optional<QString> firstLine(const QByteArray& bytes, int oemCodePage)
{
    const bool utf8 = bytes.startsWith("\xEF\xBB\xBF");
    qsizetype at = utf8 ? 3 : 0;
    while (at < bytes.size() && bytes.at(at) != '\x1A') {
        qsizetype end = at;
        while (end < bytes.size() && bytes.at(end) != '\r' && bytes.at(end) != '\n' && bytes.at(end) != '\x1A')
            ++end;
        QString line = CodePage(utf8 ? 65001 : oemCodePage).decode(bytes.constData() + at, end - at);
        for (QChar& c : line) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = u' ';
        }
        line = line.trimmed();
        if (!line.isEmpty())
            return line;
        at = end;
        while (at < bytes.size() && (bytes.at(at) == '\r' || bytes.at(at) == '\n'))
            ++at;
    }
    return std::nullopt;
}

struct ArchiveFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

struct FileClose {
    void operator()(const int* fd) const
    {
        ::close(*fd);
        delete fd;
    }
};

} // namespace

bool mayBeArchive(const QString& name)
{
    static const char* const extensions[] = {
        "zip",  "lzh", "lha", "7z",  "rar", "cab", "tar", "tgz", "tbz",  "tbz2", "txz",
        "tzst", "taz", "gz",  "bz2", "xz",  "zst", "lz",  "z",   "cpio", "xar",
    };
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QStringView extension = QStringView(name).sliced(dot + 1);
    for (const char* known : extensions) {
        if (extension.compare(QLatin1StringView(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool looksLikeArchive(QByteArrayView head)
{
    static const QByteArrayView magics[] = {
        "PK\x03\x04",                      // ZIP
        "PK\x05\x06",                      // ZIP, empty
        "PK\x07\x08",                      // ZIP, spanned
        "7z\xBC\xAF\x27\x1C",              // 7z
        "Rar!\x1A\x07",                    // RAR 4 and 5
        QByteArrayView("MSCF\0\0\0\0", 8), // CAB
        "\x1F\x8B",                        // gzip
        "\x1F\x9D",                        // compress
        "BZh",                             // bzip2
        QByteArrayView("\xFD"
                       "7zXZ\0",
                       6),  // xz
        "\x28\xB5\x2F\xFD", // zstd
        "LZIP",             // lzip
        "\x04\x22\x4D\x18", // lz4
        "070707",
        "070701",
        "070702", // cpio
        "\xC7\x71",
        "\x71\xC7",  // cpio, binary
        "!<arch>\n", // ar
        "xar!",      // xar
    };
    for (const QByteArrayView magic : magics) {
        if (startsWith(head, 0, magic))
            return true;
    }
    // LHA: "-lh5-" and the like after the header's size and checksum.
    if (head.size() >= 7 && head.at(2) == '-' && head.at(3) == 'l' && (head.at(4) == 'h' || head.at(4) == 'z') &&
        head.at(6) == '-')
        return true;
    return startsWith(head, 257, "ustar"); // tar
}

std::optional<QString> archiveDescription(const QString& path, int oemCodePage)
{
    const QByteArray native = toNativeName(path);
    const int opened = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (opened < 0)
        return std::nullopt;
    const std::unique_ptr<int, FileClose> fd(new int(opened));
    struct stat facts {};
    if (::fstat(opened, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size > archiveDescriptionSizeLimit)
        return std::nullopt;
    char head[archiveHeadSize];
    const ssize_t headSize = ::pread(opened, head, sizeof head, 0);
    if (headSize <= 0 || !looksLikeArchive(QByteArrayView(head, headSize)))
        return std::nullopt;

    const std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    archive* a = reader.get();
    // Filters built into the library only: none that would start another program. No raw or empty format
    // (any file would read as one), and no mtree, whose members name files elsewhere on the machine.
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    archive_read_support_filter_lzma(a);
    archive_read_support_filter_lzip(a);
    archive_read_support_filter_zstd(a);
    archive_read_support_filter_lz4(a);
    archive_read_support_filter_compress(a);
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_cab(a);
    archive_read_support_format_lha(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_cpio(a);
    archive_read_support_format_ar(a);
    archive_read_support_format_iso9660(a);
    archive_read_support_format_xar(a);
    if (archive_read_open_fd(a, opened, 16384) != ARCHIVE_OK)
        return std::nullopt;

    la_int64_t passedOver = 0;
    archive_entry* entry = nullptr;
    for (int count = 0; count < entryLimit; ++count) {
        const int status = archive_read_next_header(a, &entry);
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return std::nullopt;
        if (archive_entry_filetype(entry) == AE_IFREG && isTopLevelDiz(archive_entry_pathname(entry))) {
            QByteArray bytes;
            char buffer[1024];
            while (bytes.size() < dizReadLimit) {
                const la_ssize_t got = archive_read_data(a, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                bytes.append(buffer, qsizetype(got));
                if (const std::optional<QString> line = firstLine(bytes, oemCodePage);
                    line && (bytes.contains('\n') || bytes.contains('\r') || bytes.contains('\x1A')))
                    return line;
            }
            return firstLine(bytes.left(dizReadLimit), oemCodePage);
        }
        if (!skipsBySeeking(a)) {
            passedOver += archive_entry_size(entry);
            if (passedOver > unpackLimit)
                return std::nullopt;
        }
    }
    return std::nullopt;
}
