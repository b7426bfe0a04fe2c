#pragma once

#include "catalogue/DisketteRecord.h"
#include "platform/Drive.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

class DescriptionStore;
class FileSystem;

/// A folder of a drive as the catalogue names it: the path below the drive's root with '\' between names,
/// "\" for the root ("\GAMES\DOOM"); empty when the folder is not on the drive.
QString catalogueFolder(const QString& driveRoot, const QString& nativePath);

// The walk of one diskette's medium, one folder a step, so that the drive's worker can take the user's own
// requests between two folders. Every folder is read once, the root first and each folder's subfolders
// after it in name order; of every file it keeps what the file list shows: its name as shown, size, date
// and time, and the description the description box's look-up gives. Hidden files are left out as the
// listing leaves them out, and so are the store file and what interrupted saves left. The first failure
// ends the walk: nothing is read again.
class DisketteWalk {
public:
    enum class Step {
        More,   // a folder was read; more are to come
        Done,   // every folder has been read
        Failed, // a read failed or the medium went; failure() says why
    };

    /// drive: the diskette drive, its root as entered; rootDevice: the file system that root was on when
    /// entered (0: not known, taken at the first step).
    DisketteWalk(Drive drive, quint64 rootDevice);

    /// Reads the next folder through files and store. mediumThere: the drive still holds a medium.
    Step step(FileSystem& files, DescriptionStore& store, bool mediumThere);
    bool done() const { return m_done; }
    bool failed() const { return !m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    /// The files found so far, folders in walk order, each folder's names in the listing's order.
    const QList<CataloguedFile>& files() const { return m_files; }
    /// How many folders have been read.
    int foldersRead() const { return m_foldersRead; }
    const Drive& drive() const { return m_drive; }
    quint64 rootDevice() const { return m_rootDevice; }

    /// A description saved in the program meanwhile, for a file the walk may already have read; a file
    /// not read yet is read as it is then.
    void describe(const QString& folder, const QString& name, const QString& description);

private:
    Drive m_drive;
    quint64 m_rootDevice = 0;
    QStringList m_toRead;                     // native paths, the next one last
    QSet<std::pair<quint64, quint64>> m_seen; // device and inode of each folder read: a link back up is read once
    QList<CataloguedFile> m_files;
    QString m_failure;
    int m_foldersRead = 0;
    bool m_started = false;
    bool m_done = false;
};
