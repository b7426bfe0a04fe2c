#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// One INI (private profile) file, read and written by the same rules as the
// service that older installations used, so both can share a file.
//
// Look-ups are answered from the bytes as last read; the file's identity
// (device, inode, size, modification and change time) is checked before each
// one, so a changed or swapped file is read again.
class IniFile {
public:
    // What identifies one version of a file on disk.
    struct Stamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtimeSec = 0;
        qint64 mtimeNsec = 0;
        qint64 ctimeSec = 0;
        qint64 ctimeNsec = 0;
        bool regular = false;
        bool directory = false;
        bool symLink = false;
        bool operator==(const Stamp&) const = default;
    };

    explicit IniFile(QString path = {});

    QString path() const { return m_path; }

    /// The trimmed, unquoted value of key in the first section named section (both ignoring case);
    /// nothing when the file, the section or the key is absent. A present key with an empty value gives "".
    std::optional<QString> value(const QString& section, const QString& key);
    /// The same, for a key already case-folded (QString::toCaseFolded()), as a caller asking several files has.
    std::optional<QString> foldedValue(const QString& section, const QString& foldedKey);

    /// Stores value under key in section, keeping every other byte of the file; atomic and durable.
    /// True when the file holds the value afterwards (also when it already did and was left alone);
    /// false when it could not be written, the file then being untouched.
    bool write(const QString& section, const QString& key, const QString& value);

    /// Whether the file was there, as a regular file, at the last look-up or write.
    bool present() const { return m_index.has_value(); }

    /// How many times the file's bytes were read from disk (look-ups served from the copy do not count).
    int readCount() const { return m_readCount; }

    /// The same look-up on the bytes of a file.
    static std::optional<QString> valueIn(const QByteArray& bytes, const QString& section, const QString& key);
    /// The bytes of the file after the write; nothing when the section, key or value cannot be stored.
    static std::optional<QByteArray> bytesAfterWrite(const QByteArray& bytes, const QString& section,
                                                     const QString& key, const QString& value);
    /// Whether a write of these could be read back as written: no line breaks or NUL anywhere, no '=' in
    /// the key, no blanks at either end of the key or section, and a key that does not read as a header.
    static bool canStore(const QString& section, const QString& key, const QString& value);
    /// The identity of the file at path, following symbolic links (symLink tells whether path itself is
    /// one); nothing when there is nothing there.
    static std::optional<Stamp> stampOf(const QString& path);
    /// The same for a path already in the file system's encoding (QFile::encodeName()).
    static std::optional<Stamp> stampOfNative(const QByteArray& nativePath);

private:
    // Offsets are 32 bits: a line per entry of a large store adds up, and no store file comes near
    // maxFileSize.
    struct Line {
        qint32 start = 0;      // first byte of the line
        qint32 contentEnd = 0; // end of what is read: the first NUL or the line end
        qint32 breakStart = 0; // first byte of the line end (== end when the last line has none)
        qint32 end = 0;        // first byte after the line end
    };
    // A larger file is taken for one that cannot be read, and so is never rewritten.
    static constexpr qsizetype maxFileSize = 1 << 30;
    struct Section {
        int lastEntry = 0; // last non-blank line of the section (its header when it holds none)
        // Hash of each case-folded key -> line of its first entry. Only hashes are kept, not copies of
        // the keys, so a store of many thousand keys costs little beyond its bytes; the line itself
        // tells whether it holds the key asked for. A key whose hash another key already has goes to
        // collided, by its folded text.
        QHash<size_t, int> keys;
        QHash<QString, int> collided;
    };
    struct Index {
        QByteArray bytes;
        qsizetype textStart = 0; // 3 after a UTF-8 byte order mark, else 0
        QList<Line> lines;
        QList<Section> sections;             // first section of each name, in file order
        QHash<QString, qsizetype> sectionAt; // case-folded name -> its entry in sections
        QByteArray lineBreak;                // the file's own line end, CR LF when it has none
    };
    // One write as a change of bytes: inserted takes the place of removed bytes from at.
    struct Edit {
        enum class Kind { Replace, Insert, Append } kind = Kind::Replace;
        int line = 0; // Replace: the line rewritten; Insert: the line the new entry follows
        qsizetype at = 0;
        qsizetype removed = 0;
        QByteArray inserted;
        bool leadingBreak = false; // inserted starts with a line end for the file's unended last line
        QString section;           // case-folded
        QString key;               // case-folded
    };

    static Index indexOf(QByteArray bytes);
    static QString lineText(const Index& index, const Line& line);
    // The case-folded key of an entry line.
    static QString foldedKeyOf(const Index& index, const Line& line);
    // The line of the first entry of a case-folded key in section; -1 when it has none.
    static int lineOfKey(const Index& index, const Section& section, const QString& foldedKey);
    // Records line as the first entry of a case-folded key that section does not hold yet.
    static void addKey(Section& section, const QString& foldedKey, int line);
    static std::optional<QString> foldedValueIn(const Index& index, const QString& section, const QString& key);
    static std::optional<Edit> editFor(const Index& index, const QString& section, const QString& key,
                                       const QString& value);
    static QByteArray applied(const QByteArray& bytes, const Edit& edit);
    // Brings the index of the bytes before the edit to the bytes after it without parsing them again.
    static void update(Index& index, const Edit& edit, QByteArray bytes);
    // The current content, from the copy when the file is unchanged; nothing when there is no regular
    // file; readFailed tells a file that exists but could not be read.
    const Index* current(bool& readFailed);

    QString m_path;
    QByteArray m_nativePath;
    std::optional<Index> m_index;
    Stamp m_stamp;
    int m_readCount = 0;
    QString m_section; // the section last asked for, and its folded form
    QString m_foldedSection;
};
