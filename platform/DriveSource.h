#pragma once

#include "platform/Drive.h"

#include <QList>

#include <functional>

// What choosing a drive found: its medium ready on root, no medium, or a failure with the system's message.
struct MediumAccess {
    enum class State { Ready, NoMedium, Failed };
    State state = State::NoMedium;
    QString root;  // Ready: the folder the medium is on now
    QString error; // Failed: the message to show
    // Set by an opener that asked the desktop's service to mount: what the window's thread then follows.
    QString mountedObject = {};
    bool alreadyMounted = false; // the service said someone else had mounted it meanwhile
};

// What opening a diskette image gave: the letter it is shown as, or why it was not opened.
struct ImageOpening {
    QChar letter; // null when it was not opened
    QString error;
};

// The drives of this machine, a: to z:. A source whose drives never change between readings needs only
// the first two; the others answer for it as such a source would.
class DriveSource {
public:
    virtual ~DriveSource() = default;
    /// Reads the drive list afresh: letter order, current folders set from the working directory at start.
    virtual QList<Drive> drives() = 0;
    /// Whether the drive holds a medium now (its folder exists, its device is mounted there). Asked from
    /// the drive's worker: safe to call off the window's thread.
    virtual bool hasMedium(const Drive& drive) = 0;

    /// The drive list as now known, without reading everything again: diskette drives as their change
    /// signals left them, mounts as they are now.
    virtual QList<Drive> currentDrives() { return drives(); }
    /// Makes the drive's medium readable, mounting a diskette that is in but not mounted.
    virtual MediumAccess openMedium(const Drive& drive)
    {
        return hasMedium(drive) ? MediumAccess{MediumAccess::State::Ready, drive.root, {}} : MediumAccess{};
    }
    /// openMedium() in two halves, for a drive's worker: the work that may wait on the medium (mounting it,
    /// looking at its root), which touches nothing the window's thread keeps, is made here on the window's
    /// thread and run on the worker; mediumOpened() then takes its answer back on the window's thread.
    virtual std::function<MediumAccess()> mediumOpener(const Drive& drive)
    {
        return [this, drive] { return openMedium(drive); };
    }
    /// Follows what the worker's opening did (a mount) in what this source keeps; may complete access.
    virtual void mediumOpened(const Drive& drive, MediumAccess& access)
    {
        (void)drive;
        (void)access;
    }
    /// handler runs (on the main thread, between events) after drives, media or mount points changed.
    virtual void setChangeHandler(std::function<void()> handler) { (void)handler; }
    /// Why no diskette image can be opened here at all (asked before one is chosen); empty when they can.
    virtual QString imagesUnavailable() { return QStringLiteral("Diskette images cannot be opened here."); }
    /// Attaches and mounts the diskette image at path as the first free diskette letter.
    virtual ImageOpening openImage(const QString& path)
    {
        (void)path;
        return {QChar(), QStringLiteral("Diskette images cannot be opened here.")};
    }
    /// Unmounts and detaches the diskette image shown as letter; false with the message when that failed.
    virtual bool closeImage(QChar letter, QString& error)
    {
        error = QStringLiteral("Drive %1: holds no diskette image.").arg(letter);
        return false;
    }
};
