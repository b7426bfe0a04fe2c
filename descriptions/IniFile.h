#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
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

    /// Stores value under key in section, keeping every other byte of the file; atomic and durable.
    /// True when the file holds the value afterwards (also when it already did and was left alone);
    /// false when it could not be written, the file then being untouched.
    bool write(const QString& section, const QString& key, const QString& value);

    /// Whether the file was there, as a regular file, at the last look-up or write.
    bool present() const { return m_index != nullptr; }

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

private:
    struct Line {
        qsizetype start = 0;      // first byte of the line
        qsizetype contentEnd = 0; // end of what is read: the first NUL or the line end
        qsizetype breakStart = 0; // first byte of the line end (== end when the last line has none)
        qsizetype end = 0;        // first byte after the line end
    };
    struct Section {
        int header = 0;     // line of the header
        int lastEntry = 0;  // last non-blank line of the section (the header when it holds none)
        QHash<QString, int> keys; // case-folded key -> line of its first entry
    };
    struct Index {
        QByteArray bytes;
        qsizetype textStart = 0; // 3 after a UTF-8 byte order mark, else 0
        QList<Line> lines;
        QList<Section> sections;            // first section of each name, in file order
        QHash<QString, qsizetype> sectionAt; // case-folded name -> its entry in sections
        QByteArray lineBreak;               // the file's own line end, CR LF when it has none
    };

    static std::shared_ptr<const Index> indexOf(QByteArray bytes);
    static QString lineText(const Index& index, const Line& line);
    static std::optional<QString> valueIn(const Index& index, const QString& section, const QString& key);
    static std::optional<QByteArray> bytesAfterWrite(const Index& index, const QString& section,
                                                     const QString& key, const QString& value);
    // The current content, from the copy when the file is unchanged; nothing when there is no regular
    // file; readFailed tells a file that exists but could not be read.
    std::shared_ptr<const Index> current(bool& readFailed);

    QString m_path;
    std::shared_ptr<const Index> m_index;
    Stamp m_stamp;
    int m_readCount = 0;
};
