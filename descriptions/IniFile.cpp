#include "descriptions/IniFile.h"

#include "platform/NativeName.h"

#include <new>

IniFile::IniFile(QString path, int codePage)
    : m_path(std::move(path)), m_nativePath(toNativeName(m_path)), m_codePage(std::make_shared<CodePage>(codePage))
{
}

std::optional<IniText::Encoding> IniFile::encoding() const
{
    if (!m_text)
        return std::nullopt;
    return m_text->encoding();
}

std::optional<QString> IniFile::valueIn(const QByteArray& bytes, const QString& section, const QString& key,
                                        int codePage)
{
    const IniText text(bytes, std::make_shared<CodePage>(codePage));
    return text.value(section.toCaseFolded(), key.toCaseFolded());
}

std::optional<QByteArray> IniFile::bytesAfterWrite(const QByteArray& bytes, const QString& section, const QString& key,
                                                   const QString& value, int codePage)
{
    const IniText text(bytes, std::make_shared<CodePage>(codePage));
    WriteFailure failure = WriteFailure::None;
    const std::optional<IniText::Edit> edit = text.editFor(section, key, value, failure);
    if (!edit)
        return std::nullopt;
    return text.fileBytesAfter(*edit);
}

const IniText* IniFile::current(bool& readFailed)
{
    return current(fileStampOf(m_nativePath), readFailed);
}

const IniText* IniFile::current(const std::optional<FileStamp>& stamp, bool& readFailed)
{
    readFailed = false;
    if (!stamp || !stamp->regular) {
        m_text.reset();
        return nullptr;
    }
    if (m_text && *stamp == m_stamp)
        return &*m_text;
    m_text.reset();

    QByteArray bytes;
    FileStamp read;
    switch (readFileBounded(m_nativePath, maxFileSize, bytes, read)) {
    case ReadResult::Absent:
        return nullptr;
    case ReadResult::Failed:
        readFailed = true;
        return nullptr;
    case ReadResult::Read:
        break;
    }
    try {
        m_text.emplace(std::move(bytes), m_codePage);
    } catch (const std::bad_alloc&) {
        // Too large for the memory there is: read as a file that cannot be read, never as an abort.
        m_text.reset();
        readFailed = true;
        return nullptr;
    }
    m_stamp = read;
    m_stamp.symLink = stamp->symLink;
    ++m_readCount;
    return &*m_text;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key)
{
    return foldedValue(section, key.toCaseFolded());
}

std::optional<QString> IniFile::foldedValue(const QString& section, const QString& foldedKey)
{
    if (!refresh())
        return std::nullopt;
    return foldedValueAsRead(section, foldedKey);
}

bool IniFile::refresh(bool* readFailed)
{
    bool failed = false;
    const bool present = current(failed) != nullptr;
    if (readFailed)
        *readFailed = failed;
    return present;
}

std::optional<QString> IniFile::foldedValueAsRead(const QString& section, const QString& foldedKey,
                                                  const WrittenKey* written)
{
    if (!m_text)
        return std::nullopt;
    if (section != m_section) {
        m_section = section;
        m_foldedSection = section.toCaseFolded();
    }
    try {
        return m_text->value(m_foldedSection, foldedKey, written);
    } catch (const std::bad_alloc&) {
        // The index gives way to reading line by line when memory runs short; what is left is the answer's own.
        return std::nullopt;
    }
}

bool IniFile::failed(WriteFailure failure)
{
    m_failure = failure;
    return false;
}

bool IniFile::write(const QString& section, const QString& key, const QString& value, const SaveGuard& guard)
{
    return write(section, QList<std::pair<QString, QString>>{{key, value}}, guard);
}

bool IniFile::write(const QString& section, const QList<std::pair<QString, QString>>& entries, const SaveGuard& guard)
{
    m_failure = WriteFailure::None;
    if (m_path.isEmpty())
        return failed(WriteFailure::Other);
    for (const auto& [key, value] : entries) {
        if (!canStore(section, key, value))
            return failed(WriteFailure::Unstorable);
    }
    // One save at a time into this folder, among all processes: the file is read again under the lock
    // when another one changed it, so its change is kept.
    const qsizetype slash = m_path.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : m_path.left(slash);
    // The folder is opened once: the lock, the medium's check and the new file all go through that handle.
    StoreFolder store(folder);
    if (const WriteFailure locked = store.lock(guard); locked != WriteFailure::None)
        return failed(locked);
    // Checked under the lock, after any wait for it: the medium may have gone or changed meanwhile.
    if (const WriteFailure medium = store.checkMedium(guard); medium != WriteFailure::None)
        return failed(medium);
    store.removeLeftovers(store.held());
    const std::optional<FileStamp> before = fileStampOf(m_nativePath);
    // Never through a link, never over a folder or device.
    if (before && (before->symLink || !before->regular))
        return failed(WriteFailure::NotRegular);
    bool readFailed = false;
    // The identity just taken serves: on a slow diskette each look at the file is a trip to the drive.
    const IniText* text = current(before, readFailed);
    // An existing file we cannot read must not be replaced by one holding only this entry.
    if (!text && readFailed)
        return failed(WriteFailure::ReadError);
    if (!text && before)
        return failed(WriteFailure::Unreadable);
    if (text && m_stamp.size > maxWritableSize)
        return failed(WriteFailure::Unreadable);

    IniText fresh(QByteArray(), m_codePage);
    const IniText& base = text ? *text : fresh;
    WriteFailure failure = WriteFailure::None;
    std::optional<IniText::Edit> edit;
    // Several entries are edited into a copy, one after the other, and the copy is written once.
    std::optional<IniText> edited;
    QByteArray bytes;
    try {
        if (entries.size() == 1) {
            edit = base.editFor(section, entries.first().first, entries.first().second, failure);
            if (!edit)
                return failed(failure);
            if (text && base.unchangedBy(*edit))
                return true;
            bytes = base.fileBytesAfter(*edit);
        } else {
            edited.emplace(base);
            bool changed = false;
            for (const auto& [key, value] : entries) {
                const std::optional<IniText::Edit> one = edited->editFor(section, key, value, failure);
                if (!one)
                    return failed(failure);
                if (!edited->unchangedBy(*one)) {
                    edited->apply(*one);
                    changed = true;
                }
            }
            if (!changed && (text || entries.isEmpty()))
                return true;
            bytes = edited->fileBytes();
        }
    } catch (const std::bad_alloc&) {
        return failed(WriteFailure::Other);
    }
    if (guard.abandoned && guard.abandoned())
        return failed(WriteFailure::Abandoned);
    if (guard.writing)
        guard.writing();
    failure = store.replace(m_nativePath.mid(m_nativePath.lastIndexOf('/') + 1), bytes);
    bytes = QByteArray();
    const std::optional<FileStamp> after = fileStampOf(m_nativePath);
    if (failure != WriteFailure::None || !after || !after->regular || after->symLink) {
        // Whatever is on disk now is read afresh at the next look-up.
        m_text.reset();
        return failed(failure == WriteFailure::None ? WriteFailure::Other : failure);
    }
    try {
        if (edited) {
            m_text.emplace(std::move(*edited));
        } else {
            if (!text)
                m_text.emplace(std::move(fresh));
            m_text->apply(*edit);
        }
        m_stamp = *after;
    } catch (const std::bad_alloc&) {
        // Saved; the file is read afresh at the next look-up.
        m_text.reset();
    }
    return true;
}
