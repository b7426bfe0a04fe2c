#include "descriptions/DriveRequests.h"

#include "descriptions/DescriptionStore.h"
#include "platform/FileSystem.h"

#include <algorithm>

FolderRead readFolder(FileSystem& files, DescriptionStore& store, const FolderContext& folder, bool driveEntry)
{
    FolderRead read;
    // Taken before listing: a medium that goes while it is read is then noticed at the next action.
    read.rootDevice = !folder.diskette ? 0 : driveEntry ? deviceOf(folder.driveRoot) : folder.rootDevice;
    // Taken before listing, so that a description file added meanwhile is looked for at the next look-up.
    const std::optional<FileStamp> folderStamp = fileStampOf(folder.folderPath);
    FolderListing listing;
    if (!files.listFolder(folder.folderPath, listing, read.error))
        return read;
    read.ok = true;
    // What interrupted saves left is no file of the user's.
    QStringList leftovers;
    listing.files.removeIf([&leftovers](const QString& name) {
        if (!isTemporaryStoreName(name))
            return false;
        leftovers.append(name);
        return true;
    });
    read.folders = std::move(listing.folders);
    read.files = std::move(listing.files);
    // Other tools' description files are known as the file list shown is.
    store.otherDescriptions().folderListed(folder.folderPath, folderStamp, read.files, driveEntry);
    read.shown = store.shownNames(read.files, !listing.foreignFileNames);
    // Known as the file list shown is: another program's store file shows, like any file, at the next listing.
    read.listedStore = listedStoreIn(read.files);
    FolderContext entered = folder;
    entered.rootDevice = read.rootDevice;
    store.folderListed(entered, read.files);
    store.removeLeftovers(entered, &leftovers);
    return read;
}

LookupAnswer lookUpDescription(DescriptionStore& store, const FolderContext& folder, const QString& fileName,
                               bool mediumThere)
{
    LookupAnswer answer;
    // A diskette taken out since its folder was listed has no descriptions to give.
    if (!mediumThere) {
        answer.state = LookupAnswer::State::NoMedium;
        return answer;
    }
    const std::optional<QString> description = store.lookup(folder, fileName);
    if (description) {
        answer.state = LookupAnswer::State::Found;
        answer.text = *description;
        answer.origin = DescriptionOrigin::Store;
    } else if (store.lastLookupFailed()) {
        // No answer at all: what other files say must not pass for the store's.
        answer.state = LookupAnswer::State::Unreadable;
    } else if (const std::optional<OtherDescription> other =
                   store.otherDescriptions().lookup(folder.folderPath, fileName, store.shownName(fileName))) {
        answer.state = LookupAnswer::State::Found;
        answer.text = other->text;
        answer.origin = other->origin;
    }
    return answer;
}

WriteFailure saveDescription(DescriptionStore& store, const FolderContext& folder, const QString& fileName,
                             const QString& text, bool mediumThere, const SaveGuard& guard)
{
    // Without its medium a diskette's root may be a bare mount point: writing there would put the store
    // beside it.
    if (!mediumThere)
        return WriteFailure::NoDisk;
    const std::optional<QString> stored = store.storedValue(folder, fileName);
    // A store that could not be read is not read again, nor replaced by one holding this entry alone.
    if (store.lastLookupFailed())
        return WriteFailure::ReadError;
    if (store.save(folder, fileName, valueToSave(stored, text), guard))
        return WriteFailure::None;
    return store.lastSaveFailure();
}

SaveOutcome saveDescriptionInStep(DescriptionStore& store, const FolderContext& folder, const QString& fileName,
                                  const QString& text, bool mediumThere, bool alsoDescriptIon, const SaveGuard& guard)
{
    SaveOutcome outcome;
    outcome.failure = saveDescription(store, folder, fileName, text, mediumThere, guard);
    if (outcome.failure != WriteFailure::None || !alsoDescriptIon)
        return outcome;
    // The store's save is done and began to write: this one is no longer abandoned, only told.
    SaveGuard inStep;
    inStep.lockWaitMs = guard.lockWaitMs;
    if (folder.diskette) {
        inStep.device = folder.rootDevice;
        inStep.root = folder.driveRoot;
    }
    outcome.descriptIon =
        store.otherDescriptions().writeDescriptIon(folder.folderPath, store.shownName(fileName), text, inStep);
    return outcome;
}

