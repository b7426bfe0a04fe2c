#include "descriptions/IniText.h"

#include "platform/NativeName.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>

namespace {

const QByteArray utf8Mark = QByteArrayLiteral("\xef\xbb\xbf");
const QByteArray utf16Mark = QByteArrayLiteral("\xff\xfe");
const QByteArray utf16BeMark = QByteArrayLiteral("\xfe\xff");

// The index of a section may take at most this share of the file's size, and at least this much.
constexpr qsizetype indexShare = 2;
constexpr qsizetype smallestIndexBudget = qsizetype(4) << 20;
// Lines of keys met lately, by hash, so that a key written over and over is not indexed each time.
constexpr size_t recentKeys = 1024;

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

// The code point of the UTF-8 sequence of 'length' bytes at text (a valid one).
char32_t codePointAt(const char* text, int length)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (length == 1)
        return s[0];
    char32_t c = s[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i)
        c = (c << 6) | (s[i] & 0x3F);
    return c;
}

void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

IniText::IniText(QByteArray fileBytes, std::shared_ptr<const CodePage> codePage) : m_codePage(std::move(codePage))
{
    if (fileBytes.startsWith(utf16Mark) || fileBytes.startsWith(utf16BeMark)) {
        // Worked on as UTF-8, written back as UTF-16; only a file that comes back byte for byte is written.
        readUtf16(fileBytes, fileBytes.startsWith(utf16BeMark));
        fileBytes = QByteArray();
    } else {
        m_bytes = std::move(fileBytes);
        if (m_bytes.startsWith(utf8Mark)) {
            m_encoding = Encoding::Utf8Mark;
            m_textStart = 3;
        }
    }
    buildIndex();
}

void IniText::readUtf16(const QByteArray& fileBytes, bool bigEndian)
{
    m_encoding = bigEndian ? Encoding::Utf16Be : Encoding::Utf16Le;
    const auto* data = reinterpret_cast<const unsigned char*>(fileBytes.constData());
    const qsizetype units = (fileBytes.size() - 2) / 2;
    const auto unitAt = [&](qsizetype i) -> char16_t {
        const unsigned char first = data[2 + 2 * i];
        const unsigned char second = data[3 + 2 * i];
        return char16_t(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    // Straight to UTF-8, sized first, so no copy of the text in between is held.
    const auto convert = [&](QByteArray* out) {
        qsizetype size = 0;
        bool whole = fileBytes.size() % 2 == 0;
        for (qsizetype i = 0; i < units; ++i) {
            char32_t c = unitAt(i);
            if (QChar::isHighSurrogate(c) && i + 1 < units && QChar::isLowSurrogate(unitAt(i + 1))) {
                c = QChar::surrogateToUcs4(char16_t(c), unitAt(i + 1));
                ++i;
            } else if (QChar::isSurrogate(c)) {
                // A surrogate without its other half has no UTF-8: the file cannot be written back.
                c = 0xFFFD;
                whole = false;
            }
            if (out)
                appendUtf8(*out, c);
            else
                size += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        }
        m_writable = whole;
        return size;
    };
    QByteArray text;
    text.reserve(convert(nullptr));
    convert(&text);
    m_bytes = std::move(text);
}

QByteArray IniText::utf16Of(const QByteArray& text) const
{
    const bool bigEndian = m_encoding == Encoding::Utf16Be;
    QByteArray bytes;
    bytes.reserve(2 + 2 * text.size());
    bytes += bigEndian ? utf16BeMark : utf16Mark;
    const auto put = [&](char16_t unit) {
        bytes += char(bigEndian ? unit >> 8 : unit & 0xFF);
        bytes += char(bigEndian ? unit & 0xFF : unit >> 8);
    };
    const char* data = text.constData();
    qsizetype i = 0;
    while (i < text.size()) {
        int length = utf8SequenceLength(data, i, text.size());
        char32_t c = 0xFFFD;
        if (length > 0)
            c = codePointAt(data + i, length);
        else
            length = 1;
        i += length;
        if (c >= 0x10000) {
            put(QChar::highSurrogate(c));
            put(QChar::lowSurrogate(c));
        } else {
            put(char16_t(c));
        }
    }
    return bytes;
}

QByteArray IniText::fileBytes() const
{
    if (m_encoding != Encoding::Utf16Le && m_encoding != Encoding::Utf16Be)
        return m_bytes;
    return utf16Of(m_bytes);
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

bool IniText::readsAsUtf8(const char* text, qsizetype size) const
{
    // A code page's text may happen to be valid UTF-8 too: it is UTF-8 only when all it reads as is text the
    // code page could have held (the older installations would have written that in the code page).
    qsizetype i = 0;
    while (i < size) {
        const int length = utf8SequenceLength(text, i, size);
        if (length == 0)
            return false;
        if (length > 1 && !m_codePage->holds(codePointAt(text + i, length)))
            return false;
        i += length;
    }
    return true;
}

bool IniText::beyondCodePage(const QString& text) const
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (c < 0x80)
            continue;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!m_codePage->holds(c))
            return true;
    }
    return false;
}

