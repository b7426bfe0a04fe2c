#include "descriptions/IniFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The blanks of the INI rules: space, TAB, VT, FF and Ctrl+Z.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a';
}

bool isBlank(QChar c)
{
    return c.unicode() < 0x80 && isBlank(char(c.unicode()));
}

qsizetype skipBlanks(const char* data, qsizetype from, qsizetype to)
{
    while (from < to && isBlank(data[from]))
        ++from;
    return from;
}

qsizetype trimBlanksBack(const char* data, qsizetype from, qsizetype to)
{
    while (to > from && isBlank(data[to - 1]))
        --to;
    return to;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool isUtf8(const char* text, qsizetype size)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c == 0xE0) {
            more = 2;
            low = 0xA0;
        } else if (c == 0xED) {
            more = 2;
            high = 0x9F;
        } else if (c >= 0xE1 && c <= 0xEF) {
            more = 2;
        } else if (c == 0xF0) {
            more = 3;
            low = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            more = 3;
        } else if (c == 0xF4) {
            more = 3;
            high = 0x8F;
        } else {
            return false;
        }
        if (i + more >= size)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (int k = 2; k <= more; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF)
                return false;
        }
        i += more + 1;
    }
    return true;
}

// Windows-1252; the five unassigned bytes map to the C1 controls of the same value, as the platform did.
QString fromWindows1252(const char* text, qsizetype size)
{
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString result(size, Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        out[i] = (c >= 0x80 && c < 0xA0) ? QChar(high[c - 0x80]) : QChar(c);
    }
    return result;
}

QString decoded(const char* text, qsizetype size, bool utf8)
{
    if (!utf8)
        return fromWindows1252(text, size);
    // Only the mark at the very start of the file is skipped (by the caller); fromUtf8 would drop any.
    if (size >= 3 && text[0] == '\xef' && text[1] == '\xbb' && text[2] == '\xbf')
        return QChar(0xFEFF) + QString::fromUtf8(text + 3, size - 3);
    return QString::fromUtf8(text, size);
}

