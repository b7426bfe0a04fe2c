/*
 * Looks up what other tools say of a file, keeps what it has read in memory, and writes single
 * lines back to descript.ion. A look-up goes through listIn(), which compares stamps from disk
 * with those kept and parses a description file again only when they differ; archives have a cache
 * of their own, keyed by identity rather than path. Within a batch, checkForBatch() keeps its
 * result in the folder's entry. Writing drops that entry, then works on bytes read under the lock,
 * not on the cached list.
 */
#include "descriptions/OtherDescriptions.h"

#include "descriptions/ArchiveDescription.h"
#include "descriptions/DescriptionStore.h"
#include "platform/NativeName.h"

#include <QFileInfo>

namespace {

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// More archives than any diskette holds: beyond it the identities kept are dropped and found again.
constexpr qsizetype archivesKept = 10000;

} // namespace

QString oneLineDescription(const QString& text)
{
    // Mostly a line as it stands: nothing to join, trim or cut.
    if (text.size() <= descriptionLimit && !text.isEmpty() && !text.front().isSpace() && !text.back().isSpace() &&
        !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString line = text;
    // The pair goes first: replaced one by one, CR and LF would leave two blanks where the line
    // broke.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    line = line.trimmed();
    if (line.size() > descriptionLimit) {
        // The limit counts UTF-16 units. When the last unit kept would be the first half of a
        // surrogate pair, one unit less is kept, 253 instead of 254.
        qsizetype keep = descriptionLimit;
        if (line.at(keep - 1).isHighSurrogate())
            --keep; // never half a character
        line.truncate(keep);
    }
    return line;
}

OtherDescriptions::OtherDescriptions(int oemCodePage) : m_oemCodePage(oemCodePage) {}

void OtherDescriptions::setOemCodePage(int oemCodePage)
{
    if (oemCodePage == m_oemCodePage)
        return;
    m_oemCodePage = oemCodePage;
    // Both caches hold text already decoded in the old code page, so neither can be kept.
    m_folders.clear();
    m_archives.clear();
}

void OtherDescriptions::beginBatch()
{
    // Numbers go on counting over all batches, so a folder marked by an earlier batch does not
    // match the new one.
    m_batch = ++m_lastBatch;
}

void OtherDescriptions::endBatch()
{
    m_batch = 0;
}

void OtherDescriptions::found(const QString& folderPath, Listed& listed, const QString& name)
{
    // An unchanged name keeps the parsed list and its stamp, so finding the file again costs no
    // new read. Another name, or none, drops the list.
    if (name != listed.name) {
        listed.name = name;
        listed.nativePath = name.isEmpty() ? QByteArray() : toNativeName(joined(folderPath, name));
        listed.list.reset();
    }
}

void OtherDescriptions::folderListed(const QString& folderPath, const std::optional<FileStamp>& folderStamp,
                                     const QStringList& files, bool driveEntry)
{
    if (driveEntry) {
        // Names and lists stay, but without this stamp the next listIn() compares the folder
        // afresh. The folder just listed gets its own stamp below.
        for (Folder& folder : m_folders)
            folder.scanned.reset();
    }
    Folder& folder = m_folders[folderPath];
    QString descriptIon, filesBbs;
    const QLatin1String ionName(descriptIonFileName), bbsName(filesBbsFileName);
    for (const QString& name : files) {
        // Most names are told apart by their length alone.
        if (descriptIon.isEmpty() && name.size() == ionName.size() && name.compare(ionName, Qt::CaseInsensitive) == 0)
            descriptIon = name;
        else if (filesBbs.isEmpty() && name.size() == bbsName.size() && name.compare(bbsName, Qt::CaseInsensitive) == 0)
            filesBbs = name;
    }
    folder.scanned = folderStamp;
    found(folderPath, folder.descriptIon, descriptIon);
    found(folderPath, folder.filesBbs, filesBbs);
}

void OtherDescriptions::scan(const QString& folderPath, Folder& folder, const std::optional<FileStamp>& folderStamp)
{
    // With no stamp the folder could not be looked at: both names become empty, and the missing
    // stamp makes the next look-up try again.
    folder.scanned = folderStamp;
    found(folderPath, folder.descriptIon,
          folderStamp ? entriesNamedLike(folderPath, QString::fromLatin1(descriptIonFileName)).value(0) : QString());
    found(folderPath, folder.filesBbs,
          folderStamp ? entriesNamedLike(folderPath, QString::fromLatin1(filesBbsFileName)).value(0) : QString());
}

// Returns the parsed list of one description file, or null. The pointer goes into the folder's
// cache and holds only until that list is reset. folderStamp and folderLooked belong to the
// caller, so that asking for both kinds stamps the folder once.
const DescriptionList* OtherDescriptions::listIn(const QString& folderPath, Folder& folder, DescriptionList::Kind kind,
                                                 std::optional<FileStamp>& folderStamp, bool& folderLooked)
{
    Listed& listed = kind == DescriptionList::Kind::DescriptIon ? folder.descriptIon : folder.filesBbs;
    // The folder is looked at once a look-up at most, and looked through only when it changed.
    bool scannedNow = false;
    auto lookThrough = [&](bool always) {
        if (scannedNow)
            return;
        if (!folderLooked) {
            folderStamp = fileStampOf(folderPath);
            folderLooked = true;
        }
        // "always" overrides an unchanged folder stamp, for when the file itself has shown that
        // the kept name no longer holds.
        if (always || !folder.scanned || !folderStamp || !(*folder.scanned == *folderStamp)) {
            scan(folderPath, folder, folderStamp);
            scannedNow = true;
        }
    };
    // A known name needs no look at the folder, as the file's own stamp is checked below. An empty
    // name does: the file may have been added since.
    if (!folder.scanned || listed.name.isEmpty())
        lookThrough(false);
    if (listed.name.isEmpty())
        return nullptr;
    std::optional<FileStamp> stamp = fileStampOf(listed.nativePath);
    if (!stamp || !stamp->regular) {
        // Gone or renamed since the folder was looked through.
        lookThrough(true);
        if (listed.name.isEmpty())
            return nullptr;
        stamp = fileStampOf(listed.nativePath);
        if (!stamp || !stamp->regular)
            return nullptr;
    }
    if (listed.list && listed.stamp == *stamp)
        return &*listed.list;
    // Dropped before the read, so that a failed one leaves no outdated list behind.
    listed.list.reset();
    QByteArray bytes;
    FileStamp read;
    const ReadResult result = readFileBounded(listed.nativePath, maxFileSize, bytes, read);
    if (result != ReadResult::Read)
        return nullptr; // one that cannot be read describes nothing, and is tried again at the next look-up
    ++m_readCount;
    // The next look-up compares listed.stamp with one from fileStampOf(), so symLink is taken from
    // there; the rest comes from the read itself and so belongs to the bytes parsed.
    read.symLink = stamp->symLink;
    listed.stamp = read;
    listed.list = DescriptionList::parse(kind, bytes, m_oemCodePage);
    return &*listed.list;
}

std::optional<QString> OtherDescriptions::archiveText(const QString& path, bool open)
{
    const std::optional<FileStamp> stamp = fileStampOf(path);
    if (!stamp || !stamp->regular)
        return std::nullopt;
    // Without the path in the key, an archive renamed in place is still known, while one with a
    // new size or time is read again.
    const ArchiveKey key{stamp->device, stamp->inode, stamp->size, stamp->mtimeSec, stamp->mtimeNsec};
    const auto known = m_archives.constFind(key);
    if (known != m_archives.cend())
        return *known;
    if (!open)
        return std::nullopt;
    if (m_archives.size() >= archivesKept)
        m_archives.clear();
    ++m_readCount;
    std::optional<QString> text = archiveDescription(path, m_oemCodePage);
    if (text) {
        *text = oneLineDescription(*text);
        // An empty line is stored as no description, since archiveMayDescribe() goes by
        // has_value() alone.
        if (text->isEmpty())
            text.reset();
    }
    // A result of nothing is kept too, so that the archive is not opened again at the next
    // look-up.
    m_archives.insert(key, text);
    return text;
}

// Callers ask only while a batch is under way: m_batch 0 would equal the checkedInBatch of a
// folder that no batch has checked, and return at once.
void OtherDescriptions::checkForBatch(const QString& folderPath, Folder& folder)
{
    // In a batch both files are checked on disk at the folder's first look-up, and then read as found.
    if (folder.checkedInBatch == m_batch)
        return;
    std::optional<FileStamp> folderStamp;
    bool folderLooked = false;
    folder.descriptIonRead =
        listIn(folderPath, folder, DescriptionList::Kind::DescriptIon, folderStamp, folderLooked) != nullptr;
    folder.filesBbsRead =
        listIn(folderPath, folder, DescriptionList::Kind::FilesBbs, folderStamp, folderLooked) != nullptr;
    folder.checkedInBatch = m_batch;
}

bool OtherDescriptions::hasLists(const QString& folderPath)
{
    if (folderPath.isEmpty())
        return false;
    Folder& folder = m_folders[folderPath];
    if (m_batch != 0) {
        checkForBatch(folderPath, folder);
        return folder.descriptIonRead || folder.filesBbsRead;
    }
    std::optional<FileStamp> folderStamp;
    bool folderLooked = false;
    const bool ion =
        listIn(folderPath, folder, DescriptionList::Kind::DescriptIon, folderStamp, folderLooked) != nullptr;
    return listIn(folderPath, folder, DescriptionList::Kind::FilesBbs, folderStamp, folderLooked) != nullptr || ion;
}

std::optional<OtherDescription> OtherDescriptions::lookup(const QString& folderPath, const QString& listedName,
                                                          const QString& shownName, bool openArchives)
{
    if (folderPath.isEmpty() || shownName.isEmpty())
        return std::nullopt;
    Folder& folder = m_folders[folderPath];
    std::optional<FileStamp> folderStamp;
    bool folderLooked = false;
    const bool batch = m_batch != 0;
    if (batch)
        checkForBatch(folderPath, folder);
    for (const auto& [kind, origin] : {std::pair(DescriptionList::Kind::DescriptIon, DescriptionOrigin::DescriptIon),
                                       std::pair(DescriptionList::Kind::FilesBbs, DescriptionOrigin::FilesBbs)}) {
        const bool ion = kind == DescriptionList::Kind::DescriptIon;
        const DescriptionList* list = nullptr;
        if (!batch)
            list = listIn(folderPath, folder, kind, folderStamp, folderLooked);
        else if (ion ? folder.descriptIonRead : folder.filesBbsRead)
            list = &*(ion ? folder.descriptIon : folder.filesBbs).list;
        if (!list)
            continue;
        if (const std::optional<QString> text = list->description(shownName)) {
            // A line naming the file with nothing after it describes nothing.
            const QString line = oneLineDescription(*text);
            // Otherwise the next source is asked: an empty text in descript.ion does not hide a
            // line in files.bbs or the archive's own.
            if (!line.isEmpty())
                return OtherDescription{line, origin};
        }
    }
    if (!mayBeArchive(shownName))
        return std::nullopt;
    if (const std::optional<QString> text = archiveText(joined(folderPath, listedName), openArchives))
        return OtherDescription{*text, DescriptionOrigin::Archive};
    return std::nullopt;
}

bool OtherDescriptions::archiveMayDescribe(const QString& folderPath, const QString& listedName,
                                           const QString& shownName)
{
    if (!mayBeArchive(shownName))
        return false;
    const std::optional<FileStamp> stamp = fileStampOf(joined(folderPath, listedName));
    if (!stamp || !stamp->regular)
        return false;
    const auto known =
        m_archives.constFind({stamp->device, stamp->inode, stamp->size, stamp->mtimeSec, stamp->mtimeNsec});
    // Nothing is opened here. An archive not in the cache counts as one that may describe, also
    // after the cache was emptied at archivesKept.
    return known == m_archives.cend() || known->has_value();
}

// Locks, checks the medium, clears leftovers, reads, changes one line, then replaces or removes
// the file. Dropping the folder's entry also drops its files.bbs list and batch mark, so even
// within a batch the next look-up checks the disk.
WriteFailure OtherDescriptions::writeDescriptIon(const QString& folderPath, const QString& shownName,
                                                 const QString& text, const SaveGuard& guard)
{
    // Whatever happens, the folder's file is read afresh at the next look-up.
    m_folders.remove(folderPath);
    StoreFolder store(folderPath);
    if (const WriteFailure locked = store.lock(guard); locked != WriteFailure::None)
        return locked;
    if (const WriteFailure medium = store.checkMedium(guard); medium != WriteFailure::None)
        return medium;
    store.removeLeftovers(store.held());
    const QList<QByteArray> names = store.entriesNamedLike(QByteArray(descriptIonFileName));
    if (names.isEmpty()) {
        if (text.isEmpty())
            return WriteFailure::None;
        const std::optional<QByteArray> bytes = DescriptionList::newFile(shownName, text, m_oemCodePage);
        return bytes ? store.replace(QByteArray(descriptIonFileName), *bytes) : WriteFailure::Unstorable;
    }
    // The file is read, replaced or removed under the name found, so a DESCRIPT.ION keeps its
    // spelling.
    const QByteArray& name = names.first();
    QByteArray bytes;
    FileStamp stamp;
    switch (store.read(name, maxFileSize, bytes, stamp)) {
    // The name was found a moment ago, so this is not treated as a folder without the file, where
    // a new one would be made.
    case ReadResult::Absent:
        return WriteFailure::NotRegular;
    case ReadResult::Failed:
        // Never replaced by a file holding this line alone.
        return WriteFailure::ReadError;
    case ReadResult::Read:
        break;
    }
    const DescriptionList list = DescriptionList::parse(DescriptionList::Kind::DescriptIon, bytes, m_oemCodePage);
    const std::optional<QByteArray> after = list.withDescription(shownName, text);
    // The trial text "x" tells the two apart: if a new file can hold the name with it, the name
    // can be stored and the text is what does not fit.
    if (!after) {
        // Either the file's encoding cannot hold the text, or no line can name the file.
        return DescriptionList::newFile(shownName, QStringLiteral("x"), m_oemCodePage) ? WriteFailure::CodePage
                                                                                       : WriteFailure::Unstorable;
    }
    if (*after == bytes)
        return WriteFailure::None;
    // The last line gone: no empty file is left behind.
    if (DescriptionList::parse(DescriptionList::Kind::DescriptIon, *after, m_oemCodePage).empty())
        return store.remove(name);
    return store.replace(name, *after);
}
