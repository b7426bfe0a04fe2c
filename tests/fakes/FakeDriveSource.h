#pragma once

#include "platform/DriveSource.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>

// A drive list set by the test, with letters that hold no medium.
class FakeDriveSource : public DriveSource {
public:
    /// A drive on a folder: a: and b: diskettes, current folder the root unless given.
    static Drive makeDrive(QChar letter, const QString& root, const QString& label = {},
                           const QString& currentFolder = {});

    /// Replaces the list drives() answers.
    void setDrives(const QList<Drive>& drives) { m_drives = drives; }
    /// Makes the drive of letter hold no medium (present false) or hold one again.
    void setMedium(QChar letter, bool present);
    /// How many times drives() has been called.
    int drivesCalls() const { return m_drivesCalls; }
    /// How many times hasMedium() has been called.
    int hasMediumCalls() const { return m_hasMediumCalls; }
    /// While held, every medium check (the first step of each request a drive's worker runs for the
    /// pages) waits, as on a drive that takes its time; releasing lets them all go on.
    void holdMediumChecks(bool held);
    /// How many medium checks are waiting now.
    int heldMediumChecks() const { return m_heldChecks; }

    /// Makes openMedium() of letter fail with message, or answer as hasMedium() again (empty message).
    void setOpenFailure(QChar letter, const QString& message);
    /// Makes openMedium() of letter mount its medium on root, as a diskette that is in but not mounted.
    void setMountOnOpen(QChar letter, const QString& root);
    /// What imagesUnavailable() answers: empty, images can be opened.
    void setImagesUnavailable(const QString& why) { m_imagesUnavailable = why; }
    /// The answer openImage() gives next.
    void setImageOpening(const ImageOpening& opening) { m_imageOpening = opening; }
    /// The answer closeImage() gives: an empty message succeeds.
    void setCloseFailure(const QString& message) { m_closeFailure = message; }
    /// Runs the change handler, as a change signal does.
    void announceChange();
    /// Paths openImage() was asked for, and letters closeImage() was asked for.
    QStringList openedImages() const { return m_openedImages; }
    QList<QChar> closedImages() const { return m_closedImages; }
    int openMediumCalls() const { return m_openMediumCalls; }

    QList<Drive> drives() override;
    QList<Drive> currentDrives() override;
    bool hasMedium(const Drive& drive) override;
    MediumAccess openMedium(const Drive& drive) override;
    void setChangeHandler(std::function<void()> handler) override { m_changed = std::move(handler); }
    QString imagesUnavailable() override { return m_imagesUnavailable; }
    ImageOpening openImage(const QString& path) override;
    bool closeImage(QChar letter, QString& error) override;

private:
    QList<Drive> m_drives;
    QSet<QChar> m_noMedium;
    QMap<QChar, QString> m_openFailures;
    QMap<QChar, QString> m_mountOnOpen;
    ImageOpening m_imageOpening;
    QString m_imagesUnavailable;
    QString m_closeFailure;
    QStringList m_openedImages;
    QList<QChar> m_closedImages;
    std::function<void()> m_changed;
    int m_openMediumCalls = 0;
    int m_drivesCalls = 0;
    std::atomic<int> m_hasMediumCalls = 0;
    std::mutex m_holdMutex;
    std::condition_variable m_released;
    bool m_held = false;
    std::atomic<int> m_heldChecks = 0;
};
