#pragma once

#include <QString>
#include <QStringList>

class UDisks2Client;

// The diskette images opened in the program: the loop blocks attached here, in the order opened, and the
// calls that attach and detach them. Which letter an image is shown as is for the drive list to say.
class ImageDrives {
public:
    /// udisks: the service the images are attached through; it outlives this.
    explicit ImageDrives(UDisks2Client& udisks);

    /// The loop block objects of the images opened here, in the order opened.
    const QStringList& objects() const { return m_objects; }
    /// The object of an image opened here from the file at canonicalPath; empty when there is none.
    QString openedFrom(const QString& canonicalPath) const;
    /// The block device of a loop block object, as the service's tree has it now.
    QString deviceOf(const QString& object) const;

    /// Attaches the diskette image at path (read-only when the user may not write it) and mounts its file
    /// system; the loop block's object, or empty with the message in error and nothing left attached. The
    /// object counts as opened here while its file system is awaited.
    QString attach(const QString& path, QString& error);
    /// Unmounts the image object when mounted says so, then detaches it; false with the message when that
    /// failed. A failed unmount keeps it opened here, a failed detach does not.
    bool detach(const QString& object, bool mounted, QString& error);
    /// Unmounts and detaches every image opened here, the last opened first.
    void detachAll();
    /// Forgets the images whose loop block is gone from the service's tree: detached by someone else, they
    /// are no longer ours to show or close.
    void forgetGone();

private:
    UDisks2Client& m_udisks;
    QStringList m_objects;
};
