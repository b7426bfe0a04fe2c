#include "descriptions/IniFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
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
        // Most lines are ASCII: step over eight such bytes at a time.
        if (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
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

bool isAscii(const char* text, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

// The form in which names are compared: case-folded, the ASCII case without a detour.
QString folded(const char* text, qsizetype size, bool utf8)
{
    if (!isAscii(text, size))
        return decoded(text, size, utf8).toCaseFolded();
    QString result(size, Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        out[i] = QLatin1Char(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c);
    }
    return result;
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

IniFile::IniFile(QString path) : m_path(std::move(path)), m_nativePath(QFile::encodeName(m_path)) {}

std::optional<IniFile::Stamp> IniFile::stampOf(const QString& path)
{
    return stampOfNative(QFile::encodeName(path));
}

std::optional<IniFile::Stamp> IniFile::stampOfNative(const QByteArray& native)
{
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

IniFile::Index IniFile::indexOf(QByteArray bytes)
{
    Index index;
    index.bytes = std::move(bytes);
    const char* data = index.bytes.constData();
    const qsizetype size = index.bytes.size();
    if (size >= 3 && data[0] == '\xef' && data[1] == '\xbb' && data[2] == '\xbf')
        index.textStart = 3;

    qsizetype current = -1; // entry in sections that collects entries; -1 outside or in a repeated section
    // One entry per line: count them first, so a large store holds no spare room.
    const qsizetype feeds = index.bytes.count('\n');
    index.lines.reserve((feeds > 0 ? feeds : index.bytes.count('\r')) + 1);
    qsizetype pos = index.textStart;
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
        if (index.lineBreak.isEmpty() && line.end > line.breakStart)
            index.lineBreak = index.bytes.mid(line.breakStart, line.end - line.breakStart);
        pos = i;

        const int lineNumber = int(index.lines.size());
        index.lines.append(line);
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
                const QString name = folded(data + nameStart, nameEnd - nameStart, utf8);
                if (index.sectionAt.contains(name)) {
                    current = -1;
                } else {
                    current = index.sections.size();
                    index.sectionAt.insert(name, current);
                    Section section;
                    section.lastEntry = lineNumber;
                    index.sections.append(section);
                }
                continue;
            }
        }
        if (current < 0)
            continue;
        Section& section = index.sections[current];
        section.lastEntry = lineNumber;
        qsizetype keyEnd = first;
        while (keyEnd < line.contentEnd && data[keyEnd] != '=')
            ++keyEnd;
        keyEnd = trimBlanksBack(data, first, keyEnd);
        const QString key = folded(data + first, keyEnd - first, utf8);
        if (lineOfKey(index, section, key) < 0)
            addKey(section, key, lineNumber); // the first entry of a key is the one that counts
    }
    if (index.lineBreak.isEmpty())
        index.lineBreak = QByteArrayLiteral("\r\n");
    return index;
}

QString IniFile::foldedKeyOf(const Index& index, const Line& line)
{
    const char* data = index.bytes.constData();
    const qsizetype first = skipBlanks(data, line.start, line.contentEnd);
    qsizetype keyEnd = first;
    while (keyEnd < line.contentEnd && data[keyEnd] != '=')
        ++keyEnd;
    keyEnd = trimBlanksBack(data, first, keyEnd);
    return folded(data + first, keyEnd - first, isUtf8(data + line.start, line.contentEnd - line.start));
}

int IniFile::lineOfKey(const Index& index, const Section& section, const QString& foldedKey)
{
    const auto at = section.keys.constFind(qHash(foldedKey));
    if (at == section.keys.cend())
        return -1;
    if (foldedKeyOf(index, index.lines.at(*at)) == foldedKey)
        return *at;
    return section.collided.value(foldedKey, -1);
}

void IniFile::addKey(Section& section, const QString& foldedKey, int line)
{
    const size_t hash = qHash(foldedKey);
    if (section.keys.contains(hash))
        section.collided.insert(foldedKey, line);
    else
        section.keys.insert(hash, line);
}

QString IniFile::lineText(const Index& index, const Line& line)
{
    const char* data = index.bytes.constData() + line.start;
    const qsizetype size = line.contentEnd - line.start;
    return decoded(data, size, isUtf8(data, size));
}

std::optional<QString> IniFile::foldedValueIn(const Index& index, const QString& section, const QString& key)
{
    const auto at = index.sectionAt.constFind(section);
    if (at == index.sectionAt.cend())
        return std::nullopt;
    const int entry = lineOfKey(index, index.sections.at(*at), key);
    if (entry < 0)
        return std::nullopt;
    // '=', blanks and quotes are ASCII, so the value is cut out of the bytes and only it is decoded.
    const Line& line = index.lines.at(entry);
    const char* data = index.bytes.constData();
    const auto* equals = static_cast<const char*>(std::memchr(data + line.start, '=', line.contentEnd - line.start));
    if (!equals)
        return QString();
    qsizetype from = skipBlanks(data, equals - data + 1, line.contentEnd);
    qsizetype to = trimBlanksBack(data, from, line.contentEnd);
    if (to - from >= 2 && (data[from] == '"' || data[from] == '\'') && data[to - 1] == data[from]) {
        ++from;
        --to;
    }
    return decoded(data + from, to - from, isUtf8(data + line.start, line.contentEnd - line.start));
}

std::optional<QString> IniFile::valueIn(const QByteArray& bytes, const QString& section, const QString& key)
{
    return foldedValueIn(indexOf(bytes), section.toCaseFolded(), key.toCaseFolded());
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

std::optional<IniFile::Edit> IniFile::editFor(const Index& index, const QString& section, const QString& key,
                                              const QString& value)
{
    if (!canStore(section, key, value))
        return std::nullopt;
    const QByteArray& bytes = index.bytes;
    const QByteArray newEntry = key.toUtf8() + '=' + value.toUtf8();
    Edit edit;
    edit.section = section.toCaseFolded();
    edit.key = key.toCaseFolded();

    const auto at = index.sectionAt.constFind(edit.section);
    if (at == index.sectionAt.cend()) {
        edit.kind = Edit::Kind::Append;
        edit.at = bytes.size();
        edit.leadingBreak = bytes.size() > index.textStart && !bytes.endsWith('\n') && !bytes.endsWith('\r');
        edit.inserted = (edit.leadingBreak ? index.lineBreak : QByteArray()) + '[' + section.toUtf8() + ']' +
                        index.lineBreak + newEntry + index.lineBreak;
        return edit;
    }

    const Section& found = index.sections.at(*at);
    const int entry = lineOfKey(index, found, edit.key);
    if (entry >= 0) {
        // Keep the line up to its '=' as it is (spelling and spacing of the key), replace what follows.
        const Line& line = index.lines.at(entry);
        const char* data = bytes.constData();
        QByteArray kept;
        if (isUtf8(data + line.start, line.contentEnd - line.start)) {
            const qsizetype equals = bytes.indexOf('=', line.start);
            kept = (equals >= 0 && equals < line.contentEnd)
                       ? bytes.mid(line.start, equals + 1 - line.start)
                       : bytes.mid(line.start, line.contentEnd - line.start) + '=';
        } else {
            // The line is rewritten in UTF-8 as a whole, so it does not mix two encodings.
            const QString text = lineText(index, line);
            const qsizetype equals = text.indexOf(u'=');
            kept = equals >= 0 ? text.left(equals + 1).toUtf8() : text.toUtf8() + '=';
        }
        edit.kind = Edit::Kind::Replace;
        edit.line = entry;
        edit.at = line.start;
        edit.removed = line.breakStart - line.start;
        edit.inserted = kept + value.toUtf8();
        return edit;
    }

    const Line& last = index.lines.at(found.lastEntry);
    edit.kind = Edit::Kind::Insert;
    edit.line = found.lastEntry;
    edit.at = last.end;
    edit.leadingBreak = last.end == last.breakStart; // the file's last line gets its line end first
    edit.inserted = (edit.leadingBreak ? index.lineBreak : QByteArray()) + newEntry + index.lineBreak;
    return edit;
}

QByteArray IniFile::applied(const QByteArray& bytes, const Edit& edit)
{
    QByteArray result;
    result.reserve(bytes.size() - edit.removed + edit.inserted.size());
    result.append(bytes.constData(), edit.at);
    result.append(edit.inserted);
    result.append(bytes.constData() + edit.at + edit.removed, bytes.size() - edit.at - edit.removed);
    return result;
}

void IniFile::update(Index& index, const Edit& edit, QByteArray bytes)
{
    const qsizetype delta = edit.inserted.size() - edit.removed;
    const qsizetype breakSize = index.lineBreak.size();
    const qsizetype lead = edit.leadingBreak ? breakSize : 0;
    const auto shiftFrom = [&](qsizetype first) {
        for (qsizetype i = first; i < index.lines.size(); ++i) {
            Line& line = index.lines[i];
            line.start += delta;
            line.contentEnd += delta;
            line.breakStart += delta;
            line.end += delta;
        }
    };
    const auto lineAt = [breakSize](qsizetype start, qsizetype size) {
        const auto at = [](qsizetype offset) { return static_cast<qint32>(offset); };
        return Line{at(start), at(start + size), at(start + size), at(start + size + breakSize)};
    };

    switch (edit.kind) {
    case Edit::Kind::Replace: {
        Line& line = index.lines[edit.line];
        line.contentEnd = line.breakStart = line.start + edit.inserted.size();
        line.end += delta;
        shiftFrom(edit.line + 1);
        break;
    }
    case Edit::Kind::Insert: {
        // A lone CR as line end put before an LF would read as one CR LF: parse instead.
        if (index.lineBreak == "\r" && edit.at < index.bytes.size() && index.bytes.at(edit.at) == '\n') {
            index = indexOf(std::move(bytes));
            return;
        }
        if (edit.leadingBreak)
            index.lines[edit.line].end += breakSize;
        shiftFrom(edit.line + 1);
        const int newLine = edit.line + 1;
        index.lines.insert(newLine, lineAt(edit.at + lead, edit.inserted.size() - lead - breakSize));
        if (newLine < index.lines.size() - 1) {
            // The lines after the new one moved down by one.
            for (Section& section : index.sections) {
                if (section.lastEntry >= newLine)
                    ++section.lastEntry;
                for (int& line : section.keys) {
                    if (line >= newLine)
                        ++line;
                }
                for (int& line : section.collided) {
                    if (line >= newLine)
                        ++line;
                }
            }
        }
        Section& section = index.sections[index.sectionAt.value(edit.section)];
        section.lastEntry = newLine;
        addKey(section, edit.key, newLine);
        break;
    }
    case Edit::Kind::Append: {
        if (edit.leadingBreak)
            index.lines.back().end += breakSize;
        const qsizetype headerStart = edit.at + lead;
        const qsizetype headerSize = edit.inserted.indexOf(index.lineBreak, lead) - lead;
        const qsizetype entryStart = headerStart + headerSize + breakSize;
        Section section;
        section.lastEntry = int(index.lines.size()) + 1;
        addKey(section, edit.key, section.lastEntry);
        index.lines.append(lineAt(headerStart, headerSize));
        index.lines.append(lineAt(entryStart, edit.at + edit.inserted.size() - breakSize - entryStart));
        index.sectionAt.insert(edit.section, index.sections.size());
        index.sections.append(section);
        break;
    }
    }
    index.bytes = std::move(bytes);
}

std::optional<QByteArray> IniFile::bytesAfterWrite(const QByteArray& bytes, const QString& section, const QString& key,
                                                   const QString& value)
{
    const Index index = indexOf(bytes);
    const std::optional<Edit> edit = editFor(index, section, key, value);
    if (!edit)
        return std::nullopt;
    return applied(bytes, *edit);
}

const IniFile::Index* IniFile::current(bool& readFailed)
{
    readFailed = false;
    const std::optional<Stamp> stamp = stampOfNative(m_nativePath);
    if (!stamp || !stamp->regular) {
        m_index.reset();
        return nullptr;
    }
    if (m_index && *stamp == m_stamp)
        return &*m_index;
    m_index.reset();

    // Non-blocking, so a pipe put in the file's place cannot hang the program.
    const int fd = ::open(m_nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        readFailed = true;
        return nullptr;
    }
    struct stat st {};
    QByteArray bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxFileSize;
    if (ok) {
        bytes.reserve(qsizetype(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0 && bytes.size() + got > maxFileSize) {
                ok = false;
                break;
            } else if (got > 0) {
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
    return &*m_index;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key)
{
    return foldedValue(section, key.toCaseFolded());
}

std::optional<QString> IniFile::foldedValue(const QString& section, const QString& foldedKey)
{
    bool readFailed = false;
    const Index* index = current(readFailed);
    if (!index)
        return std::nullopt;
    if (section != m_section) {
        m_section = section;
        m_foldedSection = section.toCaseFolded();
    }
    return foldedValueIn(*index, m_foldedSection, foldedKey);
}

bool IniFile::write(const QString& section, const QString& key, const QString& value)
{
    if (m_path.isEmpty() || !canStore(section, key, value))
        return false;
    const std::optional<Stamp> before = stampOfNative(m_nativePath);
    if (before) {
        // Never through a link, never over a folder or device, never over a file the user made read-only.
        if (before->symLink || !before->regular)
            return false;
        if (::access(m_nativePath.constData(), W_OK) != 0)
            return false;
    }
    bool readFailed = false;
    if (!current(readFailed) && (readFailed || before))
        return false; // an existing file we cannot read must not be replaced by one holding only this entry
    if (!m_index)
        m_index = indexOf({});
    const std::optional<Edit> edit = editFor(*m_index, section, key, value);
    if (!edit)
        return false;
    QByteArray bytes = applied(m_index->bytes, *edit);
    if (before && bytes == m_index->bytes)
        return true;

    QSaveFile file(m_path);
    file.setDirectWriteFallback(false);
    bool written = file.open(QIODevice::WriteOnly);
    // Flushed and synced here, checking the result, because commit() lets a failed sync pass.
    written = written && file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    if (!written)
        file.cancelWriting();
    if (!file.commit()) {
        if (!before)
            m_index.reset();
        return false;
    }
    const bool synced = syncFolderOf(m_path);
    const std::optional<Stamp> after = stampOfNative(m_nativePath);
    if (after && after->regular && !after->symLink) {
        update(*m_index, *edit, std::move(bytes));
        m_stamp = *after;
    } else {
        m_index.reset();
    }
    return synced;
}
