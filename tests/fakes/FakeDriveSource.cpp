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

bool FakeDriveSource::hasMedium(const Drive& drive)
{
    ++m_hasMediumCalls;
    return !m_noMedium.contains(drive.letter.toLower());
}