namespace {

ImportRead importRead(DescriptionStore& store, const FolderContext& folder, const QStringList& files, bool mediumThere,
                      bool openArchives, bool firstOnly)
{
    ImportRead read;
    if (!mediumThere) {
        read.state = ImportRead::State::NoMedium;
        return read;
    }
    const DescriptionStore::Batch batch(store);
    OtherDescriptions& others = store.otherDescriptions();
    // Without another tool's list in the folder only an archive can have a description to take; in a folder
    // of neither no file need be looked up to tell that there is nothing.
    if (firstOnly && !others.hasLists(folder.folderPath) &&
        std::none_of(files.cbegin(), files.cend(),
                     [&store](const QString& name) { return mayBeArchive(store.shownName(name)); }))
        return read;
    for (const QString& name : files) {
        if (!openArchives && mayBeArchive(store.shownName(name))) {
            // The same order as a look-up's, the archive's own part left unread while it is not known.
            const std::optional<QString> own = store.lookup(folder, name);
            if (store.lastLookupFailed()) {
                read.state = ImportRead::State::Unreadable;
                read.descriptions.clear();
                return read;
            }
            if (own)
                continue;
            const QString shown = store.shownName(name);
            const std::optional<OtherDescription> other = others.lookup(folder.folderPath, name, shown, false);
            if (other)
                read.descriptions.append({name, other->text});
            else if (others.archiveMayDescribe(folder.folderPath, name, shown))
                ++read.unopenedArchives;
        } else {
            const LookupAnswer answer = lookUpDescription(store, folder, name, true);
            if (answer.state == LookupAnswer::State::Unreadable) {
                read.state = ImportRead::State::Unreadable;
                read.descriptions.clear();
                return read;
            }
            if (answer.state == LookupAnswer::State::Found && answer.origin != DescriptionOrigin::Store)
                read.descriptions.append({name, answer.text});
        }
        if (firstOnly && (!read.descriptions.isEmpty() || read.unopenedArchives > 0))
            return read;
    }
    return read;
}

} // namespace

ImportRead importableDescriptions(DescriptionStore& store, const FolderContext& folder, const QStringList& files,
                                  bool mediumThere, bool openArchives)
{
    return importRead(store, folder, files, mediumThere, openArchives, false);
}

ImportRead firstImportable(DescriptionStore& store, const FolderContext& folder, const QStringList& files,
                           bool mediumThere)
{
    return importRead(store, folder, files, mediumThere, false, true);
}

WriteFailure importDescriptions(DescriptionStore& store, const FolderContext& folder,
                                const QList<std::pair<QString, QString>>& descriptions, bool mediumThere,
                                const SaveGuard& guard)
{
    if (!mediumThere)
        return WriteFailure::NoDisk;
    QList<std::pair<QString, QString>> left;
    for (const auto& entry : descriptions) {
        const std::optional<QString> own = store.lookup(folder, entry.first);
        // A store that could not be read is not read again, nor replaced.
        if (store.lastLookupFailed())
            return WriteFailure::ReadError;
        if (!own)
            left.append(entry);
    }
    if (left.isEmpty())
        return WriteFailure::None;
    if (store.saveAll(folder, left, guard))
        return WriteFailure::None;
    return store.lastSaveFailure();
}

QString originText(DescriptionOrigin origin)
{
    switch (origin) {
    case DescriptionOrigin::DescriptIon:
        return originTextPrefix() + QStringLiteral("descript.ion");
    case DescriptionOrigin::FilesBbs:
        return originTextPrefix() + QStringLiteral("files.bbs");
    case DescriptionOrigin::Archive:
        return originTextPrefix() + QStringLiteral("FILE_ID.DIZ");
    default:
        return QString();
    }
}

QString originTextPrefix()
{
    return QStringLiteral("Description from ");
}

QString importQuestion(qsizetype count)
{
    return QStringLiteral("Import %1 description%2 from descript.ion, files.bbs and archives into Lablix.INI?")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString descriptIonNotWrittenText(const QString& designation, WriteFailure failure)
{
    const QString text = QStringLiteral("Saved to Lablix.INI, but did not write descript.ion on ") + designation;
    switch (failure) {
    case WriteFailure::ReadOnly:
        return text + QStringLiteral(" (descript.ion is read-only)");
    case WriteFailure::NotRegular:
        return text + QStringLiteral(" (descript.ion is not a regular file)");
    case WriteFailure::Unreadable:
        return text + QStringLiteral(" (descript.ion cannot be read)");
    case WriteFailure::CodePage:
        return text + QStringLiteral(" (descript.ion's code page cannot hold the text)");
    case WriteFailure::Unstorable:
        return text + QStringLiteral(" (descript.ion cannot name the file)");
    case WriteFailure::None:
    case WriteFailure::Other:
        return text;
    default:
        // The medium's reasons read the same as for the store: "(the diskette is full)".
        return text + notSavedText(designation, failure).mid(notSavedText(designation, WriteFailure::None).size());
    }
}

QString unreadableDescriptionsText(const QString& designation)
{
    return QStringLiteral("Could not read the descriptions on ") + designation +
           QStringLiteral(" (the diskette could not be read)");
}

QString readingText(const QString& designation)
{
    return QStringLiteral("Reading ") + designation + QStringLiteral("\u2026");
}

QString savingText(const QString& designation)
{
    return QStringLiteral("Saving to ") + designation + QStringLiteral("\u2026");
}

QString waitingForLockText(const QString& designation)
{
    return QStringLiteral("Waiting for ") + designation + QStringLiteral(" (another program is saving there)\u2026");
}

QString notRespondingText(const QString& designation)
{
    return designation + QStringLiteral(" is not responding");
}
