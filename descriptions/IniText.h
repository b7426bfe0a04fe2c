#pragma once

#include "descriptions/CodePage.h"
#include "platform/StoreFile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// A key as its asker wrote it, in two parts read one after the other (a folder and a file name), so that
// no joined copy is made for a look-up.
struct WrittenKey {
    QStringView head;
    QStringView tail;
    qsizetype size() const { return head.size() + tail.size(); }
};

// The text of one INI (private profile) file, read and changed by the same rules as the service that
// older installations used, with an index of its first sections and their first entries. Knows nothing
// of where the bytes come from.
class IniText {
public:
    // How the file's text is written, decided for the whole file.
    enum class Encoding {
        Ascii,    // nothing beyond ASCII (read as the code page; a write picks the code page or UTF-8)
        CodePage, // the diskette code page
        Utf8,     // UTF-8 without a mark: every line valid UTF-8, some beyond ASCII
        Utf8Mark, // starts with a UTF-8 byte order mark
        Utf16Le,  // starts with FF FE
    };
    // One write as a change of the working bytes: inserted takes the place of removed bytes from at.
    struct Edit {
        enum class Kind { Replace, Insert, Append } kind = Kind::Replace;
        qsizetype at = 0;
        qsizetype removed = 0;
        QByteArray inserted;
        qsizetype entryStart = 0;  // where the written entry line starts, after the edit
        qsizetype headerStart = 0; // Append: where the new header starts
        Encoding encodingAfter = Encoding::Ascii;
        bool markAdded = false; // a UTF-8 mark goes before everything (a new file of text beyond the code page)
        QString section;        // case-folded
        QString key;            // case-folded
    };

    /// The text of a file's bytes; no bytes at all is a new file.
    IniText(QByteArray fileBytes, std::shared_ptr<const CodePage> codePage);

    Encoding encoding() const { return m_encoding; }
    /// The file's bytes.
    QByteArray fileBytes() const;
    /// Whether writing can keep every byte of the file (a UTF-16 file that is not whole UTF-16 cannot).
    bool writable() const { return m_writable; }

    /// The trimmed, unquoted value of a case-folded key in the first section of a case-folded name;
    /// nothing when the section or the key is absent; "" for a present key without value.
    /// written: the key before folding, when the caller has it: a line holding the key just so is taken
    /// without folding it (keys are mostly stored as they are asked).
    std::optional<QString> value(const QString& foldedSection, const QString& foldedKey,
                                 const WrittenKey* written = nullptr) const;
    /// The change that stores value under key in section; nothing, with the reason, when it cannot be kept.
    std::optional<Edit> editFor(const QString& section, const QString& key, const QString& value,
                                WriteFailure& failure) const;
    /// The file's bytes after the edit.
    QByteArray fileBytesAfter(const Edit& edit) const;
    /// Makes the edit, bringing the index along without reading the text again.
    void apply(const Edit& edit);
    /// Whether the edit leaves the text as it is.
    bool unchangedBy(const Edit& edit) const;

    /// Whether a written line key=value reads back as that entry: no line breaks or NUL, no '=' in the
    /// key, no blanks at either end of the key or section, and no line that reads as a header.
    static bool canStore(const QString& section, const QString& key, const QString& value);

private:
    // One first entry of a key: its hash and where its line starts. Kept sorted, so a store of many
    // keys costs eight bytes a key beyond its bytes; the line itself tells whether it holds the key asked.
    struct Entry {
        quint32 hash = 0;
        qint32 start = 0;
        bool operator<(const Entry& other) const
        {
            return hash != other.hash ? hash < other.hash : start < other.start;
        }
    };
    struct Section {
        QString name;        // case-folded
        qint32 header = 0;   // start of its header line
        qint32 lastLine = 0; // start of its last non-blank line (its header when it holds none)
        QList<Entry> entries;
    };
    struct Span {
        qsizetype start = 0;
        qsizetype contentEnd = 0; // the first NUL or the line end
        qsizetype breakStart = 0;
        qsizetype end = 0;
    };

    void buildIndex();
    Span lineAt(qsizetype start) const;
    QString decoded(const char* text, qsizetype size) const;
    QString folded(const char* text, qsizetype size) const;
    /// The key of the entry line at start, blanks around it left out (start to contentEnd).
    Span keyAt(qsizetype start) const;
    QString foldedKeyAt(qsizetype start) const;
    /// Whether the entry line at start has this key, given folded and, when known, as written.
    bool hasKeyAt(qsizetype start, const QString& foldedKey, const WrittenKey* written) const;
    /// The start of the first entry line of a folded key; -1 when the section has none.
    qsizetype entryOf(const Section& section, const QString& foldedKey, const WrittenKey* written = nullptr) const;
    const Section* sectionNamed(const QString& foldedName) const;
    static quint32 hashOf(const QString& foldedKey);
    /// Orders entries by hash, those of one hash by where their lines start.
    static void sortEntries(QList<Entry>& entries);
    /// The encoding the file reads in once lines of these kinds are in it.
    Encoding encodingFor(qsizetype nonAsciiLines, qsizetype foreignLines) const;
    /// The line's bytes in the given encoding; false when it cannot hold the text.
    bool encoded(const QString& text, bool codePage, QByteArray& bytes) const;
    std::optional<Edit> editIn(const QString& section, const QString& key, const QString& value, bool codePage,
                               WriteFailure& failure) const;
    void countLine(const char* text, qsizetype size, int sign);

    QByteArray m_bytes; // the text as UTF-8 for a UTF-16 file, else the file's bytes
    std::shared_ptr<const CodePage> m_codePage;
    Encoding m_encoding = Encoding::Ascii;
    bool m_writable = true;
    qsizetype m_textStart = 0; // 3 after a UTF-8 mark
    QByteArray m_lineBreak;    // the file's own line end, CR LF when it has none
    qsizetype m_nonAsciiLines = 0;
    qsizetype m_foreignLines = 0;      // lines that are not valid UTF-8
    mutable QList<Section> m_sections; // sections asked for so far (header -1 when absent)
};