void IniText::countLine(const char* text, qsizetype size, int sign)
{
    if (isAscii(text, size))
        return;
    m_nonAsciiLines += sign;
    if (!readsAsUtf8(text, size))
        m_foreignLines += sign;
}

IniText::Encoding IniText::encodingFor(qsizetype nonAsciiLines, qsizetype foreignLines) const
{
    if (m_encoding == Encoding::Utf8Mark || m_encoding == Encoding::Utf16Le || m_encoding == Encoding::Utf16Be)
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

bool IniText::byCharacters() const
{
    return m_encoding == Encoding::CodePage && m_codePage->isDoubleByte();
}

bool IniText::isHeader(const Span& line, qsizetype first, qsizetype& nameStart, qsizetype& nameEnd) const
{
    const char* data = m_bytes.constData();
    if (data[first] != '[')
        return false;
    // The name runs to the last ']'; in a double-byte code page the second byte of a character is no ']'.
    qsizetype close = -1;
    if (byCharacters()) {
        for (qsizetype i = first + 1; i < line.contentEnd; i += m_codePage->characterLength(data, i, line.contentEnd)) {
            if (data[i] == ']')
                close = i;
        }
    } else {
        for (qsizetype i = line.contentEnd - 1; i > first; --i) {
            if (data[i] == ']') {
                close = i;
                break;
            }
        }
    }
    if (close < 0)
        return false;
    nameStart = skipBlanks(data, first + 1, close);
    nameEnd = trimBlanksBack(data, nameStart, close);
    return true;
}

bool IniText::holdsCloseBracket(const QByteArray& bytes, bool codePage) const
{
    if (!codePage || !m_codePage->isDoubleByte())
        return bytes.contains(']');
    for (qsizetype i = 0; i < bytes.size(); i += m_codePage->characterLength(bytes.constData(), i, bytes.size())) {
        if (bytes.at(i) == ']')
            return true;
    }
    return false;
}

quint32 IniText::hashAt(qsizetype start) const
{
    const Span key = keyAt(start);
    const char* text = m_bytes.constData() + key.start;
    const qsizetype size = key.contentEnd - key.start;
    return isAscii(text, size) ? hashFoldedAscii(text, size) : hashOf(folded(text, size));
}

bool IniText::sameKeyAt(qsizetype a, qsizetype b) const
{
    const Span first = keyAt(a);
    const Span second = keyAt(b);
    const char* data = m_bytes.constData();
    const qsizetype size = first.contentEnd - first.start;
    const bool firstAscii = isAscii(data + first.start, size);
    const bool secondAscii = isAscii(data + second.start, second.contentEnd - second.start);
    if (firstAscii && secondAscii) {
        if (second.contentEnd - second.start != size)
            return false;
        for (qsizetype i = 0; i < size; ++i) {
            if (foldedAscii(data[first.start + i]) != foldedAscii(data[second.start + i]))
                return false;
        }
        return true;
    }
    return folded(data + first.start, size) == folded(data + second.start, second.contentEnd - second.start);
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
    qsizetype bodyStart = -1;
    qsizetype bodyEnd = size;
    qsizetype entryLines = 0;
    while (pos < size) {
        const Span line = lineAt(pos);
        pos = line.end;
        const qsizetype first = skipBlanks(data, line.start, line.contentEnd);
        if (first == line.contentEnd)
            continue; // blank line
        qsizetype nameStart = 0, nameEnd = 0;
        if (isHeader(line, first, nameStart, nameEnd)) {
            if (bodyStart >= 0) {
                bodyEnd = line.start;
                break;
            }
            if (folded(data + nameStart, nameEnd - nameStart) == foldedName) {
                section.header = section.lastLine = qint32(line.start);
                bodyStart = line.end;
            }
            continue;
        }
        if (bodyStart < 0)
            continue;
        section.lastLine = qint32(line.start);
        ++entryLines;
    }
    if (bodyStart >= 0) {
        try {
            indexEntries(section, bodyStart, bodyEnd, entryLines);
        } catch (const std::bad_alloc&) {
            // No memory for the index: the section is looked through line by line, which needs none.
            section.entries = QList<Entry>();
            section.indexed = false;
        }
    }
    m_sections.append(std::move(section));
    return &m_sections.back();
}

void IniText::indexEntries(Section& section, qsizetype from, qsizetype to, qsizetype count) const
{
    // The index takes at most a share of the file's size, the sorting and merging included: when the lines'
    // first entries need more, the section is looked through line by line instead.
    const qsizetype budget = std::max(m_bytes.size() / indexShare, smallestIndexBudget) / qsizetype(sizeof(Entry));
    const bool atOnce = count <= budget;
    // A merge may take a copy of the smaller half.
    const qsizetype capacity = atOnce ? count : budget * 2 / 3;
    QList<Entry>& entries = section.entries;
    entries.reserve(capacity);
    std::array<Entry, recentKeys> recent;
    recent.fill(Entry{0, -1});
    qsizetype sorted = 0;
    const char* data = m_bytes.constData();
    qsizetype pos = from;
    while (pos < to) {
        const Span line = lineAt(pos);
        pos = line.end;
        const qsizetype first = skipBlanks(data, line.start, line.contentEnd);
        if (first == line.contentEnd)
            continue;
        const quint32 hash = hashAt(line.start);
        // A later line of a key met lately is no first entry (this also keeps a file of one line over and
        // over at one entry).
        Entry& seen = recent[hash % recentKeys];
        if (seen.start >= 0 && seen.hash == hash && sameKeyAt(seen.start, line.start))
            continue;
        seen = Entry{hash, qint32(line.start)};
        if (entries.size() == capacity) {
            mergeFirstEntries(entries, sorted, false);
            sorted = entries.size();
            if (sorted > capacity * 3 / 4) {
                // Too many keys for the index.
                entries = QList<Entry>();
                section.indexed = false;
                return;
            }
        }
        entries.append(seen);
    }
    mergeFirstEntries(entries, sorted, atOnce && count * 2 <= budget);
    entries.squeeze();
}

void IniText::mergeFirstEntries(QList<Entry>& entries, qsizetype sorted, bool roomToSort) const
{
    Entry* begin = entries.data();
    Entry* end = begin + entries.size();
    sortEntries(begin + sorted, end, roomToSort);
    // Only the first entry of a key counts: among entries of one hash, later ones of a key already seen go,
    // and so do those of a key among the entries before.
    qsizetype write = sorted;
    qsizetype run = sorted;
    const qsizetype size = entries.size();
    while (run < size) {
        qsizetype runEnd = run + 1;
        while (runEnd < size && begin[runEnd].hash == begin[run].hash)
            ++runEnd;
        const qsizetype keptFrom = write;
        const Entry* earlier =
            std::lower_bound(begin, begin + sorted, Entry{begin[run].hash, std::numeric_limits<qint32>::min()});
        for (qsizetype i = run; i < runEnd; ++i) {
            const Entry entry = begin[i];
            bool seen = false;
            for (const Entry* e = earlier; !seen && e != begin + sorted && e->hash == entry.hash; ++e)
                seen = sameKeyAt(e->start, entry.start);
            for (qsizetype k = keptFrom; !seen && k < write; ++k)
                seen = sameKeyAt(begin[k].start, entry.start);
            if (!seen)
                begin[write++] = entry;
        }
        run = runEnd;
    }
    entries.resize(write);
    begin = entries.data();
    std::inplace_merge(begin, begin + sorted, begin + write);
}

void IniText::sortEntries(Entry* begin, Entry* end, bool roomToSort)
{
    const qsizetype size = end - begin;
    if (size < 256 || !roomToSort) {
        std::sort(begin, end);
        return;
    }
    // By hash, a byte at a time from the lowest; each round keeps the order of equal bytes, so entries of one
    // hash stay in the order of their lines, as they were added.
    QList<Entry> other;
    try {
        other.resize(size);
    } catch (const std::bad_alloc&) {
        std::sort(begin, end);
        return;
    }
    Entry* from = begin;
    Entry* to = other.data();
    for (int shift = 0; shift < 32; shift += 8) {
        std::array<qsizetype, 257> at{};
        for (const Entry* e = from; e != from + size; ++e)
            ++at[((e->hash >> shift) & 0xFF) + 1];
        for (size_t digit = 1; digit < at.size(); ++digit)
            at[digit] += at[digit - 1];
        for (const Entry* e = from; e != from + size; ++e)
            to[at[(e->hash >> shift) & 0xFF]++] = *e;
        std::swap(from, to);
    }
    // Four rounds end where they began.
}

qsizetype IniText::entryOf(const Section& section, const QString& foldedKey, const WrittenKey* written) const
{
    if (!section.indexed) {
        const char* data = m_bytes.constData();
        qsizetype pos = lineAt(section.header).end;
        while (pos < m_bytes.size()) {
            const Span line = lineAt(pos);
            pos = line.end;
            const qsizetype first = skipBlanks(data, line.start, line.contentEnd);
            if (first == line.contentEnd)
                continue;
            qsizetype nameStart = 0, nameEnd = 0;
            if (isHeader(line, first, nameStart, nameEnd))
                break;
            if (hasKeyAt(line.start, foldedKey, written))
                return line.start;
        }
        return -1;
    }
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
    // Whether a file written in the code page still reads in it (in UTF-8 as the code page, UTF-8 is it).
    const auto readsInCodePage = [&](const Edit& edit) {
        return edit.encodingAfter == Encoding::CodePage || edit.encodingAfter == Encoding::Ascii ||
               (edit.encodingAfter == Encoding::Utf8 && m_codePage->isUtf8());
    };
    switch (m_encoding) {
    case Encoding::Ascii:
    case Encoding::CodePage: {
        // What the older installations read as code-page text stays so: only a new file may become UTF-8, and
        // text that the code page cannot hold is refused.
        const bool newFile = m_bytes.isEmpty();
        std::optional<Edit> edit = editIn(section, key, value, true, failure);
        if (edit && readsInCodePage(*edit))
            return edit;
        if (!newFile || (!edit && failure != WriteFailure::CodePage)) {
            // Text whose code-page bytes form UTF-8 would turn the file into one read as UTF-8, and every
            // other line would read otherwise.
            if (edit)
                failure = WriteFailure::CodePage;
            return std::nullopt;
        }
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
    if (keyBytes.contains('=') || (keyBytes.startsWith('[') && holdsCloseBracket(keyBytes + valueBytes, codePage))) {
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
        if (!readsAsUtf8(line.constData(), line.size()))
            foreign += sign;
    };

    const Section* found = sectionNamed(edit.section);
    const qsizetype size = m_bytes.size();
    // A UTF-8 file without a mark reads as UTF-8 only while all its text is in the code page: text beyond
    // it gets the mark, and so does a new file of text beyond ASCII.
    const bool newText = !codePage && (m_encoding == Encoding::Utf8 || (m_encoding == Encoding::Ascii && size == 0));
    if (newText && m_encoding == Encoding::Utf8)
        edit.markAdded = beyondCodePage(key) || beyondCodePage(value) || (found->header < 0 && beyondCodePage(section));
    if (found->header < 0) {
        QByteArray header;
        if (!encoded(section, codePage, header)) {
            failure = WriteFailure::CodePage;
            return std::nullopt;
        }
        header = '[' + header + ']';
        edit.kind = Edit::Kind::Append;
        edit.at = size;
        if (newText && m_encoding == Encoding::Ascii)
            edit.markAdded = !isAscii(newEntry + header, newEntry.size() + header.size());
        const bool leadingBreak = size > m_textStart && !m_bytes.endsWith('\n') && !m_bytes.endsWith('\r');
        const QByteArray lead = leadingBreak ? m_lineBreak : QByteArray();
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
        // A value saved as it reads keeps its bytes: a character some code pages hold in two ways is not
        // rewritten in the other.
        if (equals >= 0 && equals < line.contentEnd && line.contentEnd == line.breakStart) {
            const char* stored = m_bytes.constData() + equals + 1;
            const qsizetype storedSize = line.contentEnd - equals - 1;
            if (QByteArrayView(stored, storedSize) != valueBytes && decoded(stored, storedSize) == value)
                valueBytes = QByteArray(stored, storedSize);
        }
        edit.kind = Edit::Kind::Replace;
        edit.at = edit.entryStart = line.start;
        edit.removed = line.breakStart - line.start;
        edit.inserted = kept + valueBytes;
        count(m_bytes.mid(line.start, edit.removed), -1);
        count(edit.inserted, 1);
        edit.encodingAfter = edit.markAdded ? Encoding::Utf8Mark : encodingFor(nonAscii, foreign);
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
    edit.encodingAfter = edit.markAdded ? Encoding::Utf8Mark : encodingFor(nonAscii, foreign);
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
    result.reserve((edit.markAdded ? utf8Mark.size() : 0) + m_bytes.size() - edit.removed + edit.inserted.size());
    if (edit.markAdded)
        result.append(utf8Mark);
    result.append(m_bytes.constData(), edit.at);
    result.append(edit.inserted);
    result.append(m_bytes.constData() + edit.at + edit.removed, m_bytes.size() - edit.at - edit.removed);
    if (m_encoding != Encoding::Utf16Le && m_encoding != Encoding::Utf16Be)
        return result;
    return utf16Of(result);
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
    m_encoding = edit.encodingAfter;

    const Entry added{hashOf(edit.key), qint32(edit.entryStart)};
    if (edit.kind == Edit::Kind::Insert) {
        for (Section& section : m_sections) {
            if (section.name == edit.section && section.header >= 0) {
                if (section.indexed)
                    section.entries.insert(std::upper_bound(section.entries.begin(), section.entries.end(), added),
                                           added);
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
    if (edit.markAdded) {
        // The mark goes before everything, and every line moves with the rest.
        m_bytes.prepend(utf8Mark);
        m_textStart = utf8Mark.size();
        for (Section& section : m_sections) {
            if (section.header < 0)
                continue;
            section.header = qint32(section.header + utf8Mark.size());
            section.lastLine = qint32(section.lastLine + utf8Mark.size());
            for (Entry& entry : section.entries)
                entry.start = qint32(entry.start + utf8Mark.size());
        }
    }
}
