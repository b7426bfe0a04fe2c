#include "descriptions/DescriptionList.h"

#include "descriptions/CodePage.h"
#include "platform/NativeName.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace {

constexpr char16_t dataMark = 0x04;      // starts another program's data, to the end of the line
constexpr char16_t lineBreakMark = 0xC2; // the data ID that says the text's literal "\n" are line breaks
constexpr char16_t noBreakSpace = 0xA0;

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

bool isLineEnd(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

// The parts of a multi-line description, each trimmed, joined by one blank (empty parts left out).
QString joinedParts(const QString& text, QStringView separator)
{
    if (!text.contains(separator))
        return text;
    QStringList parts;
    for (const QStringView part : QStringView(text).split(separator)) {
        const QStringView trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts += trimmed.toString();
    }
    return parts.join(u' ');
}

// The text as a line can hold it: a control character (a line break above all) becomes a blank, so that
// no text adds a line or another program's data; blanks at either end go, as a read drops them.
QString lineText(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    }
    return result.trimmed();
}

// Whether the name can be written so that it reads back as itself; quoted: it must be quoted.
bool writableName(const QString& name, bool& quoted)
{
    if (name.isEmpty())
        return false;
    quoted = name.startsWith(u'"');
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
        if (isBlank(c.unicode()))
            quoted = true;
    }
    return !(quoted && name.contains(u'"'));
}

QString nameField(const QString& name, bool quoted)
{
    return quoted ? u'"' + name + u'"' : name;
}

// The description a written text shows as.
QString shownOf(const QString& text, DescriptionList::Kind kind, bool literalBreaks)
{
    if (kind != DescriptionList::Kind::DescriptIon)
        return text;
    QString shown = joinedParts(text, QStringView(u"\u00A0"));
    if (literalBreaks)
        shown = joinedParts(shown, u"\\n");
    return shown;
}

// A name as compared ignoring case. Names are mostly ASCII: those are folded here without the Unicode
// tables, and one without a capital letter is shared as it stands.
QString foldedName(const QString& name)
{
    const QChar* units = name.constData();
    const qsizetype size = name.size();
    qsizetype firstCapital = -1;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i].unicode();
        if (c >= 0x80)
            return name.toCaseFolded();
        if (firstCapital < 0 && c >= u'A' && c <= u'Z')
            firstCapital = i;
    }
    if (firstCapital < 0)
        return name;
    QString folded = name;
    QChar* out = folded.data();
    for (qsizetype i = firstCapital; i < size; ++i) {
        const char16_t c = out[i].unicode();
        if (c >= u'A' && c <= u'Z')
            out[i] = QChar(char16_t(c + (u'a' - u'A')));
    }
    return folded;
}

std::u16string unitsOfBytes(const QByteArray& bytes)
{
    // Each byte widened as it is copied: the string is not filled first.
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.constData());
    return std::u16string(begin, begin + bytes.size());
}

QByteArray bytesOfUnits(const std::u16string& units, size_t from, size_t to)
{
    QByteArray bytes(qsizetype(to - from), Qt::Uninitialized);
    for (size_t i = from; i < to; ++i)
        bytes[qsizetype(i - from)] = char(units[i]);
    return bytes;
}

