#include "catalogue/DisketteWalk.h"

#include "descriptions/DescriptionStore.h"
#include "descriptions/DriveRequests.h"
#include "descriptions/FolderContext.h"
#include "descriptions/FolderText.h"
#include "descriptions/StoreFileName.h"
#include "platform/FileSystem.h"
#include "platform/StoreFile.h"

#include <cstring>

namespace {

QString childPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

QString catalogueFolder(const QString& driveRoot, const QString& nativePath)
{
    Drive drive;
    drive.letter = QLatin1Char('a');
    drive.root = driveRoot;
    // "a:\GAMES" without its designation.
    return displayPath(drive, nativePath).mid(2);
}

DisketteWalk::DisketteWalk(Drive drive, quint64 rootDevice) : m_drive(std::move(drive)), m_rootDevice(rootDevice)
{
    m_toRead.append(m_drive.root);
}

DisketteWalk::Step DisketteWalk::step(FileSystem& files, DescriptionStore& store, bool mediumThere)
{
    if (m_done)
        return Step::Done;
    if (failed())
        return Step::Failed;
    if (!m_started) {
        m_started = true;
        if (m_rootDevice == 0)
            m_rootDevice = deviceOf(m_drive.root);
    }
    const QString path = m_toRead.takeLast();
    FolderContext folder;
    folder.designation = m_drive.designation();
    folder.diskette = m_drive.diskette;
    folder.driveRoot = m_drive.root;
    folder.folderPath = path;
    folder.folderText = currentFolderText(m_drive, path);
    folder.rootDevice = m_rootDevice;
    // Another diskette in the drive, or none, is not the one this walk is recording.
    if (!mediumThere || !sameMedium(folder)) {
        m_failure = QStringLiteral("the diskette is no longer in %1").arg(m_drive.designation());
        return Step::Failed;
    }
    if (const std::optional<FileStamp> stamp = fileStampOf(path)) {
        const std::pair<quint64, quint64> identity(stamp->device, stamp->inode);
        if (m_seen.contains(identity)) {
            m_done = m_toRead.isEmpty();
            return m_done ? Step::Done : Step::More;
        }
        m_seen.insert(identity);
    }
    FolderListing listing;
    QString error;
    if (!files.listFolder(path, listing, error)) {
        m_failure = error;
        return Step::Failed;
    }
    // What interrupted saves left is no file of the user's, as the file list has it.
    listing.files.removeIf(isTemporaryStoreName);
    const QStringList shown = store.shownNames(listing.files, !listing.foreignFileNames);
    folder.listedStore = listedStoreIn(listing.files);
    const QString catalogued = catalogueFolder(m_drive.root, path);
    // The folder's descriptions from one state of the store, read once and not for every file.
    const DescriptionStore::Batch batch(store);
    for (qsizetype i = 0; i < listing.files.size(); ++i) {
        const QString& name = listing.files.at(i);
        const QString& shownName = shown.value(i, name);
        // The store file is the program's, not a file the diskette is kept for; a label leaves it out too.
        if (isStoreFileName(shownName))
            continue;
        const FileFacts facts = files.fileFacts(childPath(path, name));
        if (facts.couldNotBeRead()) {
            m_failure = QString::fromLocal8Bit(std::strerror(facts.readError));
            return Step::Failed;
        }
        if (!facts)
            continue; // removed since the folder was listed
        const LookupAnswer answer = lookUpDescription(store, folder, name, true);
        if (answer.state == LookupAnswer::State::Unreadable || answer.state == LookupAnswer::State::NoMedium) {
            m_failure = unreadableDescriptionsText(m_drive.designation());
            return Step::Failed;
        }
        CataloguedFile file;
        file.folder = catalogued;
        file.name = shownName;
        file.size = facts->first;
        file.modified = facts->second;
        file.description = answer.state == LookupAnswer::State::Found ? answer.text : QString();
        m_files.append(std::move(file));
    }
    ++m_foldersRead;
    // The first subfolder is read next: each folder's own subfolders come before its later siblings.
    for (auto it = listing.folders.crbegin(); it != listing.folders.crend(); ++it)
        m_toRead.append(childPath(path, *it));
    if (m_toRead.isEmpty()) {
        m_done = true;
        return Step::Done;
    }
    return Step::More;
}

void DisketteWalk::describe(const QString& folder, const QString& name, const QString& description)
{
    for (CataloguedFile& file : m_files) {
        if (file.folder == folder && file.name == name)
            file.description = description;
    }
}
