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
        Ascii,    // nothing beyond ASCII: code-page text (only a new file may become UTF-8)
        CodePage, // the diskette code page
        Utf8,     // UTF-8 without a mark: valid UTF-8 throughout, beyond ASCII only in what the code page holds
        Utf8Mark, // starts with a UTF-8 byte order mark
        Utf16Le,  // starts with FF FE
        Utf16Be,  // starts with FE FF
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
        // A UTF-8 mark goes before everything: a new file, or one of UTF-8 without a mark, takes text beyond the
        // code page (without the mark the file would read in the code page).
        bool markAdded = false;
        QString section; // case-folded
        QString key;     // case-folded
    };

    /// The text of a file's bytes; no bytes at all is a new file. A UTF-16 file's bytes are let go once
    /// turned into its working text.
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
    // Later lines of a key are not kept, and the index of a section never takes more than half the file's
    // size (a section of more keys than that is looked through line by line).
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
        bool indexed = true; // false: too many keys for the index, entries is empty
        QList<Entry> entries;
    };
    struct Span {
        qsizetype start = 0;
        qsizetype contentEnd = 0; // the first NUL or the line end
        qsizetype breakStart = 0;
        qsizetype end = 0;
    };

    void buildIndex();
    void readUtf16(const QByteArray& fileBytes, bool bigEndian);
    /// The bytes of a UTF-16 file of this working text.
    QByteArray utf16Of(const QByteArray& text) const;
    /// Whether lines are read by characters of the code page (a file in a double-byte code page).
    bool byCharacters() const;
    /// Whether the line is a section header, given its first non-blank byte; its name, trimmed, when it is.
    bool isHeader(const Span& line, qsizetype first, qsizetype& nameStart, qsizetype& nameEnd) const;
    /// Whether bytes written in the file's way hold a ']' (by characters in a double-byte code page).
    bool holdsCloseBracket(const QByteArray& bytes, bool codePage) const;
    /// Whether a line beyond ASCII reads as UTF-8 that the code page could hold too.
    bool readsAsUtf8(const char* text, qsizetype size) const;
    /// Whether text holds a character the code page cannot hold.
    bool beyondCodePage(const QString& text) const;
    quint32 hashAt(qsizetype start) const;
    /// Whether the entry lines at a and b have the same key.
    bool sameKeyAt(qsizetype a, qsizetype b) const;
    /// Indexes the entry lines from 'from' up to 'to', 'count' of them.
    void indexEntries(Section& section, qsizetype from, qsizetype to, qsizetype count) const;
    /// Sorts entries from 'sorted' on and leaves only the first line of each key, merged with those before
    /// 'sorted' (already sorted, each the first of its key).
    void mergeFirstEntries(QList<Entry>& entries, qsizetype sorted, bool roomToSort) const;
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
    /// Orders entries by hash, those of one hash by where their lines start; roomToSort: memory for a copy.
    static void sortEntries(Entry* begin, Entry* end, bool roomToSort);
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
