#pragma once

#include "platform/DriveSource.h"

#include <QSet>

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

    QList<Drive> drives() override;
    bool hasMedium(const Drive& drive) override;

private:
    QList<Drive> m_drives;
    QSet<QChar> m_noMedium;
    int m_drivesCalls = 0;
    int m_hasMediumCalls = 0;
};
