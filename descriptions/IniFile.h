#pragma once

#include "descriptions/CodePage.h"
#include "descriptions/IniText.h"
#include "platform/StoreFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

// One INI (private profile) file on disk, read and written by the same rules as the service that older
// installations used, so both can share a file.
//
// Look-ups are answered from the text as last read; the file's identity (device, inode, size,
// modification and change time) is checked before each one, so a changed or swapped file is read again.
class IniFile {
public:
    /// codePage: the 8-bit code page of files that are not UTF-8 or UTF-16 (and of new text that fits it).
    explicit IniFile(QString path = {}, int codePage = 1252);

    QString path() const { return m_path; }

    /// The trimmed, unquoted value of key in the first section named section (both ignoring case);
    /// nothing when the file, the section or the key is absent. A present key with an empty value gives "".
    std::optional<QString> value(const QString& section, const QString& key);
    /// The same, for a key already case-folded (QString::toCaseFolded()), as a caller asking several files has.
    std::optional<QString> foldedValue(const QString& section, const QString& foldedKey);
    /// Checks the file on disk now, reading it again when it changed; whether there is a text to look in.
    /// A caller asking several keys in one look-up checks once and then asks with foldedValueAsRead().
    /// readFailed, when given, tells a file that is there but could not be read (an input/output error).
    bool refresh(bool* readFailed = nullptr);
    /// foldedValue() from the text as last checked, without going to the disk; written: the key before
    /// folding, when the caller has it (a line with the key just so is found without folding it).
    std::optional<QString> foldedValueAsRead(const QString& section, const QString& foldedKey,
                                             const WrittenKey* written = nullptr);

    /// Stores value under key in section, keeping every other byte of the file; atomic and durable.
    /// True when the file holds the value afterwards (also when it already did and was left alone);
    /// false when it could not be written, the file then being untouched (lastFailure() tells why).
    /// guard: the medium the file belongs on, and the caller's say in waiting and abandoning (see SaveGuard).
    bool write(const QString& section, const QString& key, const QString& value, const SaveGuard& guard = {});
    /// The same for several keys and values (key, value) in one replace of the file: all or none are stored.
    bool write(const QString& section, const QList<std::pair<QString, QString>>& entries, const SaveGuard& guard = {});
    /// Why the last write failed; None after one that worked.
    WriteFailure lastFailure() const { return m_failure; }

    /// The file's identity when last checked (meaningful while present()).
    const FileStamp& stamp() const { return m_stamp; }
    /// Whether the file was there, as a regular file, at the last look-up or write.
    bool present() const { return m_text.has_value(); }
    /// How the file's text is written, as last read.
    std::optional<IniText::Encoding> encoding() const;

    /// How many times the file's bytes were read from disk (look-ups served from the copy do not count).
    int readCount() const { return m_readCount; }

    /// The same look-up on the bytes of a file.
    static std::optional<QString> valueIn(const QByteArray& bytes, const QString& section, const QString& key,
                                          int codePage = 1252);
    /// The bytes of the file after the write; nothing when the section, key or value cannot be stored.
    static std::optional<QByteArray> bytesAfterWrite(const QByteArray& bytes, const QString& section,
                                                     const QString& key, const QString& value, int codePage = 1252);
    /// Whether a write of these could be read back as written (see IniText::canStore()).
    static bool canStore(const QString& section, const QString& key, const QString& value)
    {
        return IniText::canStore(section, key, value);
    }

    /// A larger file is taken for one that cannot be read.
    static constexpr qsizetype maxFileSize = qsizetype(1) << 30;
    /// A larger one is read, but never rewritten: a store of its size is not one this program made.
    static constexpr qsizetype maxWritableSize = qsizetype(64) << 20;

private:
    // The current content, from the copy when the file is unchanged; nothing when there is no regular
    // file; readFailed tells a file that exists but could not be read.
    const IniText* current(bool& readFailed);
    /// The same, with the file's identity as just taken.
    const IniText* current(const std::optional<FileStamp>& stamp, bool& readFailed);
    bool failed(WriteFailure failure);

    QString m_path;
    QByteArray m_nativePath;
    std::shared_ptr<const CodePage> m_codePage;
    std::optional<IniText> m_text;
    FileStamp m_stamp;
    int m_readCount = 0;
    WriteFailure m_failure = WriteFailure::None;
    QString m_section; // the section last asked for, and its folded form
    QString m_foldedSection;
};
