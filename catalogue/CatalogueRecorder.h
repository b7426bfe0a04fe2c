#pragma once

#include "descriptions/FolderContext.h"
#include "platform/Drive.h"

#include <QChar>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class DriveAccess;
class DriveSource;
class FileSystem;
class ReplyBox;
class ServerSender;

/// The message box after a damaged catalogue file was kept aside at keptAside.
QString catalogueRestartedText(const QString& keptAside);
/// The note when no catalogue can be kept at all: "The catalogue cannot be kept: " and why.
QString catalogueUnavailableText(const QString& problem);

// Keeps the catalogue of every diskette the drives see. Each time a diskette drive's medium is entered, its
// worker walks the whole medium, a folder a request, each next folder asked for behind whatever the user
// asked meanwhile, and records it in the catalogue in one go; a newer entry of the drive abandons the walk.
// A description saved in the program and a label printed for the diskette update its record. Made and
// asked on the window's thread; each worker opens the catalogue file itself, for as long as one request
// needs it, as a database connection belongs to the thread that opened it. Nothing of it waits for a drive.
class CatalogueRecorder : public QObject {
    Q_OBJECT
public:
    /// access: the drives' lanes; files and drives: as the pages read the drives; dataFolder: where the
    /// catalogue file is kept. All of them outlive the requests this gives the workers.
    CatalogueRecorder(DriveAccess& access, FileSystem& files, DriveSource& drives, QString dataFolder,
                      QObject* parent = nullptr);
    ~CatalogueRecorder() override;

    /// Whether diskettes are recorded; turned off, nothing is written and a walk under way is let go.
    void setEnabled(bool enabled);
    bool enabled() const { return m_enabled; }
    /// The catalogue file's path.
    QString cataloguePath() const;

    /// The medium of a diskette drive was entered: walks and records it. rootDevice: the file system its root
    /// was on when entered (0: taken when the walk begins).
    void mediumEntered(const Drive& drive, quint64 rootDevice);
    /// The drive holds no medium now: it has no record.
    void mediumLeft(QChar letter);
    /// A description of a diskette's file was saved in the program (the save worked): its record takes the
    /// description the box now shows.
    void descriptionSaved(const FolderContext& folder, const QString& fileName);
    /// A label was printed for the folder's diskette with this title: its record keeps the title.
    void labelPrinted(const FolderContext& folder, const QString& title);

    /// The record of the medium in a drive now, when it has been recorded.
    std::optional<qint64> recordedDisketteIn(QChar letter) const;

    /// Sends each diskette recorded to the shared catalogue at connection too (Settings/CatalogueServer; empty:
    /// none), from a worker of its own; what waits goes as soon as the server can be reached. Why the
    /// address cannot be used; empty when it can, or when none is set.
    QString sendToServer(const QString& connection);

signals:
    /// The medium in the drive was recorded (again) as disketteId.
    void disketteRecorded(QChar letter, qint64 disketteId);
    /// The catalogue file was damaged: it was kept aside at keptAside and a new one started. Said once.
    void catalogueRestarted(const QString& keptAside);
    /// No catalogue can be opened (problem says why): nothing is recorded. Said once.
    void catalogueUnavailable(const QString& problem);

private:
    struct LaneWork;
    struct Lane {
        quint64 generation = 0;         // bumped by every entry of the drive: an older walk's answers are dropped
        std::optional<qint64> recorded; // the record of the medium in the drive now
        std::shared_ptr<LaneWork> work; // the walk's side, touched only on the lane's worker
    };
    Lane& lane(QChar letter);
    void postStep(QChar letter, quint64 generation);
    void walkAnswered(QChar letter, quint64 generation, bool more, std::optional<qint64> recorded);
    void openingAnswered(int state, const QString& detail);

    DriveAccess& m_access;
    FileSystem& m_files;
    DriveSource& m_drives;
    QString m_dataFolder;
    std::shared_ptr<ReplyBox> m_replies;
    QHash<QChar, Lane> m_lanes;
    bool m_enabled = true;
    bool m_restartSaid = false;
    bool m_unavailableSaid = false;
    std::unique_ptr<ServerSender> m_sender; // the records' way to the shared catalogue, when one is set
};
