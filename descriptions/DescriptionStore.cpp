#include "descriptions/DescriptionStore.h"

#include <QDir>

#include <algorithm>

namespace {

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

bool sameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

QString descriptionKey(const QString& folderText, const QString& fileName)
{
    return folderText + fileName;
}

std::optional<QString> descriptionFromValue(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    QString text = *value;
    if (text.size() > descriptionLimit) {
        qsizetype keep = descriptionLimit;
        if (text.at(keep - 1).isHighSurrogate())
            --keep; // never half a character
        text.truncate(keep);
    }
    const qsizetype tilde = text.indexOf(u'~');
    if (tilde >= 0)
        text.truncate(tilde);
    return text;
}

QString storePathIn(const QString& folder, const QStringList& existing)
{
    const QString exact = QString::fromLatin1(storeFileName);
    if (existing.isEmpty() || existing.contains(exact))
        return joined(folder, exact);
    // A store an older installation wrote with other letter case is used rather than adding a second one.
    return joined(folder, existing.first());
}

DescriptionStore::DescriptionStore(QString fixedStoreFolder) : m_fixedStoreFolder(std::move(fixedStoreFolder)) {}

IniFile& DescriptionStore::fileAt(const QString& path)
{
    std::shared_ptr<IniFile>& file = m_files[path];
    if (!file)
        file = std::make_shared<IniFile>(path);
    return *file;
}

QString DescriptionStore::storePathOf(const QString& folder)
{
    const QString exact = joined(folder, QString::fromLatin1(storeFileName));
    if (IniFile::stampOf(exact))
        return exact;
    // The folder is listed again only when it changed, so looking up many files costs one listing.
    const std::optional<IniFile::Stamp> stamp = IniFile::stampOf(folder);
    if (!stamp || !stamp->directory)
        return exact;
    auto scan = m_scans.find(folder);
    if (scan == m_scans.end() || !(scan->stamp == *stamp)) {
        FolderScan fresh;
        fresh.stamp = *stamp;
        fresh.names = QDir(folder).entryList({QString::fromLatin1(storeFileName)},
                                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        std::sort(fresh.names.begin(), fresh.names.end());
        scan = m_scans.insert(folder, fresh);
    }
    return storePathIn(folder, scan->names);
}

QString DescriptionStore::savePath(const FolderContext& folder)
{
    return storePathOf(folder.diskette ? folder.driveRoot : m_fixedStoreFolder);
}

int DescriptionStore::readCount() const
{
    int count = 0;
    for (const auto& file : m_files)
        count += file->readCount();
    return count;
}

std::optional<QString> DescriptionStore::lookup(const FolderContext& folder, const QString& fileName)
{
    const QString section = QString::fromLatin1(storeSection);
    const QString key = descriptionKey(folder.folderText, fileName);
    const auto lookupIn = [&](const QString& storeFolder) -> std::optional<QString> {
        if (storeFolder.isEmpty())
            return std::nullopt;
        IniFile& exact = fileAt(joined(storeFolder, QString::fromLatin1(storeFileName)));
        std::optional<QString> value = exact.value(section, key);
        if (exact.present())
            return value;
        const QString path = storePathOf(storeFolder);
        return path == exact.path() ? value : fileAt(path).value(section, key);
    };

    if (!folder.diskette)
        return descriptionFromValue(lookupIn(m_fixedStoreFolder));
    std::optional<QString> value = lookupIn(folder.driveRoot);
    // Older installations kept a subfolder's descriptions in that folder's own store file.
    if (!value && !folder.driveRoot.isEmpty() && !folder.folderPath.isEmpty()
        && !sameFolder(folder.folderPath, folder.driveRoot))
        value = lookupIn(folder.folderPath);
    return descriptionFromValue(value);
}

bool DescriptionStore::save(const FolderContext& folder, const QString& fileName, const QString& text)
{
    // Saves go to the diskette's root for every folder on it, the same file look-ups read first.
    const QString storeFolder = folder.diskette ? folder.driveRoot : m_fixedStoreFolder;
    const QString section = QString::fromLatin1(storeSection);
    const QString key = descriptionKey(folder.folderText, fileName);
    if (storeFolder.isEmpty() || !IniFile::canStore(section, key, text))
        return false;
    if (!folder.diskette && !QDir().mkpath(storeFolder))
        return false;
    return fileAt(storePathOf(storeFolder)).write(section, key, text);
}