QString unquoted(const QString& value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

bool holdsLineBreakOrNul(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

bool blankAtAnEnd(const QString& text)
{
    return isBlank(text.front()) || isBlank(text.back());
}

IniFile::Stamp stampFrom(const struct stat& st)
{
    IniFile::Stamp stamp;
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

// Makes the rename that replaced a file durable too; file systems that cannot sync a folder are let be.
bool syncFolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    return result == 0 || error == EINVAL || error == ENOTSUP || error == EROFS;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

std::optional<IniFile::Stamp> IniFile::stampOf(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return std::nullopt;
    if (!S_ISLNK(st.st_mode))
        return stampFrom(st);
    Stamp stamp;
    struct stat target {};
    if (::stat(native.constData(), &target) == 0)
        stamp = stampFrom(target);
    stamp.symLink = true;
    return stamp;
}

std::shared_ptr<const IniFile::Index> IniFile::indexOf(QByteArray bytes)
{
    auto index = std::make_shared<Index>();
    index->bytes = std::move(bytes);
    const char* data = index->bytes.constData();
    const qsizetype size = index->bytes.size();
    if (size >= 3 && data[0] == '\xef' && data[1] == '\xbb' && data[2] == '\xbf')
        index->textStart = 3;

    qsizetype current = -1; // entry in sections that collects entries; -1 outside or in a repeated section
    qsizetype pos = index->textStart;
    while (pos < size) {
        Line line;
        line.start = pos;
        line.contentEnd = -1;
        qsizetype i = pos;
        while (i < size && data[i] != '\r' && data[i] != '\n') {
            if (data[i] == '\0' && line.contentEnd < 0)
                line.contentEnd = i;
            ++i;
        }
        line.breakStart = i;
        if (line.contentEnd < 0)
            line.contentEnd = i;
        if (i < size)
            i += (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ? 2 : 1;
        line.end = i;
        if (index->lineBreak.isEmpty() && line.end > line.breakStart)
            index->lineBreak = index->bytes.mid(line.breakStart, line.end - line.breakStart);
        pos = i;

        const int lineNumber = int(index->lines.size());
        index->lines.append(line);
        const qsizetype first = skipBlanks(data, line.start, line.contentEnd);
        if (first == line.contentEnd)
            continue; // blank line
        const bool utf8 = isUtf8(data + line.start, line.contentEnd - line.start);
        if (data[first] == '[') {
            qsizetype close = line.contentEnd - 1;
            while (close > first && data[close] != ']')
                --close;
            if (close > first) {
                const qsizetype nameStart = skipBlanks(data, first + 1, close);
                const qsizetype nameEnd = trimBlanksBack(data, nameStart, close);
                const QString name = decoded(data + nameStart, nameEnd - nameStart, utf8).toCaseFolded();
                if (index->sectionAt.contains(name)) {
                    current = -1;
                } else {
                    current = index->sections.size();
                    index->sectionAt.insert(name, current);
                    Section section;
                    section.header = lineNumber;
                    section.lastEntry = lineNumber;
                    index->sections.append(section);
                }
                continue;
            }
        }
        if (current < 0)
            continue;
        Section& section = index->sections[current];
        section.lastEntry = lineNumber;
        qsizetype keyEnd = first;
        while (keyEnd < line.contentEnd && data[keyEnd] != '=')
            ++keyEnd;
        keyEnd = trimBlanksBack(data, first, keyEnd);
        const QString key = decoded(data + first, keyEnd - first, utf8).toCaseFolded();
        if (!section.keys.contains(key))
            section.keys.insert(key, lineNumber);
    }
    if (index->lineBreak.isEmpty())
        index->lineBreak = QByteArrayLiteral("\r\n");
    return index;
}

QString IniFile::lineText(const Index& index, const Line& line)
{
    const char* data = index.bytes.constData() + line.start;
    const qsizetype size = line.contentEnd - line.start;
    return decoded(data, size, isUtf8(data, size));
}

std::optional<QString> IniFile::valueIn(const Index& index, const QString& section, const QString& key)
{
    const auto at = index.sectionAt.constFind(section.toCaseFolded());
    if (at == index.sectionAt.cend())
        return std::nullopt;
    const Section& found = index.sections.at(*at);
    const auto entry = found.keys.constFind(key.toCaseFolded());
    if (entry == found.keys.cend())
        return std::nullopt;
    const QString text = lineText(index, index.lines.at(*entry));
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return QString();
    qsizetype from = equals + 1;
    qsizetype to = text.size();
    while (from < to && isBlank(text.at(from)))
        ++from;
    while (to > from && isBlank(text.at(to - 1)))
        --to;
    return unquoted(text.mid(from, to - from));
}

std::optional<QString> IniFile::valueIn(const QByteArray& bytes, const QString& section, const QString& key)
{
    return valueIn(*indexOf(bytes), section, key);
}

bool IniFile::canStore(const QString& section, const QString& key, const QString& value)
{
    if (section.isEmpty() || key.isEmpty())
        return false;
    if (holdsLineBreakOrNul(section) || holdsLineBreakOrNul(key) || holdsLineBreakOrNul(value))
        return false;
    if (key.contains(u'=') || blankAtAnEnd(key) || blankAtAnEnd(section))
        return false;
    return !(key.front() == u'[' && key.contains(u']'));
}

std::optional<QByteArray> IniFile::bytesAfterWrite(const Index& index, const QString& section, const QString& key,
                                                   const QString& value)
{
    if (!canStore(section, key, value))
        return std::nullopt;
    const QByteArray& bytes = index.bytes;
    const QByteArray newEntry = key.toUtf8() + '=' + value.toUtf8();

    const auto at = index.sectionAt.constFind(section.toCaseFolded());
    if (at == index.sectionAt.cend()) {
        QByteArray result = bytes;
        if (result.size() > index.textStart && !result.endsWith('\n') && !result.endsWith('\r'))
            result += index.lineBreak;
        result += '[' + section.toUtf8() + ']' + index.lineBreak + newEntry + index.lineBreak;
        return result;
    }

    const Section& found = index.sections.at(*at);
    const auto entry = found.keys.constFind(key.toCaseFolded());
    if (entry != found.keys.cend()) {
        // Keep the line up to its '=' as it is (spelling and spacing of the key), replace what follows.
        const Line& line = index.lines.at(*entry);
        const char* data = bytes.constData();
        QByteArray kept;
        if (isUtf8(data + line.start, line.contentEnd - line.start)) {
            const qsizetype equals = bytes.indexOf('=', line.start);
            kept = (equals >= 0 && equals < line.contentEnd) ? bytes.mid(line.start, equals + 1 - line.start)
                                                             : bytes.mid(line.start, line.contentEnd - line.start) + '=';
        } else {
            // The line is rewritten in UTF-8 as a whole, so it does not mix two encodings.
            const QString text = lineText(index, line);
            const qsizetype equals = text.indexOf(u'=');
            kept = equals >= 0 ? text.left(equals + 1).toUtf8() : text.toUtf8() + '=';
        }
        return bytes.left(line.start) + kept + value.toUtf8() + bytes.mid(line.breakStart);
    }

    const Line& last = index.lines.at(found.lastEntry);
    if (last.end > last.breakStart)
        return bytes.left(last.end) + newEntry + index.lineBreak + bytes.mid(last.end);
    return bytes.left(last.end) + index.lineBreak + newEntry + index.lineBreak + bytes.mid(last.end);
}

std::optional<QByteArray> IniFile::bytesAfterWrite(const QByteArray& bytes, const QString& section,
                                                   const QString& key, const QString& value)
{
    return bytesAfterWrite(*indexOf(bytes), section, key, value);
}

std::shared_ptr<const IniFile::Index> IniFile::current(bool& readFailed)
{
    readFailed = false;
    const std::optional<Stamp> stamp = stampOf(m_path);
    if (!stamp || !stamp->regular) {
        m_index.reset();
        return nullptr;
    }
    if (m_index && *stamp == m_stamp)
        return m_index;
    m_index.reset();

    // Non-blocking, so a pipe put in the file's place cannot hang the program.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        readFailed = true;
        return nullptr;
    }
    struct stat st {};
    QByteArray bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes.reserve(qsizetype(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                bytes.append(buffer, qsizetype(got));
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
        readFailed = true;
        return nullptr;
    }
    // The identity taken before reading: a change made while reading shows at the next check.
    m_stamp = stampFrom(st);
    m_stamp.symLink = stamp->symLink;
    m_index = indexOf(std::move(bytes));
    ++m_readCount;
    return m_index;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key)
{
    bool readFailed = false;
    const std::shared_ptr<const Index> index = current(readFailed);
    if (!index)
        return std::nullopt;
    return valueIn(*index, section, key);
}

bool IniFile::write(const QString& section, const QString& key, const QString& value)
{
    if (m_path.isEmpty() || !canStore(section, key, value))
        return false;
    const std::optional<Stamp> before = stampOf(m_path);
    if (before) {
        // Never through a link, never over a folder or device, never over a file the user made read-only.
        if (before->symLink || !before->regular)
            return false;
        if (::access(QFile::encodeName(m_path).constData(), W_OK) != 0)
            return false;
    }
    bool readFailed = false;
    const std::shared_ptr<const Index> index = current(readFailed);
    if (readFailed || (before && !index))
        return false; // an existing file we cannot read must not be replaced by one holding only this entry
    const std::optional<QByteArray> bytes = index ? bytesAfterWrite(*index, section, key, value)
                                                  : bytesAfterWrite(*indexOf({}), section, key, value);
    if (!bytes)
        return false;
    if (index && *bytes == index->bytes)
        return true;

    QSaveFile file(m_path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Flushed and synced here, checking the result, because commit() lets a failed sync pass.
    if (file.write(*bytes) != bytes->size() || !file.flush() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    m_index.reset();
    const bool synced = syncFolderOf(m_path);
    const std::optional<Stamp> after = stampOf(m_path);
    if (after && after->regular && !after->symLink) {
        m_index = indexOf(*bytes);
        m_stamp = *after;
    }
    return synced;
}
