/*
 * Stands in for the computer's drives with a list the test sets, and answers from tables keyed by
 * lower-case letter for missing media, open failures and mounts on open. Calls are counted so a
 * test can check how often drives are asked. A medium check can be held on a condition variable
 * until the test releases it.
 */
#include "fakes/FakeDriveSource.h"

Drive FakeDriveSource::makeDrive(QChar letter, const QString& root, const QString& label, const QString& currentFolder)
{
    Drive drive;
    drive.letter = letter.toLower();
    drive.diskette = drive.letter == u'a' || drive.letter == u'b';
    drive.root = root;
    drive.label = label;
    drive.currentFolder = currentFolder.isEmpty() ? root : currentFolder;
    return drive;
}

void FakeDriveSource::setMedium(QChar letter, bool present)
{
    if (present)
        m_noMedium.remove(letter.toLower());
    else
        m_noMedium.insert(letter.toLower());
}

QList<Drive> FakeDriveSource::drives()
{
    ++m_drivesCalls;
    return m_drives;
}

void FakeDriveSource::holdMediumChecks(bool held)
{
    const std::lock_guard lock(m_holdMutex);
    m_held = held;
    m_released.notify_all();
}

bool FakeDriveSource::hasMedium(const Drive& drive)
{
    ++m_hasMediumCalls;
    {
        std::unique_lock lock(m_holdMutex);
        ++m_heldChecks;
        // The predicate guards against spurious wake-ups and lets the check straight through when
        // nothing is held.
        m_released.wait(lock, [this] { return !m_held; });
        --m_heldChecks;
    }
    return !m_noMedium.contains(drive.letter.toLower());
}

QList<Drive> FakeDriveSource::currentDrives()
{
    return m_drives;
}

void FakeDriveSource::setOpenFailure(QChar letter, const QString& message)
{
    if (message.isEmpty())
        m_openFailures.remove(letter.toLower());
    else
        m_openFailures.insert(letter.toLower(), message);
}

void FakeDriveSource::setMountOnOpen(QChar letter, const QString& root)
{
    m_mountOnOpen.insert(letter.toLower(), root);
}

void FakeDriveSource::announceChange()
{
    if (m_changed)
        m_changed();
}

MediumAccess FakeDriveSource::openMedium(const Drive& drive)
{
    ++m_openMediumCalls;
    const QChar letter = drive.letter.toLower();
    MediumAccess access;
    // Order decides: a set failure wins over a planned mount, which stays planned meanwhile, and a
    // planned mount wins over a missing medium. With none of the three, access keeps its default
    // state.
    if (m_openFailures.contains(letter)) {
        access.state = MediumAccess::State::Failed;
        access.error = m_openFailures.value(letter);
    } else if (m_mountOnOpen.contains(letter)) {
        // Mounted now: the drive list says so from here on.
        access.state = MediumAccess::State::Ready;
        // take() removes the plan, so it mounts once; a later call answers Ready with the root of
        // the drive passed in.
        access.root = m_mountOnOpen.take(letter);
        for (Drive& listed : m_drives) {
            if (listed.letter == letter)
                listed.root = listed.currentFolder = access.root;
        }
        m_noMedium.remove(letter);
    } else if (!m_noMedium.contains(letter)) {
        access.state = MediumAccess::State::Ready;
        access.root = drive.root;
    }
    return access;
}

ImageOpening FakeDriveSource::openImage(const QString& path)
{
    m_openedImages.append(path);
    return m_imageOpening;
}

bool FakeDriveSource::closeImage(QChar letter, QString& error)
{
    m_closedImages.append(letter);
    // Written on success too, which clears an old message.
    error = m_closeFailure;
    return m_closeFailure.isEmpty();
}
