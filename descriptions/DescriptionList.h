#pragma once

#include "descriptions/CodePage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Where a description shown for a file comes from.
enum class DescriptionOrigin { None, Store, DescriptIon, FilesBbs, Archive };

// One folder's descript.ion or files.bbs as read: what each line describes, and where in the file's bytes
// each description lies, so that a save changes the one line and keeps every other byte.
//
// The file's encoding: a mark (UTF-8, UTF-16 LE or BE) decides; else UTF-8 when the whole file, other
// programs' data left out, is valid UTF-8 holding more than ASCII; else the OEM code page. A file is written
// back in the encoding it was read in.
class DescriptionList {
public:
    enum class Kind { DescriptIon, FilesBbs };
    enum class Encoding { OemCodePage, Utf8, Utf8Mark, Utf16Le, Utf16Be };

    DescriptionList() = default;
    static DescriptionList parse(Kind kind, const QByteArray& bytes, int oemCodePage);

    Kind kind() const { return m_kind; }
    Encoding encoding() const { return m_encoding; }
    int oemCodePage() const { return m_oemCodePage; }

    /// As the description box shows it: a multi-line description's lines joined by one blank, other programs'
    /// data areas left out; nothing when the file has no line for the name (names compare ignoring case).
    std::optional<QString> description(const QString& fileName) const;
    /// The names that have a line, as the last line of each spells it, in the order of those lines.
    QStringList names() const;
    /// The whole file's bytes with fileName's description set to text, every other byte kept as it was: the
    /// name's last line gets the text in place of its description (its continuation lines go, its other
    /// programs' data stay); a name without a line gets one at the end; an empty text removes every line of
    /// the name. In the file's own encoding and line ends (a file of ASCII alone may take UTF-8 for text its
    /// code page lacks). A line break or other control character in the text is written as a blank, so that no
    /// text can add a line or another program's data. Nothing when the file's encoding cannot hold the text or
    /// the name; when the name cannot be written so that it reads back (a control character, a '"' in a name
    /// that needs quotes, a files.bbs name starting with '.'); or when the text would not read back as itself
    /// (a no-break space in descript.ion, a literal "\n" in a line where it is a line break, a files.bbs text
    /// starting with a number and a blank on a line without a size before it).
    std::optional<QByteArray> withDescription(const QString& fileName, const QString& text) const;
    /// A new descript.ion holding one line: in the OEM code page when the text fits, else UTF-8 with a mark;
    /// CR LF. Nothing when the name or text cannot be written (see withDescription); an empty text gives an
    /// empty file.
    static std::optional<QByteArray> newFile(const QString& fileName, const QString& text, int oemCodePage);
    /// Whether the file holds no line but blank ones (after a removal: the file may go).
    bool empty() const { return m_empty; }

private:
    struct Entry {
        QString name;
        QString folded;
        qsizetype line = 0;         // index in m_lines of the name's line
        qsizetype textStart = 0;    // unit where the description starts (after the size in files.bbs)
        qsizetype textEnd = 0;      // unit after its last non-blank, before any data area
        QList<qsizetype> following; // lines continuing it
        QList<qsizetype> earlier;   // the lines of the name's earlier lines, and of what continues them
        bool literalBreaks = false; // its literal "\n" are line breaks
        bool unclosedQuote = false; // its name starts with a quote that no other ends
        QString shown;
    };
    struct Line {
        qsizetype start = 0;
        qsizetype end = 0;  // before the line break
        qsizetype next = 0; // after the line break
    };

    /// The file's bytes with the description written in the encoding given; nothing when the encoding cannot
    /// hold it or what is written would not read back as meant.
    std::optional<QByteArray> writtenIn(Encoding encoding, const Entry* entry, const QString& fileName, bool quoted,
                                        const QString& written) const;
    QString decodedUnits(qsizetype from, qsizetype to) const;
    /// The units of text in the file's encoding; false when it cannot hold it.
    bool encodedUnits(const QString& text, Encoding encoding, std::u16string& units) const;
    QByteArray bytesOf(const std::u16string& units, Encoding encoding) const;
    const Entry* entryOf(const QString& folded) const;

    Kind m_kind = Kind::DescriptIon;
    Encoding m_encoding = Encoding::OemCodePage;
    int m_oemCodePage = 437;
    CodePage m_codePage{437};
    bool m_asciiOnly = true; // no unit beyond ASCII outside other programs' data
    bool m_empty = true;
    QByteArray m_mark;      // the bytes of the mark, kept as they are
    QByteArray m_oddByte;   // a UTF-16 file's last byte that makes no unit
    std::u16string m_units; // bytes, or UTF-16 units, after the mark
    std::u16string m_lineBreak = u"\r\n";
    QList<Line> m_lines;
    QList<Entry> m_entries;            // the last line of each name, in file order
    QHash<QString, qsizetype> m_index; // by folded name
};
