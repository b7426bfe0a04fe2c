#include "descriptions/IniText.h"

#include "platform/NativeName.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

const QByteArray utf8Mark = QByteArrayLiteral("\xef\xbb\xbf");
const QByteArray utf16Mark = QByteArrayLiteral("\xff\xfe");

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

// ASCII letters in lower case, as case folding gives them.
char foldedAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool isAscii(const char* text, qsizetype size)
{
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, text + i, 8);
        if ((word & 0x8080808080808080ULL) != 0)
            return false;
    }
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool isUtf8(const char* text, qsizetype size)
{
    qsizetype i = 0;
    while (i < size) {
        // Most text is ASCII: step over eight such bytes at a time.
        if (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, text + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const int length = utf8SequenceLength(text, i, size);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// The first CR, LF or NUL at or after from; size when there is none. Reading a store of many lines is mostly
// this search: eight bytes are looked at a time.
qsizetype nextStop(const char* data, qsizetype from, qsizetype size)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    qsizetype i = from;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        const quint64 cr = word ^ (ones * '\r');
        const quint64 lf = word ^ (ones * '\n');
        // A byte of a word is zero when the word has a borrow into that byte's top bit but had no such bit.
        if ((((cr - ones) & ~cr) | ((lf - ones) & ~lf) | ((word - ones) & ~word)) & highs)
            break;
    }
    for (; i < size; ++i) {
        if (data[i] == '\r' || data[i] == '\n' || data[i] == '\0')
            return i;
    }
    return size;
}

// The hash of a case-folded key, taken over its UTF-16 units (FNV-1a).
quint32 hashUnits(const QChar* units, qsizetype size)
{
    quint32 hash = 2166136261u;
    for (qsizetype i = 0; i < size; ++i)
        hash = (hash ^ units[i].unicode()) * 16777619u;
    return hash;
}

// The same hash for an ASCII key as it is in the file, folded on the way, so indexing a large store makes no
// string of each key.
quint32 hashFoldedAscii(const char* text, qsizetype size)
{
    quint32 hash = 2166136261u;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        hash = (hash ^ quint32(quint8(foldedAscii(c)))) * 16777619u;
    }
    return hash;
}

bool holdsLineBreakOrNul(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

bool blankAtAnEnd(const QString& text)
{
    return isBlank(text.front()) || isBlank(text.back());
}

QByteArray toUtf16Le(const QString& text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    char* out = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        out[2 * i] = char(c & 0xFF);
        out[2 * i + 1] = char(c >> 8);
    }
    return bytes;
}

QString fromUtf16Le(const char* bytes, qsizetype size)
{
    QString text(size / 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i + 1 < size; i += 2)
        out[i / 2] = QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8)));
    return text;
}

} // namespace

IniText::IniText(QByteArray fileBytes, std::shared_ptr<const CodePage> codePage) : m_codePage(std::move(codePage))
{
    if (fileBytes.startsWith(utf16Mark)) {
        // Worked on as UTF-8, written back as UTF-16; only a file that comes back byte for byte is written.
        m_encoding = Encoding::Utf16Le;
        const QString text = fromUtf16Le(fileBytes.constData() + 2, fileBytes.size() - 2);
        m_bytes = text.toUtf8();
        m_writable = fileBytes.size() % 2 == 0 && utf16Mark + toUtf16Le(QString::fromUtf8(m_bytes)) == fileBytes;
    } else {
        m_bytes = std::move(fileBytes);
        if (m_bytes.startsWith(utf8Mark)) {
            m_encoding = Encoding::Utf8Mark;
            m_textStart = 3;
        }
    }
    buildIndex();
}

QByteArray IniText::fileBytes() const
{
    if (m_encoding != Encoding::Utf16Le)
        return m_bytes;
    return utf16Mark + toUtf16Le(QString::fromUtf8(m_bytes));
}