// Whether bytes from..to are valid UTF-8 throughout.
bool validUtf8(const char* bytes, qsizetype from, qsizetype to, bool& nonAscii)
{
    qsizetype i = from;
    while (i < to) {
        // Most bytes are ASCII: they are passed over here, eight at a time, rather than one call each.
        if (to - i >= 8) {
            quint64 eight = 0;
            std::memcpy(&eight, bytes + i, 8);
            if ((eight & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        if (quint8(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const int length = utf8SequenceLength(bytes, i, to);
        if (length == 0)
            return false;
        nonAscii = nonAscii || length > 1;
        i += length;
    }
    return true;
}

} // namespace

DescriptionList DescriptionList::parse(Kind kind, const QByteArray& bytes, int oemCodePage)
{
    DescriptionList list;
    list.m_kind = kind;
    list.m_oemCodePage = oemCodePage;
    list.m_codePage = CodePage(oemCodePage);

    if (bytes.startsWith("\xEF\xBB\xBF")) {
        list.m_encoding = Encoding::Utf8Mark;
        list.m_mark = bytes.left(3);
        list.m_units = unitsOfBytes(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool bigEndian = bytes.at(0) == '\xFE';
        list.m_encoding = bigEndian ? Encoding::Utf16Be : Encoding::Utf16Le;
        list.m_mark = bytes.left(2);
        const qsizetype count = (bytes.size() - 2) / 2;
        list.m_units.resize(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            const auto a = quint8(bytes.at(2 + 2 * i));
            const auto b = quint8(bytes.at(3 + 2 * i));
            list.m_units[size_t(i)] = bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
        }
        if ((bytes.size() - 2) % 2 != 0)
            list.m_oddByte = bytes.right(1);
    } else {
        list.m_units = unitsOfBytes(bytes);
    }

    // Lines, and the file's own line end; where each line's own text ends (other programs' data are no
    // text). A file of n line feeds has about n lines.
    const std::u16string& units = list.m_units;
    const bool dataAreas = kind == Kind::DescriptIon;
    list.m_lines.reserve(qsizetype(std::count(units.begin(), units.end(), u'\n')) + 1);
    QList<qsizetype> textEnds;
    textEnds.reserve(list.m_lines.capacity());
    bool breakSeen = false;
    size_t i = 0;
    while (i < units.size()) {
        Line line;
        line.start = qsizetype(i);
        qsizetype textEnd = -1;
        for (; i < units.size(); ++i) {
            // The line ends and the data mark are all below 14: most units are told apart by one test.
            const char16_t c = units[i];
            if (c > u'\r')
                continue;
            if (isLineEnd(c))
                break;
            if (dataAreas && textEnd < 0 && c == dataMark)
                textEnd = qsizetype(i);
        }
        line.end = qsizetype(i);
        textEnds += textEnd < 0 ? line.end : textEnd;
        if (i < units.size()) {
            const size_t breakStart = i;
            i += units[i] == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n' ? 2 : 1;
            if (!breakSeen) {
                list.m_lineBreak = units.substr(breakStart, i - breakStart);
                breakSeen = true;
            }
        }
        line.next = qsizetype(i);
        list.m_lines += line;
    }

    if (list.m_mark.isEmpty()) {
        // Without a mark the units are the bytes themselves, at the same places.
        bool nonAscii = false;
        bool valid = true;
        for (qsizetype k = 0; k < list.m_lines.size() && valid; ++k)
            valid = validUtf8(bytes.constData(), list.m_lines[k].start, textEnds[k], nonAscii);
        list.m_asciiOnly = !nonAscii && valid;
        list.m_encoding = valid && nonAscii ? Encoding::Utf8 : Encoding::OemCodePage;
    } else {
        list.m_asciiOnly = false;
    }

    // Every name line with the lines that continue it, in file order.
    QList<Entry> records;
    records.reserve(list.m_lines.size());
    for (qsizetype k = 0; k < list.m_lines.size(); ++k) {
        const Line& line = list.m_lines[k];
        qsizetype first = line.start;
        while (first < line.end && isBlank(units[size_t(first)]))
            ++first;
        if (first == line.end)
            continue; // an empty line
        list.m_empty = false;
        qsizetype textStart = -1; // where a continuation's text starts
        if (kind == Kind::DescriptIon && first > line.start)
            textStart = first;
        else if (kind == Kind::FilesBbs && units[size_t(first)] == u'|')
            textStart = first + 1;
        if (textStart >= 0) {
            if (!records.isEmpty()) {
                qsizetype end = textEnds[k];
                while (end > textStart && isBlank(units[size_t(end - 1)]))
                    --end;
                const QString part = list.decodedUnits(textStart, end).trimmed();
                Entry& last = records.last();
                last.following += k;
                if (!part.isEmpty())
                    last.shown += last.shown.isEmpty() ? part : u' ' + part;
            }
            continue;
        }
        if (first > line.start || (kind == Kind::FilesBbs && units[size_t(first)] == u'.'))
            continue; // a comment, or a files.bbs line that is neither entry nor continuation

        Entry entry;
        entry.line = k;
        qsizetype at = first;
        if (units[size_t(at)] == u'"') {
            qsizetype close = at + 1;
            while (close < line.end && units[size_t(close)] != u'"')
                ++close;
            entry.name = list.decodedUnits(at + 1, close);
            entry.unclosedQuote = close == line.end;
            at = close < line.end ? close + 1 : close;
        } else {
            while (at < line.end && !isBlank(units[size_t(at)]) && !(dataAreas && units[size_t(at)] == dataMark))
                ++at;
            entry.name = list.decodedUnits(first, at);
        }
        if (entry.name.isEmpty())
            continue; // a quoted name with nothing in it describes no file
        const qsizetype textEnd = std::max(at, textEnds[k]);
        while (at < textEnd && isBlank(units[size_t(at)]))
            ++at;
        if (kind == Kind::FilesBbs) {
            // A size before the description, and the blanks after it.
            qsizetype after = at;
            bool digit = false;
            while (after < textEnd && (QChar::isDigit(units[size_t(after)]) || units[size_t(after)] == u',' ||
                                       units[size_t(after)] == u'.')) {
                digit = digit || QChar::isDigit(units[size_t(after)]);
                ++after;
            }
            if (digit && after < textEnd && isBlank(units[size_t(after)])) {
                while (after < textEnd && isBlank(units[size_t(after)]))
                    ++after;
                at = after;
            }
        }
        entry.textStart = at;
        entry.textEnd = textEnd;
        while (entry.textEnd > entry.textStart && isBlank(units[size_t(entry.textEnd - 1)]))
            --entry.textEnd;
        const bool literalBreaks = dataAreas && line.end - line.start >= 2 && units[size_t(line.end - 2)] == dataMark &&
                                   units[size_t(line.end - 1)] == lineBreakMark;
        entry.literalBreaks = literalBreaks;
        entry.shown = shownOf(list.decodedUnits(entry.textStart, entry.textEnd), kind, literalBreaks);
        entry.folded = foldedName(entry.name);
        records.append(std::move(entry));
    }

    // The last line of a name wins; the earlier ones go with it when it is removed. Mostly every name has one
    // line, and the records are the entries as they stand.
    QHash<QString, qsizetype> lastOf;
    lastOf.reserve(records.size());
    bool repeated = false;
    for (qsizetype r = 0; r < records.size(); ++r) {
        const qsizetype before = lastOf.size();
        lastOf.insert(records[r].folded, r);
        repeated = repeated || lastOf.size() == before;
    }
    if (!repeated) {
        list.m_entries = std::move(records);
        list.m_index = std::move(lastOf);
        return list;
    }
    QHash<QString, QList<qsizetype>> earlierLines;
    for (qsizetype r = 0; r < records.size(); ++r) {
        if (lastOf.value(records[r].folded) != r) {
            QList<qsizetype>& lines = earlierLines[records[r].folded];
            lines += records[r].line;
            lines += records[r].following;
        }
    }
    list.m_entries.reserve(lastOf.size());
    for (qsizetype r = 0; r < records.size(); ++r) {
        if (lastOf.value(records[r].folded) != r)
            continue;
        Entry& entry = records[r];
        entry.earlier = earlierLines.value(entry.folded);
        list.m_entries.append(std::move(entry));
    }
    list.m_index.reserve(list.m_entries.size());
    for (qsizetype e = 0; e < list.m_entries.size(); ++e)
        list.m_index.insert(list.m_entries[e].folded, e);
    return list;
}

QString DescriptionList::decodedUnits(qsizetype from, qsizetype to) const
{
    const char16_t* begin = m_units.data() + from;
    const char16_t* end = m_units.data() + to;
    // ASCII reads as itself in every encoding and code page taken.
    const bool plain = m_encoding == Encoding::Utf16Le || m_encoding == Encoding::Utf16Be ||
                       std::all_of(begin, end, [](char16_t c) { return c < 0x80; });
    if (plain)
        return QString(reinterpret_cast<const QChar*>(begin), to - from);
    QVarLengthArray<char, 256> bytes(to - from);
    std::transform(begin, end, bytes.begin(), [](char16_t c) { return char(c); });
    const bool utf8 = m_encoding == Encoding::Utf8 || m_encoding == Encoding::Utf8Mark;
    return (utf8 ? CodePage(65001) : m_codePage).decode(bytes.constData(), bytes.size());
}

bool DescriptionList::encodedUnits(const QString& text, Encoding encoding, std::u16string& units) const
{
    if (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) {
        units.assign(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
        return true;
    }
    QByteArray bytes;
    const bool utf8 = encoding == Encoding::Utf8 || encoding == Encoding::Utf8Mark;
    if (!(utf8 ? CodePage(65001) : m_codePage).encode(text, bytes))
        return false;
    units = unitsOfBytes(bytes);
    return true;
}

QByteArray DescriptionList::bytesOf(const std::u16string& units, Encoding encoding) const
{
    QByteArray bytes = m_mark;
    if (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) {
        bytes.reserve(bytes.size() + qsizetype(units.size()) * 2 + m_oddByte.size());
        for (const char16_t u : units) {
            const char high = char(u >> 8);
            const char low = char(u & 0xFF);
            if (encoding == Encoding::Utf16Be)
                bytes.append(high).append(low);
            else
                bytes.append(low).append(high);
        }
        return bytes + m_oddByte;
    }
    return bytes + bytesOfUnits(units, 0, units.size());
}

const DescriptionList::Entry* DescriptionList::entryOf(const QString& folded) const
{
    const auto found = m_index.constFind(folded);
    return found == m_index.cend() ? nullptr : &m_entries[*found];
}

std::optional<QString> DescriptionList::description(const QString& fileName) const
{
    const Entry* entry = entryOf(foldedName(fileName));
    if (!entry)
        return std::nullopt;
    return entry->shown;
}

QStringList DescriptionList::names() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        result += entry.name;
    return result;
}

std::optional<QByteArray> DescriptionList::withDescription(const QString& fileName, const QString& text) const
{
    bool quoted = false;
    if (!writableName(fileName, quoted))
        return std::nullopt;
    const QString written = lineText(text);
    const Entry* entry = entryOf(foldedName(fileName));
    if (!entry && written.isEmpty())
        return bytesOf(m_units, m_encoding);
    // In the file's encoding; a file of ASCII alone may take UTF-8 instead, which its other lines read the
    // same in.
    if (std::optional<QByteArray> bytes = writtenIn(m_encoding, entry, fileName, quoted, written))
        return bytes;
    if (m_encoding == Encoding::OemCodePage && m_asciiOnly)
        return writtenIn(Encoding::Utf8, entry, fileName, quoted, written);
    return std::nullopt;
}

std::optional<QByteArray> DescriptionList::writtenIn(Encoding encoding, const Entry* entry, const QString& fileName,
                                                     bool quoted, const QString& written) const
{
    std::u16string textUnits;
    std::u16string nameUnits;
    if (!encodedUnits(written, encoding, textUnits) ||
        (!entry && !encodedUnits(nameField(fileName, quoted), encoding, nameUnits)))
        return std::nullopt;

    std::u16string units;
    units.reserve(m_units.size() + textUnits.size() + nameUnits.size() + 8);
    if (!entry) {
        units = m_units;
        if (!units.empty() && !isLineEnd(units.back()))
            units += m_lineBreak;
        units += nameUnits;
        units += u' ';
        units += textUnits;
        units += m_lineBreak;
    } else {
        // A removal takes the name's earlier lines too, which would read once the last one is gone.
        QList<qsizetype> removed = entry->following;
        if (written.isEmpty())
            removed += entry->earlier + QList<qsizetype>{entry->line};
        qsizetype from = 0;
        for (qsizetype k = 0; k < m_lines.size(); ++k) {
            const Line& line = m_lines[k];
            if (removed.contains(k)) {
                units.append(m_units, size_t(from), size_t(line.start - from));
                from = line.next;
            } else if (k == entry->line) {
                units.append(m_units, size_t(from), size_t(entry->textStart - from));
                // A line of the name alone gets the blank that separates its description (and the quote
                // that ends the name, when it has none).
                if (entry->unclosedQuote)
                    units += u'"';
                if (entry->textStart == entry->textEnd &&
                    (entry->unclosedQuote || !isBlank(m_units[size_t(entry->textStart - 1)])))
                    units += u' ';
                units += textUnits;
                from = entry->textEnd;
            }
        }
        units.append(m_units, size_t(from), std::u16string::npos);
    }

    // What is written must read back: the one description as the text (a no-break space, or a literal "\n"
    // in a line of that form, would read as a line break), every other the same, the file in the encoding it
    // was written in (code page bytes can happen to read as UTF-8).
    const QByteArray bytes = bytesOf(units, encoding);
    const DescriptionList after = parse(m_kind, bytes, m_oemCodePage);
    if (after.m_encoding != encoding && !after.m_asciiOnly)
        return std::nullopt;
    const QString key = foldedName(fileName);
    for (const Entry& other : m_entries) {
        if (other.folded != key && after.description(other.name) != other.shown)
            return std::nullopt;
    }
    const Entry* now = after.entryOf(key);
    if (written.isEmpty() ? now != nullptr : !now || now->shown != written)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> DescriptionList::newFile(const QString& fileName, const QString& text, int oemCodePage)
{
    bool quoted = false;
    if (!writableName(fileName, quoted))
        return std::nullopt;
    const QString written = lineText(text);
    if (written.isEmpty())
        return QByteArray();
    const QString line = nameField(fileName, quoted) + u' ' + written + QStringLiteral("\r\n");
    QByteArray bytes;
    if (CodePage(oemCodePage).encode(line, bytes)) {
        // Code page bytes that happen to be UTF-8 would read as UTF-8: those get the mark.
        const DescriptionList read = parse(Kind::DescriptIon, bytes, oemCodePage);
        if (read.m_encoding == Encoding::OemCodePage && read.description(fileName) == written)
            return bytes;
    }
    const QByteArray utf8 = "\xEF\xBB\xBF" + line.toUtf8();
    if (parse(Kind::DescriptIon, utf8, oemCodePage).description(fileName) != written)
        return std::nullopt;
    return utf8;
}
