#include "catalogue/CatalogueRecorder.h"

#include "catalogue/Catalogue.h"
#include "catalogue/DisketteWalk.h"
#include "catalogue/ServerAddress.h"
#include "catalogue/ServerSender.h"
#include "descriptions/DescriptionStore.h"
#include "descriptions/DriveAccess.h"
#include "descriptions/DriveRequests.h"
#include "platform/DriveSource.h"
#include "platform/FileSystem.h"
#include "platform/ReplyBox.h"
#include "platform/VolumeProbe.h"

#include <QDateTime>
#include <QDir>

namespace {

// The walk's requests in a drive's queue: a newer walk's first request replaces a step of an older one not
// yet begun. Apart from the pages' slots, which their own abandoning drops.
constexpr int walkSlot = 11;

enum class Opening { Opened, Restarted, Unavailable };

QString pathIn(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

QString catalogueRestartedText(const QString& keptAside)
{
    return QStringLiteral("The catalogue file was damaged. It was kept as ") + keptAside +
           QStringLiteral(" and a new catalogue was started.");
}

QString catalogueUnavailableText(const QString& problem)
{
    return QStringLiteral("The catalogue cannot be kept: ") + problem;
}

// What a lane's worker keeps between the requests of a walk. Only that worker touches it.
struct CatalogueRecorder::LaneWork {
    quint64 generation = 0; // the walk in hand
    std::unique_ptr<DisketteWalk> walk;
    DisketteIdentity identity;
    std::optional<qint64> totalBytes;
    QString source;
    QString labelTitle; // printed while the walk was under way
    // The medium recorded last, and its record.
    std::optional<qint64> recordedId;
    QString recordedRoot;
    quint64 recordedDevice = 0;

    /// Whether folder lies on the medium recorded last.
    bool recordedHolds(const FolderContext& folder) const
    {
        return recordedId && folder.driveRoot == recordedRoot &&
               (folder.rootDevice == 0 || recordedDevice == 0 || folder.rootDevice == recordedDevice);
    }
    /// Whether folder lies on the medium being walked.
    bool walkHolds(const FolderContext& folder) const
    {
        return walk && !walk->failed() && folder.driveRoot == walk->drive().root &&
               (folder.rootDevice == 0 || walk->rootDevice() == 0 || folder.rootDevice == walk->rootDevice());
    }
};

CatalogueRecorder::CatalogueRecorder(DriveAccess& access, FileSystem& files, DriveSource& drives, QString dataFolder,
                                     QObject* parent)
    : QObject(parent), m_access(access), m_files(files), m_drives(drives), m_dataFolder(std::move(dataFolder)),
      m_replies(std::make_shared<ReplyBox>(this))
{
}

CatalogueRecorder::~CatalogueRecorder()
{
    // The workers' requests still under way answer no one; they close the catalogue they opened themselves.
    m_replies->close();
}

QString CatalogueRecorder::cataloguePath() const
{
    return pathIn(m_dataFolder, QString::fromLatin1(catalogueFileName));
}

QString CatalogueRecorder::sendToServer(const QString& connection)
{
    m_sender.reset();
    if (connection.trimmed().isEmpty())
        return {};
    const ServerAddressReading reading = readServerAddress(connection);
    if (!reading.address)
        return reading.problem;
    // The record itself is queued for the server in the local transaction that writes it (the outbox); the
    // sender is only told to look now.
    m_sender = std::make_unique<ServerSender>(cataloguePath(), *reading.address);
    connect(this, &CatalogueRecorder::disketteRecorded, m_sender.get(), &ServerSender::wake);
    return {};
}

CatalogueRecorder::Lane& CatalogueRecorder::lane(QChar letter)
{
    Lane& lane = m_lanes[letter.toLower()];
    if (!lane.work)
        lane.work = std::make_shared<LaneWork>();
    return lane;
}

void CatalogueRecorder::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (enabled)
        return;
    // The walks under way are let go: their next folders are not asked for.
    for (Lane& each : m_lanes)
        ++each.generation;
}

std::optional<qint64> CatalogueRecorder::recordedDisketteIn(QChar letter) const
{
    const auto it = m_lanes.constFind(letter.toLower());
    return it == m_lanes.cend() ? std::nullopt : it->recorded;
}

void CatalogueRecorder::mediumLeft(QChar letter)
{
    Lane& left = lane(letter);
    ++left.generation;
    left.recorded.reset();
}

void CatalogueRecorder::mediumEntered(const Drive& drive, quint64 rootDevice)
{
    if (!drive.diskette)
        return;
    Lane& entered = lane(drive.letter);
    const quint64 generation = ++entered.generation;
    entered.recorded.reset();
    // A drive that does not answer is asked nothing more; its medium is recorded when next entered.
    if (!m_enabled || drive.root.isEmpty() || m_access.notResponding(drive.letter))
        return;
    const DriveAccess::Lane access = m_access.lane(drive.letter);
    const QString path = cataloguePath();
    const QString dataFolder = m_dataFolder;
    access.worker->post(
        [work = entered.work, replies = m_replies, drive, rootDevice, generation, path, dataFolder, this] {
            work->generation = generation;
            work->walk.reset();
            work->labelTitle.clear();
            // Whether there is a catalogue to record in is known before the diskette is read at all.
            QDir().mkpath(dataFolder);
            Catalogue catalogue(path);
            const CatalogueOpening opening = catalogue.opening();
            if (opening.state != CatalogueOpening::State::Opened) {
                const bool restarted = opening.state == CatalogueOpening::State::Restarted;
                replies->post([this, restarted, detail = restarted ? opening.keptAside : opening.problem] {
                    openingAnswered(int(restarted ? Opening::Restarted : Opening::Unavailable), detail);
                });
            }
            if (!catalogue.isOpen()) {
                replies->post([this, letter = drive.letter, generation] {
                    walkAnswered(letter, generation, false, std::nullopt);
                });
                return;
            }
            QString probed;
            const std::optional<VolumeFacts> volume = probeDriveVolume(drive, &probed);
            work->identity = {};
            work->totalBytes.reset();
            if (volume) {
                work->identity.serial = volume->serial;
                work->identity.bootLabel = volume->bootLabel;
                work->identity.volumeLabel = volume->volumeLabel;
                work->identity.fileSystem = (volume->type + QLatin1Char(' ') + volume->version).trimmed();
                work->totalBytes = volume->size;
            }
            // An image opened in the program is known by its file; any other medium by its drive.
            work->source = drive.image && !probed.isEmpty() && !probed.startsWith(QLatin1String("/dev/"))
                               ? probed
                               : drive.designation();
            work->walk = std::make_unique<DisketteWalk>(drive, rootDevice);
            replies->post(
                [this, letter = drive.letter, generation] { walkAnswered(letter, generation, true, std::nullopt); });
        },
        walkSlot);
}

void CatalogueRecorder::postStep(QChar letter, quint64 generation)
{
    if (m_access.notResponding(letter))
        return;
    const DriveAccess::Lane access = m_access.lane(letter);
    const QString path = cataloguePath();
    access.worker->post(
        [work = lane(letter).work, store = access.store, replies = m_replies, &files = m_files, &drives = m_drives,
         letter, generation, path, this] {
            if (work->generation != generation || !work->walk)
                return;
            DisketteWalk& walk = *work->walk;
            const DisketteWalk::Step step = walk.step(files, *store, drives.hasMedium(walk.drive()));
            if (step == DisketteWalk::Step::More) {
                replies->post([this, letter, generation] { walkAnswered(letter, generation, true, std::nullopt); });
                return;
            }
            std::optional<qint64> recorded;
            if (step == DisketteWalk::Step::Done) {
                DisketteRecord record;
                record.identity = work->identity;
                record.totalBytes = work->totalBytes;
                record.freeBytes = files.freeBytes(walk.drive().root);
                record.seen = QDateTime::currentDateTimeUtc();
                record.source = work->source;
                record.labelTitle = work->labelTitle;
                record.files = walk.files();
                Catalogue catalogue(path);
                if (catalogue.isOpen())
                    recorded = catalogue.record(record);
                if (recorded) {
                    work->recordedId = recorded;
                    work->recordedRoot = walk.drive().root;
                    work->recordedDevice = walk.rootDevice();
                }
            }
            // A walk that failed is not tried again until the drive is entered again.
            work->walk.reset();
            replies->post([this, letter, generation, recorded] { walkAnswered(letter, generation, false, recorded); });
        },
        walkSlot);
}

void CatalogueRecorder::walkAnswered(QChar letter, quint64 generation, bool more, std::optional<qint64> recorded)
{
    Lane& answered = lane(letter);
    if (generation != answered.generation)
        return; // the drive was entered again, left, or recording was turned off
    if (more) {
        // Asked for now, the next folder comes after whatever the user asked of the drive meanwhile.
        postStep(letter, generation);
        return;
    }
    if (!recorded)
        return;
    answered.recorded = recorded;
    emit disketteRecorded(letter.toLower(), *recorded);
}

void CatalogueRecorder::openingAnswered(int state, const QString& detail)
{
    if (Opening(state) == Opening::Restarted && !m_restartSaid) {
        m_restartSaid = true;
        emit catalogueRestarted(detail);
    } else if (Opening(state) == Opening::Unavailable && !m_unavailableSaid) {
        m_unavailableSaid = true;
        emit catalogueUnavailable(detail);
    }
}

void CatalogueRecorder::descriptionSaved(const FolderContext& folder, const QString& fileName)
{
    if (!m_enabled || !folder.diskette || folder.designation.isEmpty())
        return;
    const QChar letter = folder.designation.at(0);
    const DriveAccess::Lane access = m_access.lane(letter);
    access.worker->post([work = lane(letter).work, store = access.store, folder, fileName, path = cataloguePath()] {
        if (!work->walkHolds(folder) && !work->recordedHolds(folder))
            return;
        // What the box shows now, from the look-up the box itself makes.
        const LookupAnswer answer = lookUpDescription(*store, folder, fileName, sameMedium(folder));
        if (answer.state != LookupAnswer::State::Found && answer.state != LookupAnswer::State::None)
            return;
        const QString description = answer.state == LookupAnswer::State::Found ? answer.text : QString();
        const QString catalogued = catalogueFolder(folder.driveRoot, folder.folderPath);
        const QString shown = store->shownName(fileName);
        if (work->walkHolds(folder))
            work->walk->describe(catalogued, shown, description);
        if (work->recordedHolds(folder)) {
            Catalogue catalogue(path);
            if (catalogue.isOpen())
                catalogue.updateDescription(*work->recordedId, catalogued, shown, description);
        }
    });
}

void CatalogueRecorder::labelPrinted(const FolderContext& folder, const QString& title)
{
    if (!m_enabled || !folder.diskette || folder.designation.isEmpty() || title.trimmed().isEmpty())
        return;
    const QChar letter = folder.designation.at(0);
    const DriveAccess::Lane access = m_access.lane(letter);
    access.worker->post([work = lane(letter).work, folder, title = title.trimmed(), path = cataloguePath()] {
        if (work->walkHolds(folder))
            work->labelTitle = title;
        if (work->recordedHolds(folder)) {
            Catalogue catalogue(path);
            if (catalogue.isOpen())
                catalogue.setLabelTitle(*work->recordedId, title);
        }
    });
}