IniText::Span IniText::lineAt(qsizetype start) const
{
    const char* data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    Span span;
    span.start = start;
    qsizetype i = nextStop(data, start, size);
    span.contentEnd = i;
    // What follows a NUL up to the line end is no part of the line's content.
    while (i < size && data[i] == '\0')
        i = nextStop(data, i + 1, size);
    span.breakStart = i;
    if (i < size)
        i += (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ? 2 : 1;
    span.end = i;
    return span;
}

void IniText::countLine(const char* text, qsizetype size, int sign)
{
    if (isAscii(text, size))
        return;
    m_nonAsciiLines += sign;
    if (!isUtf8(text, size))
        m_foreignLines += sign;
}

IniText::Encoding IniText::encodingFor(qsizetype nonAsciiLines, qsizetype foreignLines) const
{
    if (m_encoding == Encoding::Utf8Mark || m_encoding == Encoding::Utf16Le)
        return m_encoding;
    if (foreignLines > 0)
        return Encoding::CodePage;
    return nonAsciiLines > 0 ? Encoding::Utf8 : Encoding::Ascii;
}

void IniText::buildIndex()
{
    // The kinds of lines decide how the whole file reads; sections are indexed when first asked for.
    const qsizetype size = m_bytes.size();
    const Span first = lineAt(m_textStart);
    if (first.end > first.breakStart)
        m_lineBreak = m_bytes.mid(first.breakStart, first.end - first.breakStart);
    // Lines of ASCII alone are counted as nothing: a file of nothing else needs no look at each line.
    if (!isAscii(m_bytes.constData() + m_textStart, size - m_textStart)) {
        qsizetype pos = m_textStart;
        while (pos < size) {
            const Span line = lineAt(pos);
            countLine(m_bytes.constData() + line.start, line.breakStart - line.start, 1);
            pos = line.end;
        }
    }
    if (m_lineBreak.isEmpty())
        m_lineBreak = QByteArrayLiteral("\r\n");
    m_encoding = encodingFor(m_nonAsciiLines, m_foreignLines);
}

QString IniText::decoded(const char* text, qsizetype size) const
{
    switch (m_encoding) {
    case Encoding::Ascii:
    case Encoding::CodePage:
        return m_codePage->decode(text, size);
    default:
        // A mark inside the text is a character; fromUtf8 would drop one at the start of what it is given.
        if (size >= 3 && text[0] == '\xef' && text[1] == '\xbb' && text[2] == '\xbf')
            return QChar(0xFEFF) + QString::fromUtf8(text + 3, size - 3);
        return QString::fromUtf8(text, size);
    }
}

// The form in which names are compared: case-folded, the ASCII case without a detour.
QString IniText::folded(const char* text, qsizetype size) const
{
    if (!isAscii(text, size))
        return decoded(text, size).toCaseFolded();
    QString result(size, Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        out[i] = QLatin1Char(foldedAscii(c));
    }
    return result;
}

IniText::Span IniText::keyAt(qsizetype start) const
{
    const Span line = lineAt(start);
    const char* data = m_bytes.constData();
    Span key;
    key.start = skipBlanks(data, line.start, line.contentEnd);
    qsizetype keyEnd = key.start;
    while (keyEnd < line.contentEnd && data[keyEnd] != '=')
        ++keyEnd;
    key.contentEnd = key.breakStart = key.end = trimBlanksBack(data, key.start, keyEnd);
    return key;
}

QString IniText::foldedKeyAt(qsizetype start) const
{
    const Span key = keyAt(start);
    return folded(m_bytes.constData() + key.start, key.contentEnd - key.start);
}

bool IniText::hasKeyAt(qsizetype start, const QString& foldedKey, const WrittenKey* written) const
{
    const Span keySpan = keyAt(start);
    const char* data = m_bytes.constData();
    const qsizetype first = keySpan.start;
    const qsizetype size = keySpan.contentEnd - keySpan.start;
    if (isAscii(data + first, size)) {
        if (size != foldedKey.size())
            return false;
        const QChar* want = foldedKey.constData();
        for (qsizetype i = 0; i < size; ++i) {
            if (want[i] != QLatin1Char(foldedAscii(data[first + i])))
                return false;
        }
        return true;
    }
    // Folding a text beyond ASCII costs more than the rest of a look-up: a key stored just as it is asked
    // is the same key, folded or not.
    QString key = decoded(data + first, size);
    const QStringView view(key);
    if (written && key.size() == written->size() && view.left(written->head.size()) == written->head &&
        view.mid(written->head.size()) == written->tail)
        return true;
    return std::move(key).toCaseFolded() == foldedKey;
}

quint32 IniText::hashOf(const QString& foldedKey)
{
    return hashUnits(foldedKey.constData(), foldedKey.size());
}

const IniText::Section* IniText::sectionNamed(const QString& foldedName) const
{
    for (const Section& section : m_sections) {
        if (section.name == foldedName)
            return &section;
    }
    // Read from the file once: the first header of that name and its lines up to the next header.
    Section section;
    section.name = foldedName;
    section.header = -1;
    const char* data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    qsizetype pos = m_textStart;
    bool inside = false;
    while (pos < size) {
        const Span line = lineAt(pos);
        pos = line.end;
        const qsizetype first = skipBlanks(data, line.start, line.contentEnd);
        if (first == line.contentEnd)
            continue; // blank line
        if (data[first] == '[') {
            qsizetype close = line.contentEnd - 1;
            while (close > first && data[close] != ']')
                --close;
            if (close > first) {
                if (inside)
                    break;
                const qsizetype nameStart = skipBlanks(data, first + 1, close);
                const qsizetype nameEnd = trimBlanksBack(data, nameStart, close);
                if (folded(data + nameStart, nameEnd - nameStart) == foldedName) {
                    inside = true;
                    section.header = section.lastLine = qint32(line.start);
                }
                continue;
            }
        }
        if (!inside)
            continue;
        section.lastLine = qint32(line.start);
        qsizetype keyEnd = first;
        while (keyEnd < line.contentEnd && data[keyEnd] != '=')
            ++keyEnd;
        keyEnd = trimBlanksBack(data, first, keyEnd);
        const char* key = data + first;
        const qsizetype keySize = keyEnd - first;
        const quint32 hash = isAscii(key, keySize) ? hashFoldedAscii(key, keySize) : hashOf(folded(key, keySize));
        section.entries.append({hash, qint32(line.start)});
    }
    // Only the first entry of a key counts: among entries of one hash, later ones of a key already seen go.
    sortEntries(section.entries);
    QList<Entry> kept;
    kept.reserve(section.entries.size());
    qsizetype run = 0;
    while (run < section.entries.size()) {
        qsizetype runEnd = run + 1;
        while (runEnd < section.entries.size() && section.entries[runEnd].hash == section.entries[run].hash)
            ++runEnd;
        if (runEnd == run + 1) {
            kept.append(section.entries[run]);
        } else {
            QStringList seen;
            for (qsizetype i = run; i < runEnd; ++i) {
                const QString key = foldedKeyAt(section.entries[i].start);
                if (!seen.contains(key)) {
                    seen.append(key);
                    kept.append(section.entries[i]);
                }
            }
        }
        run = runEnd;
    }
    section.entries = std::move(kept);
    section.entries.squeeze();
    m_sections.append(std::move(section));
    return &m_sections.back();
}

void IniText::sortEntries(QList<Entry>& entries)
{
    // By hash, a byte at a time from the lowest; each round keeps the order of equal bytes, so entries of one
    // hash stay in the order of their lines, as they were added.
    if (entries.size() < 256) {
        std::sort(entries.begin(), entries.end());
        return;
    }
    QList<Entry> other(entries.size());
    for (int shift = 0; shift < 32; shift += 8) {
        std::array<qsizetype, 257> at{};
        for (const Entry& entry : std::as_const(entries))
            ++at[((entry.hash >> shift) & 0xFF) + 1];
        for (size_t digit = 1; digit < at.size(); ++digit)
            at[digit] += at[digit - 1];
        Entry* out = other.data();
        for (const Entry& entry : std::as_const(entries))
            out[at[(entry.hash >> shift) & 0xFF]++] = entry;
        entries.swap(other);
    }
}

qsizetype IniText::entryOf(const Section& section, const QString& foldedKey, const WrittenKey* written) const
{
    const quint32 hash = hashOf(foldedKey);
    auto at = std::lower_bound(section.entries.cbegin(), section.entries.cend(),
                               Entry{hash, std::numeric_limits<qint32>::min()});
    for (; at != section.entries.cend() && at->hash == hash; ++at) {
        if (hasKeyAt(at->start, foldedKey, written))
            return at->start;
    }
    return -1;
}

std::optional<QString> IniText::value(const QString& foldedSection, const QString& foldedKey,
                                      const WrittenKey* written) const
{
    const Section* section = sectionNamed(foldedSection);
    if (section->header < 0)
        return std::nullopt;
    const qsizetype entry = entryOf(*section, foldedKey, written);
    if (entry < 0)
        return std::nullopt;
    // '=', blanks and quotes are ASCII in every encoding read here, so the value is cut out of the bytes
    // and only it is decoded.
    const Span line = lineAt(entry);
    const char* data = m_bytes.constData();
    const auto* equals = static_cast<const char*>(std::memchr(data + line.start, '=', line.contentEnd - line.start));
    if (!equals)
        return QString();
    qsizetype from = skipBlanks(data, equals - data + 1, line.contentEnd);
    qsizetype to = trimBlanksBack(data, from, line.contentEnd);
    if (to - from >= 2 && (data[from] == '"' || data[from] == '\'') && data[to - 1] == data[from]) {
        ++from;
        --to;
    }
    return decoded(data + from, to - from);
}

bool IniText::canStore(const QString& section, const QString& key, const QString& value)
{
    if (section.isEmpty() || key.isEmpty())
        return false;
    if (holdsLineBreakOrNul(section) || holdsLineBreakOrNul(key) || holdsLineBreakOrNul(value))
        return false;
    if (key.contains(u'=') || blankAtAnEnd(key) || blankAtAnEnd(section))
        return false;
    // A line that starts with '[' and holds a ']' anywhere reads as a header.
    return !(key.front() == u'[' && (key.contains(u']') || value.contains(u']')));
}

bool IniText::encoded(const QString& text, bool codePage, QByteArray& bytes) const
{
    if (!codePage) {
        bytes = text.toUtf8();
        return true;
    }
    return m_codePage->encode(text, bytes);
}

std::optional<IniText::Edit> IniText::editFor(const QString& section, const QString& key, const QString& value,
                                              WriteFailure& failure) const
{
    failure = WriteFailure::None;
    if (!canStore(section, key, value)) {
        failure = WriteFailure::Unstorable;
        return std::nullopt;
    }
    if (!m_writable) {
        failure = WriteFailure::Unreadable;
        return std::nullopt;
    }
    switch (m_encoding) {
    case Encoding::CodePage: {
        std::optional<Edit> edit = editIn(section, key, value, true, failure);
        // Text whose code-page bytes form UTF-8 would turn the file into one read as UTF-8, and every
        // other line would read otherwise.
        if (edit && edit->encodingAfter != Encoding::CodePage && edit->encodingAfter != Encoding::Ascii) {
            failure = WriteFailure::CodePage;
            return std::nullopt;
        }
        return edit;
    }
    case Encoding::Ascii: {
        // A new or plain file takes the code page when the text fits it and reads back in it, else UTF-8.
        std::optional<Edit> edit = editIn(section, key, value, true, failure);
        if (edit && (edit->encodingAfter == Encoding::CodePage || edit->encodingAfter == Encoding::Ascii))
            return edit;
        if (!edit && failure != WriteFailure::CodePage)
            return std::nullopt;
        return editIn(section, key, value, false, failure);
    }
    default:
        return editIn(section, key, value, false, failure);
    }
}

std::optional<IniText::Edit> IniText::editIn(const QString& section, const QString& key, const QString& value,
                                             bool codePage, WriteFailure& failure) const
{
    QByteArray keyBytes, valueBytes;
    if (!encoded(key, codePage, keyBytes) || !encoded(value, codePage, valueBytes)) {
        failure = WriteFailure::CodePage;
        return std::nullopt;
    }
    // The written line must read back as this entry in its bytes too (a code page's second byte can be ']').
    if (keyBytes.contains('=') || (keyBytes.startsWith('[') && (keyBytes + valueBytes).contains(']'))) {
        failure = WriteFailure::Unstorable;
        return std::nullopt;
    }
    const QByteArray newEntry = keyBytes + '=' + valueBytes;
    Edit edit;
    edit.section = section.toCaseFolded();
    edit.key = key.toCaseFolded();
    qsizetype nonAscii = m_nonAsciiLines;
    qsizetype foreign = m_foreignLines;
    const auto count = [&](const QByteArray& line, int sign) {
        if (isAscii(line.constData(), line.size()))
            return;
        nonAscii += sign;
        if (!isUtf8(line.constData(), line.size()))
            foreign += sign;
    };

    const Section* found = sectionNamed(edit.section);
    const qsizetype size = m_bytes.size();
    if (found->header < 0) {
        QByteArray header;
        if (!encoded(section, codePage, header)) {
            failure = WriteFailure::CodePage;
            return std::nullopt;
        }
        header = '[' + header + ']';
        edit.kind = Edit::Kind::Append;
        edit.at = size;
        edit.markAdded = size == 0 && !codePage && !isAscii(newEntry + header, newEntry.size() + header.size());
        const bool leadingBreak = size > m_textStart && !m_bytes.endsWith('\n') && !m_bytes.endsWith('\r');
        const QByteArray lead =
            (edit.markAdded ? utf8Mark : QByteArray()) + (leadingBreak ? m_lineBreak : QByteArray());
        edit.inserted = lead + header + m_lineBreak + newEntry + m_lineBreak;
        edit.headerStart = size + lead.size();
        edit.entryStart = edit.headerStart + header.size() + m_lineBreak.size();
        count(header, 1);
        count(newEntry, 1);
        edit.encodingAfter = edit.markAdded ? Encoding::Utf8Mark : encodingFor(nonAscii, foreign);
        return edit;
    }

    const qsizetype entry = entryOf(*found, edit.key);
    if (entry >= 0) {
        // The line up to its '=' stays byte for byte (spelling, spacing and encoding of the key).
        const Span line = lineAt(entry);
        const qsizetype equals = m_bytes.indexOf('=', line.start);
        const QByteArray kept = (equals >= 0 && equals < line.contentEnd)
                                    ? m_bytes.mid(line.start, equals + 1 - line.start)
                                    : m_bytes.mid(line.start, line.contentEnd - line.start) + '=';
        edit.kind = Edit::Kind::Replace;
        edit.at = edit.entryStart = line.start;
        edit.removed = line.breakStart - line.start;
        edit.inserted = kept + valueBytes;
        count(m_bytes.mid(line.start, edit.removed), -1);
        count(edit.inserted, 1);
        edit.encodingAfter = encodingFor(nonAscii, foreign);
        return edit;
    }

    const Span last = lineAt(found->lastLine);
    const bool leadingBreak = last.end == last.breakStart; // the file's last line gets its line end first
    // A lone CR put before an LF would merge with it into one line end: that line then ends in CR LF.
    const QByteArray lineEnd = m_lineBreak == "\r" && last.end < size && m_bytes.at(last.end) == '\n'
                                   ? QByteArrayLiteral("\r\n")
                                   : m_lineBreak;
    edit.kind = Edit::Kind::Insert;
    edit.at = last.end;
    edit.inserted = (leadingBreak ? m_lineBreak : QByteArray()) + newEntry + lineEnd;
    edit.entryStart = last.end + (leadingBreak ? m_lineBreak.size() : 0);
    count(newEntry, 1);
    edit.encodingAfter = encodingFor(nonAscii, foreign);
    return edit;
}

bool IniText::unchangedBy(const Edit& edit) const
{
    return !edit.markAdded && edit.inserted.size() == edit.removed &&
           std::memcmp(m_bytes.constData() + edit.at, edit.inserted.constData(), size_t(edit.removed)) == 0;
}

QByteArray IniText::fileBytesAfter(const Edit& edit) const
{
    QByteArray result;
    result.reserve(m_bytes.size() - edit.removed + edit.inserted.size());
    result.append(m_bytes.constData(), edit.at);
    result.append(edit.inserted);
    result.append(m_bytes.constData() + edit.at + edit.removed, m_bytes.size() - edit.at - edit.removed);
    if (m_encoding != Encoding::Utf16Le)
        return result;
    return utf16Mark + toUtf16Le(QString::fromUtf8(result));
}

void IniText::apply(const Edit& edit)
{
    const qsizetype delta = edit.inserted.size() - edit.removed;
    // Lines that start after the changed bytes move with them.
    const qsizetype from = edit.kind == Edit::Kind::Replace ? edit.at + 1 : edit.at;
    const auto shift = [&](qint32& offset) {
        if (offset >= from)
            offset = qint32(offset + delta);
    };
    for (Section& section : m_sections) {
        if (section.header < 0)
            continue;
        shift(section.header);
        shift(section.lastLine);
        for (Entry& entry : section.entries)
            shift(entry.start);
    }

    QByteArray bytes;
    bytes.reserve(m_bytes.size() + delta);
    bytes.append(m_bytes.constData(), edit.at);
    bytes.append(edit.inserted);
    bytes.append(m_bytes.constData() + edit.at + edit.removed, m_bytes.size() - edit.at - edit.removed);
    if (edit.kind == Edit::Kind::Replace) {
        countLine(m_bytes.constData() + edit.at, edit.removed, -1);
        countLine(edit.inserted.constData(), edit.inserted.size(), 1);
    }
    m_bytes = std::move(bytes);
    if (edit.kind != Edit::Kind::Replace) {
        // What was inserted, line by line (a leading line end only ends the line before).
        qsizetype pos = edit.kind == Edit::Kind::Append ? edit.headerStart : edit.entryStart;
        const qsizetype insertedEnd = edit.at + edit.inserted.size();
        while (pos < insertedEnd) {
            const Span line = lineAt(pos);
            countLine(m_bytes.constData() + line.start, line.breakStart - line.start, 1);
            pos = line.end;
        }
    }
    if (edit.markAdded)
        m_textStart = 3;
    m_encoding = edit.encodingAfter;

    const Entry added{hashOf(edit.key), qint32(edit.entryStart)};
    if (edit.kind == Edit::Kind::Insert) {
        for (Section& section : m_sections) {
            if (section.name == edit.section && section.header >= 0) {
                section.entries.insert(std::upper_bound(section.entries.begin(), section.entries.end(), added), added);
                section.lastLine = qint32(edit.entryStart);
            }
        }
    } else if (edit.kind == Edit::Kind::Append) {
        m_sections.removeIf([&](const Section& section) { return section.name == edit.section; });
        Section section;
        section.name = edit.section;
        section.header = qint32(edit.headerStart);
        section.lastLine = qint32(edit.entryStart);
        section.entries.append(added);
        m_sections.append(std::move(section));
    }
}
