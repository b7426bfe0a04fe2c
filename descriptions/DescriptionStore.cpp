#include "descriptions/DescriptionStore.h"

#include "descriptions/OemCodePage.h"
#include "platform/NativeName.h"

#include <QDir>

#include <algorithm>

namespace {

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

const QString& sectionName()
{
    static const QString name = QString::fromLatin1(storeSection);
    return name;
}

bool sameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

QString shownFileName(const QString& listedName, const CodePage& codePage)
{
    if (!holdsForeignBytes(listedName))
        return listedName;
    const QByteArray bytes = toNativeName(listedName);
    const QString text = codePage.decode(bytes);
    QByteArray back;
    // Names that a multi-byte code page cannot read back are shown byte for byte, so no two share a text.
    if (codePage.encode(text, back) && back == bytes)
        return text;
    return CodePage(1252).decode(bytes);
}

QString notSavedText(const QString& designation, WriteFailure failure)
{
    const QString text = QStringLiteral("Did not save the description to ") + designation;
    switch (failure) {
    case WriteFailure::CodePage:
        return text + QStringLiteral(" (the diskette's code page cannot hold the text)");
    case WriteFailure::Full:
        return text + QStringLiteral(" (the diskette is full)");
    case WriteFailure::WriteProtected:
        return text + QStringLiteral(" (the diskette is write-protected)");
    case WriteFailure::NoDisk:
        return text + QStringLiteral(" (there is no disk)");
    case WriteFailure::ReadOnly:
        return text + QStringLiteral(" (the store file is read-only)");
    case WriteFailure::Unreadable:
        return text + QStringLiteral(" (the store file cannot be read)");
    case WriteFailure::ReadError:
        return text + QStringLiteral(" (the diskette could not be read)");
    case WriteFailure::WriteError:
        return text + QStringLiteral(" (the diskette could not be written)");
    case WriteFailure::Busy:
        return text + QStringLiteral(" (") + designation + QStringLiteral(" is busy: another program is saving there)");
    case WriteFailure::NotRegular:
        return text + QStringLiteral(" (Lablix.INI is not a regular file)");
    case WriteFailure::OtherMedium:
        return text + QStringLiteral(" (another diskette is in the drive)");
    case WriteFailure::Abandoned:
        return text + QStringLiteral(" (abandoned)");
    case WriteFailure::NotResponding:
        return text + QStringLiteral(" (") + designation + QStringLiteral(" is not responding)");
    default:
        return text;
    }
}

QString valueToSave(const std::optional<QString>& stored, const QString& text)
{
    if (!stored || text.contains(u'~'))
        return text;
    const qsizetype tilde = stored->indexOf(u'~');
    // The user saw the part before the '~' and edited it; the rest was never shown, so it stays.
    if (tilde >= 0 && tilde < descriptionLimit)
        return text + stored->mid(tilde);
    return text;
}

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

DescriptionStore::DescriptionStore(QString fixedStoreFolder, int codePage, int oemCodePage)
    : m_fixedStoreFolder(std::move(fixedStoreFolder)), m_codePage(codePage),
      m_others(oemCodePage > 0 ? oemCodePage : oemCodePageFor(QLocale::system()))
{
}

bool DescriptionStore::failed(WriteFailure failure)
{
    m_saveFailure = failure;
    return false;
}

std::shared_ptr<IniFile> DescriptionStore::fileAt(const QString& path)
{
    std::shared_ptr<IniFile>& file = m_files[path];
    if (!file)
        file = std::make_shared<IniFile>(path, m_codePage.number());
    return file;
}

QString DescriptionStore::otherSpellingIn(const QString& folder)
{
    // The folder is listed again only when it changed, so looking up many files costs one listing.
    const std::optional<FileStamp> stamp = fileStampOf(folder);
    if (!stamp || !stamp->directory)
        return joined(folder, QString::fromLatin1(storeFileName));
    auto scan = m_scans.find(folder);
    if (scan == m_scans.end() || !(scan->stamp == *stamp)) {
        FolderScan fresh;
        fresh.stamp = *stamp;
        fresh.names = entriesNamedLike(folder, QString::fromLatin1(storeFileName));
        scan = m_scans.insert(folder, fresh);
    }
    return storePathIn(folder, scan->names);
}

QString DescriptionStore::storePathOf(const QString& folder)
{
    const QString exact = joined(folder, QString::fromLatin1(storeFileName));
    return fileStampOf(exact) ? exact : otherSpellingIn(folder);
}

DescriptionStore::Batch::Batch(DescriptionStore& store) : m_store(store)
{
    if (m_store.m_batches++ == 0)
        m_store.m_others.beginBatch();
}

DescriptionStore::Batch::~Batch()
{
    if (--m_store.m_batches == 0) {
        m_store.m_checked.clear();
        m_store.m_failedInBatch.clear();
        m_store.m_mediumInBatch.reset();
        m_store.m_others.endBatch();
    }
}

IniFile* DescriptionStore::checkedStoreIn(const QString& folder)
{
    if (folder.isEmpty())
        return nullptr;
    if (m_batches > 0) {
        const auto known = m_checked.constFind(folder);
        if (known != m_checked.cend()) {
            if (!*known && m_failedInBatch.contains(folder))
                m_readFailed = true;
            return *known;
        }
        const bool failedBefore = m_readFailed;
        m_readFailed = false;
        IniFile* file = findStoreIn(folder);
        m_checked.insert(folder, file);
        if (m_readFailed)
            m_failedInBatch.insert(folder);
        m_readFailed = m_readFailed || failedBefore;
        return file;
    }
    return findStoreIn(folder);
}

IniFile* DescriptionStore::findStoreIn(const QString& folder)
{
    StoreFolder& state = m_folders[folder];
    bool readFailed = false;
    if (state.file) {
        if (state.file->refresh(&readFailed))
            return state.file.get();
        state.file.reset();
        // One try per look-up: the kernel and the drive have already retried.
        if (readFailed) {
            m_readFailed = true;
            return nullptr;
        }
    }
    // The listing that entered the folder has just looked: none there until the next one.
    if (state.listedAbsent)
        return nullptr;
    // Otherwise found afresh for each look-up while there is none: a folder's identity cannot tell one
    // diskette's root from another's, so an absence is not remembered.
    if (state.exactPath.isEmpty()) {
        state.exactPath = joined(folder, QString::fromLatin1(storeFileName));
        state.exactNative = toNativeName(state.exactPath);
    }
    QString path = state.exactPath;
    std::optional<FileStamp> stamp = fileStampOf(state.exactNative);
    if (!stamp) {
        path = otherSpellingIn(folder);
        if (path != state.exactPath)
            stamp = fileStampOf(path);
    }
    if (!stamp || !stamp->regular)
        return nullptr;
    state.file = fileAt(path);
    if (state.file->refresh(&readFailed))
        return state.file.get();
    m_readFailed = m_readFailed || readFailed;
    return nullptr;
}

std::optional<QString> DescriptionStore::lookupIn(const QString& folder, const QString& foldedKey,
                                                  const WrittenKey& written)
{
    IniFile* file = checkedStoreIn(folder);
    return file ? file->foldedValueAsRead(sectionName(), foldedKey, &written) : std::nullopt;
}

void DescriptionStore::folderListed(const FolderContext& folder, const QStringList& listedFiles)
{
    for (StoreFolder& state : m_folders)
        state.listedAbsent = false;
    const QString storeFolder = folder.diskette ? folder.driveRoot : m_fixedStoreFolder;
    if (storeFolder.isEmpty() || folder.folderPath.isEmpty() || !sameFolder(folder.folderPath, storeFolder))
        return;
    if (listedStoreIn(listedFiles) == ListedStore::None)
        m_folders[storeFolder].listedAbsent = true;
}

QString DescriptionStore::savePath(const FolderContext& folder)
{
    return storePathOf(folder.diskette ? folder.driveRoot : m_fixedStoreFolder);
}

QStringList DescriptionStore::shownNames(const QStringList& listedNames, bool utf8Only) const
{
    // Names that are UTF-8 are shown as they are: a folder of such names shares its list rather than copying it.
    // Both pages ask for the same list; while it is held here its items cannot change, so it is looked at once.
    if (listedNames.constData() == m_plainNames.constData() && listedNames.size() == m_plainNames.size())
        return listedNames;
    if (utf8Only || std::none_of(listedNames.cbegin(), listedNames.cend(),
                                 [](const QString& name) { return holdsForeignBytes(name); })) {
        m_plainNames = listedNames;
        return listedNames;
    }
    // The folder left behind is not kept alive here.
    m_plainNames.clear();
    QStringList shown;
    shown.reserve(listedNames.size());
    for (const QString& name : listedNames)
        shown.append(shownName(name));
    return shown;
}

void DescriptionStore::removeLeftovers(const FolderContext& folder, const QStringList* listed)
{
    const QString storeFolder = folder.diskette ? folder.driveRoot : m_fixedStoreFolder;
    if (storeFolder.isEmpty() || !sameMedium(folder))
        return;
    if (listed && sameFolder(folder.folderPath, storeFolder))
        removeStoreLeftovers(storeFolder, *listed, false);
    else
        removeStoreLeftovers(storeFolder, false);
}

int DescriptionStore::readCount() const
{
    int count = 0;
    for (const auto& file : m_files)
        count += file->readCount();
    return count;
}

bool DescriptionStore::onEnteredMedium(const FolderContext& folder, const IniFile* rootStore)
{
    // The root's store file lies on the root's file system: when it is there, its identity tells that the
    // medium is the one entered without a look at the root itself.
    if (folder.rootDevice != 0 && rootStore && !rootStore->stamp().symLink &&
        rootStore->stamp().device == folder.rootDevice)
        return true;
    if (m_batches == 0)
        return sameMedium(folder);
    if (!m_mediumInBatch || m_mediumInBatch->root != folder.driveRoot || m_mediumInBatch->device != folder.rootDevice)
        m_mediumInBatch = MediumCheck{folder.driveRoot, folder.rootDevice, sameMedium(folder)};
    return m_mediumInBatch->same;
}

std::optional<QString> DescriptionStore::storedValue(const FolderContext& folder, const QString& fileName)
{
    m_readFailed = false;
    const QString name = shownName(fileName);
    // A name holding a backslash reads as a folder and a file: it has no key of its own.
    if (name.contains(u'\\'))
        return std::nullopt;
    const QString key = descriptionKey(folder.folderText, name).toCaseFolded();
    // Asked as written too: the store's lines mostly hold the key just so, and then need no folding.
    const WrittenKey written{folder.folderText, name};
    if (!folder.diskette)
        return lookupIn(m_fixedStoreFolder, key, written);
    // Each store file that may answer is checked on disk once for this look-up, however many forms of the
    // key are asked of it. They answer in this order: the root's store, then the folder's own (older
    // installations kept a subfolder's descriptions there), first under this drive's letter, then under
    // the other diskette letter (a diskette described in the other drive).
    const QString& section = sectionName();
    IniFile* root = checkedStoreIn(folder.driveRoot);
    // A diskette whose medium went has no descriptions, whatever the folder left in its place holds.
    if (!onEnteredMedium(folder, root))
        return std::nullopt;
    if (root) {
        if (std::optional<QString> value = root->foldedValueAsRead(section, key, &written))
            return value;
    }
    // The folder's own store is looked for on disk unless the listing that entered the folder, as fresh as
    // the file list shown, found none there. The root's is checked at every look-up all the same.
    IniFile* own = nullptr;
    if (folder.listedStore != ListedStore::None && !folder.driveRoot.isEmpty() && !folder.folderPath.isEmpty() &&
        !sameFolder(folder.folderPath, folder.driveRoot))
        own = checkedStoreIn(folder.folderPath);
    if (own == root)
        own = nullptr; // the same file, already asked
    if (own) {
        if (std::optional<QString> value = own->foldedValueAsRead(section, key, &written))
            return value;
    }
    if ((!root && !own) || key.size() < 2 || (key.at(0) != u'a' && key.at(0) != u'b') || key.at(1) != u':')
        return std::nullopt;
    QString other = key;
    other[0] = key.at(0) == u'a' ? u'b' : u'a';
    if (root) {
        if (std::optional<QString> value = root->foldedValueAsRead(section, other))
            return value;
    }
    return own ? own->foldedValueAsRead(section, other) : std::nullopt;
}

std::optional<QString> DescriptionStore::lookup(const FolderContext& folder, const QString& fileName)
{
    return descriptionFromValue(storedValue(folder, fileName));
}

bool DescriptionStore::save(const FolderContext& folder, const QString& fileName, const QString& text, SaveGuard guard)
{
    return saveAll(folder, {{fileName, text}}, std::move(guard));
}

bool DescriptionStore::saveAll(const FolderContext& folder, const QList<std::pair<QString, QString>>& descriptions,
                               SaveGuard guard)
{
    // Saves go to the diskette's root for every folder on it, the same file look-ups read first.
    const QString storeFolder = folder.diskette ? folder.driveRoot : m_fixedStoreFolder;
    const QString& section = sectionName();
    QList<std::pair<QString, QString>> entries;
    entries.reserve(descriptions.size());
    m_saveFailure = WriteFailure::None;
    m_checked.clear(); // whatever a batch found is looked for again
    m_failedInBatch.clear();
    m_mediumInBatch.reset();
    // Whatever this save does, or another program saving beside it, the store file is looked for again.
    if (!storeFolder.isEmpty())
        m_folders[storeFolder].listedAbsent = false;
    // Whether the medium is still the one entered is checked under the folder's lock, where it cannot change
    // before the write.
    if (storeFolder.isEmpty())
        return failed(WriteFailure::NoDisk);
    for (const auto& [fileName, text] : descriptions) {
        const QString name = shownName(fileName);
        const QString key = descriptionKey(folder.folderText, name);
        if (name.contains(u'\\') || !IniFile::canStore(section, key, text))
            return failed(WriteFailure::Unstorable);
        entries.append({key, text});
    }
    if (!folder.diskette && !QDir().mkpath(storeFolder))
        return failed(WriteFailure::WriteProtected);
    // A diskette's store is written only onto the medium the drive was entered on.
    if (folder.diskette) {
        guard.device = folder.rootDevice;
        guard.root = folder.driveRoot;
    }
    const std::shared_ptr<IniFile> file = fileAt(storePathOf(storeFolder));
    if (!file->write(section, entries, guard))
        return failed(file->lastFailure());
    m_folders[storeFolder].file = file;
    return true;
}
