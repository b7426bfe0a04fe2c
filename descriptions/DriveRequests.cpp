#include "descriptions/DriveRequests.h"

#include "descriptions/DescriptionStore.h"
#include "platform/FileSystem.h"

FolderRead readFolder(FileSystem& files, DescriptionStore& store, const FolderContext& folder, bool driveEntry)
{
    FolderRead read;
    // Taken before listing: a medium that goes while it is read is then noticed at the next action.
    read.rootDevice = !folder.diskette ? 0 : driveEntry ? deviceOf(folder.driveRoot) : folder.rootDevice;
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
    read.shown = store.shownNames(read.files, !listing.foreignFileNames);
    // Known as the file list shown is: another program's store file shows, like any file, at the next listing.
    read.listedStore = listedStoreIn(read.files);
    FolderContext entered = folder;
    entered.rootDevice = read.rootDevice;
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
    } else if (store.lastLookupFailed()) {
        answer.state = LookupAnswer::State::Unreadable;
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
