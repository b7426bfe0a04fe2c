#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueRecorder.h"
#include "descriptions/DescriptionStore.h"
#include "descriptions/DriveAccess.h"
#include "descriptions/DriveRequests.h"
#include "descriptions/FolderText.h"
#include "fakes/FakeDriveSource.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

namespace {

// The scripted file system, telling in order which folders were listed, on the drive's worker.
class LoggingFileSystem : public FakeFileSystem {
public:
    bool listFolder(const QString& path, FolderListing& listing, QString& error) override
    {
        note(QStringLiteral("list ") + QFileInfo(path).fileName());
        return FakeFileSystem::listFolder(path, listing, error);
    }
    void note(const QString& entry)
    {
        const std::lock_guard lock(m_mutex);
        m_log.append(entry);
    }
    QStringList log()
    {
        const std::lock_guard lock(m_mutex);
        return m_log;
    }

private:
    std::mutex m_mutex;
    QStringList m_log;
};

bool put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    return writeBytes(path, bytes);
}

// A diskette folder: two files at the root, a described one in each of two folders.
void makeDiskette(const QString& root)
{
    put(root + "/README.TXT", "Read me.");
    put(root + "/SETUP.EXE", "setup");
    put(root + "/GAMES/DOOM.EXE", "boom");
    put(root + "/UTILS/ZIP.EXE", "packs");
    put(root + "/Lablix.INI", "[Lablix]\r\n"
                              "a:\\README.TXT=Read me first\r\n"
                              "a:\\games\\DOOM.EXE=Shoot\r\n"
                              "a:\\utils\\ZIP.EXE=Packer\r\n");
}

QStringList rowsOf(const QList<CataloguedFile>& files)
{
    QStringList rows;
    for (const CataloguedFile& file : files)
        rows.append(file.folder + '|' + file.name + '|' + file.description);
    return rows;
}

} // namespace

// The recorder on the drives' real workers and a real catalogue file: a walk a folder a request, yielding to
// the user's requests, abandoned by a newer entry, kept up to date by saves and printed labels.
class TestCatalogueRecorder : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void recordsEveryFileWithItsDescription();
    void userRequestsComeBeforeTheNextFolder();
    void newerEntryAbandonsTheWalk();
    void recordingOffRecordsNothing();
    void saveUpdatesTheRecord();
    void saveDuringTheWalkIsRecorded();
    void printedTitleIsKept();
    void failedWalkRecordsNothing();
    void damagedCatalogueIsKeptAside();
    void unavailableCatalogueIsSaidOnce();

private:
    Drive driveA(const QString& root) const { return FakeDriveSource::makeDrive('a', root); }
    /// The context of a folder of a:, as the Files page hands it over.
    FolderContext contextFor(const QString& root, const QString& path) const;
    /// Waits for the drive's worker to run what it was given and the answers to come back.
    void settle();
    std::optional<DisketteRecord> recorded(qint64 id) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_data;
    QString m_disk;
    std::unique_ptr<LoggingFileSystem> m_files;
    std::unique_ptr<FakeDriveSource> m_drives;
    std::unique_ptr<DriveAccess> m_access;
    std::unique_ptr<CatalogueRecorder> m_recorder;
};

void TestCatalogueRecorder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_data = m_dir->filePath("data");
    m_disk = m_dir->filePath("disk");
    makeDiskette(m_disk);
    m_files = std::make_unique<LoggingFileSystem>();
    m_drives = std::make_unique<FakeDriveSource>();
    m_access = std::make_unique<DriveAccess>(m_data, 1252);
    m_recorder = std::make_unique<CatalogueRecorder>(*m_access, *m_files, *m_drives, m_data);
}

void TestCatalogueRecorder::cleanup()
{
    m_drives->holdMediumChecks(false);
    m_recorder.reset();
    m_access.reset();
}

FolderContext TestCatalogueRecorder::contextFor(const QString& root, const QString& path) const
{
    const Drive drive = driveA(root);
    FolderContext folder;
    folder.designation = "a:";
    folder.diskette = true;
    folder.driveRoot = root;
    folder.folderPath = path;
    folder.folderText = currentFolderText(drive, path);
    folder.rootDevice = deviceOf(root);
    return folder;
}

void TestCatalogueRecorder::settle()
{
    // Each folder's answer asks for the next one: wait until the worker has stayed idle with every answer
    // taken, several times over.
    int quiet = 0;
    for (int round = 0; round < 500 && quiet < 3; ++round) {
        QVERIFY(m_access->lane('a').worker->waitIdle(5000));
        QTest::qWait(5);
        quiet = m_access->lane('a').worker->idle() ? quiet + 1 : 0;
    }
}

std::optional<DisketteRecord> TestCatalogueRecorder::recorded(qint64 id) const
{
    Catalogue catalogue(m_recorder->cataloguePath());
    return catalogue.diskette(id);
}

void TestCatalogueRecorder::recordsEveryFileWithItsDescription()
{
    QSignalSpy recordedSpy(m_recorder.get(), &CatalogueRecorder::disketteRecorded);
    QCOMPARE(m_recorder->recordedDisketteIn('a'), std::nullopt);
    m_recorder->mediumEntered(driveA(m_disk), deviceOf(m_disk));
    QTRY_COMPARE(recordedSpy.count(), 1);
    QCOMPARE(recordedSpy.at(0).at(0).value<QChar>(), QChar('a'));
    const qint64 id = recordedSpy.at(0).at(1).toLongLong();
    QCOMPARE(m_recorder->recordedDisketteIn('a'), std::optional<qint64>(id));
    QCOMPARE(m_recorder->recordedDisketteIn('b'), std::nullopt);
    QCOMPARE(m_recorder->cataloguePath(), m_data + "/catalogue.sqlite");

    const std::optional<DisketteRecord> record = recorded(id);
    QVERIFY(record);
    QCOMPARE(rowsOf(record->files), (QStringList{"\\|README.TXT|Read me first", "\\|SETUP.EXE|",
                                                 "\\GAMES|DOOM.EXE|Shoot", "\\UTILS|ZIP.EXE|Packer"}));
    // A plain folder has no device or image to read a serial from.
    QVERIFY(!record->identity.hasSerial());
    QCOMPARE(record->source, QStringLiteral("a:"));
    QVERIFY(record->seen.isValid());

    // The same diskette seen again unchanged keeps its one record.
    m_recorder->mediumEntered(driveA(m_disk), deviceOf(m_disk));
    QCOMPARE(m_recorder->recordedDisketteIn('a'), std::nullopt);
    QTRY_COMPARE(recordedSpy.count(), 2);
    QCOMPARE(Catalogue(m_recorder->cataloguePath()).diskettes().size(), 1);

    // Taken out, the drive holds no record.
    m_recorder->mediumLeft('a');
    QCOMPARE(m_recorder->recordedDisketteIn('a'), std::nullopt);
}

void TestCatalogueRecorder::userRequestsComeBeforeTheNextFolder()
{
    QSignalSpy recordedSpy(m_recorder.get(), &CatalogueRecorder::disketteRecorded);
    m_drives->holdMediumChecks(true);
    m_recorder->mediumEntered(driveA(m_disk), deviceOf(m_disk));
    // The walk's first folder is in hand (its medium check waits): the user looks up a description.
    QTRY_COMPARE(m_drives->heldMediumChecks(), 1);
    const DriveAccess::Lane lane = m_access->lane('a');
    const FolderContext root = contextFor(m_disk, m_disk);
    lane.worker->post(
        [store = lane.store, root, files = m_files.get()] {
            const LookupAnswer answer = lookUpDescription(*store, root, "README.TXT", true);
            files->note("look-up " + answer.text);
        },
        2);
    m_drives->holdMediumChecks(false);
    QTRY_COMPARE(recordedSpy.count(), 1);
    QCOMPARE(m_files->log(), (QStringList{"list disk", "look-up Read me first", "list GAMES", "list UTILS"}));
}

void TestCatalogueRecorder::newerEntryAbandonsTheWalk()
{
    const QString other = m_dir->filePath("other");
    put(other + "/OTHER.TXT", "another diskette");
    QSignalSpy recordedSpy(m_recorder.get(), &CatalogueRecorder::disketteRecorded);
    m_drives->holdMediumChecks(true);
    m_recorder->mediumEntered(driveA(m_disk), deviceOf(m_disk));
    QTRY_COMPARE(m_drives->heldMediumChecks(), 1);
    // Swapped while the first folder is read: that walk goes no further.
    m_recorder->mediumEntered(driveA(other), deviceOf(other));
    m_drives->holdMediumChecks(false);
    QTRY_COMPARE(recordedSpy.count(), 1);
    settle();
    QCOMPARE(recordedSpy.count(), 1);
    QCOMPARE(m_files->log(), (QStringList{"list disk", "list other"}));
    const QList<DisketteSummary> diskettes = Catalogue(m_recorder->cataloguePath()).diskettes();
    QCOMPARE(diskettes.size(), 1);
    QCOMPARE(rowsOf(recorded(diskettes.first().id)->files), QStringList{"\\|OTHER.TXT|"});
}

void TestCatalogueRecorder::recordingOffRecordsNothing()
{
    QSignalSpy recordedSpy(m_recorder.get(), &CatalogueRecorder::disketteRecorded);
    m_recorder->setEnabled(false);
    QVERIFY(!m_recorder->enabled());
    m_recorder->mediumEntered(driveA(m_disk), deviceOf(m_disk));
    settle();
    QVERIFY(m_files->log().isEmpty());

    // Turned off while a walk is under way: it stops after the folder in hand.
    m_recorder->setEnabled(true);
    m_drives->holdMediumChecks(true);
    m_recorder->mediumEntered(driveA(m_disk), deviceOf(m_disk));
    QTRY_COMPARE(m_drives->heldMediumChecks(), 1);
    m_recorder->setEnabled(false);
    m_drives->holdMediumChecks(false);
    settle();
    QCOMPARE(recordedSpy.count(), 0);
    QCOMPARE(m_files->log(), QStringList{"list disk"});
    QVERIFY(Catalogue(m_recorder->cataloguePath()).diskettes().isEmpty());
}

void TestCatalogueRecorder::saveUpdatesTheRecord()
{
    QSignalSpy recordedSpy(m_recorder.get(), &CatalogueRecorder::disketteRecorded);
    m_recorder->mediumEntered(driveA(m_disk), deviceOf(m_disk));
    QTRY_COMPARE(recordedSpy.count(), 1);
    const qint64 id = recordedSpy.at(0).at(1).toLongLong();

    // Saved as the Files page saves, then told.
    const FolderContext games = contextFor(m_disk, m_disk + "/GAMES");
    const DriveAccess::Lane lane = m_access->lane('a');
    lane.worker->post([store = lane.store, games] { saveDescription(*store, games, "DOOM.EXE", "Shoot them", true); });
    m_recorder->descriptionSaved(games, "DOOM.EXE");
    // A text with a '~' is recorded as the box shows it.
    const FolderContext root = contextFor(m_disk, m_disk);
    lane.worker->post([store = lane.store, root] { saveDescription(*store, root, "SETUP.EXE", "Run~me", true); });
    m_recorder->descriptionSaved(root, "SETUP.EXE");
    settle();
    QCOMPARE(rowsOf(recorded(id)->files), (QStringList{"\\|README.TXT|Read me first", "\\|SETUP.EXE|Run",
                                                       "\\GAMES|DOOM.EXE|Shoot them", "\\UTILS|ZIP.EXE|Packer"}));
    QCOMPARE(recordedSpy.count(), 1);
}

void TestCatalogueRecorder::saveDuringTheWalkIsRecorded()
{
    QSignalSpy recordedSpy(m_recorder.get(), &CatalogueRecorder::disketteRecorded);
    m_drives->holdMediumChecks(true);
    m_recorder->mediumEntered(driveA(m_disk), deviceOf(m_disk));
    QTRY_COMPARE(m_drives->heldMediumChecks(), 1);
    // Saved right behind the root's reading, before the walk's next folder.
    const FolderContext root = contextFor(m_disk, m_disk);
    const DriveAccess::Lane lane = m_access->lane('a');
    lane.worker->post(
        [store = lane.store, root] { saveDescription(*store, root, "README.TXT", "Read me after all", true); });
    m_recorder->descriptionSaved(root, "README.TXT");
    m_drives->holdMediumChecks(false);
    QTRY_COMPARE(recordedSpy.count(), 1);
    QCOMPARE(recorded(recordedSpy.at(0).at(1).toLongLong())->files.first().description,
             QStringLiteral("Read me after all"));
}

void TestCatalogueRecorder::printedTitleIsKept()
{
    QSignalSpy recordedSpy(m_recorder.get(), &CatalogueRecorder::disketteRecorded);
    m_recorder->mediumEntered(driveA(m_disk), deviceOf(m_disk));
    QTRY_COMPARE(recordedSpy.count(), 1);
    const qint64 id = recordedSpy.at(0).at(1).toLongLong();
    m_recorder->labelPrinted(contextFor(m_disk, m_disk + "/GAMES"), "  Games disk 1 ");
    settle();
    QCOMPARE(recorded(id)->labelTitle, QStringLiteral("Games disk 1"));
    // A label without a title leaves the one kept.
    m_recorder->labelPrinted(contextFor(m_disk, m_disk), "");
    settle();
    QCOMPARE(recorded(id)->labelTitle, QStringLiteral("Games disk 1"));
}

void TestCatalogueRecorder::failedWalkRecordsNothing()
{
    QSignalSpy recordedSpy(m_recorder.get(), &CatalogueRecorder::disketteRecorded);
    QSignalSpy unavailableSpy(m_recorder.get(), &CatalogueRecorder::catalogueUnavailable);
    m_files->failPath(m_disk + "/GAMES", "Input/output error");
    m_recorder->mediumEntered(driveA(m_disk), deviceOf(m_disk));
    settle();
    // Stopped at the folder that failed, tried once, said to no one.
    QCOMPARE(m_files->log(), (QStringList{"list disk", "list GAMES"}));
    QCOMPARE(recordedSpy.count(), 0);
    QCOMPARE(unavailableSpy.count(), 0);
    QVERIFY(Catalogue(m_recorder->cataloguePath()).diskettes().isEmpty());
}

void TestCatalogueRecorder::damagedCatalogueIsKeptAside()
{
    QVERIFY(put(m_data + "/catalogue.sqlite", QByteArray("This is no database, and never was.\n").repeated(300)));
    QSignalSpy restartedSpy(m_recorder.get(), &CatalogueRecorder::catalogueRestarted);
    QSignalSpy recordedSpy(m_recorder.get(), &CatalogueRecorder::disketteRecorded);
    m_recorder->mediumEntered(driveA(m_disk), deviceOf(m_disk));
    QTRY_COMPARE(recordedSpy.count(), 1);
    QCOMPARE(restartedSpy.count(), 1);
    const QString keptAside = restartedSpy.at(0).at(0).toString();
    QVERIFY2(keptAside.startsWith(m_data + "/catalogue.sqlite"), qPrintable(keptAside));
    QVERIFY(QFile::exists(keptAside));
    QCOMPARE(catalogueRestartedText(keptAside),
             "The catalogue file was damaged. It was kept as " + keptAside + " and a new catalogue was started.");
}

void TestCatalogueRecorder::unavailableCatalogueIsSaidOnce()
{
    // A file where the data folder should be: no catalogue can be made there.
    QVERIFY(put(m_data, "not a folder"));
    QSignalSpy unavailableSpy(m_recorder.get(), &CatalogueRecorder::catalogueUnavailable);
    QSignalSpy recordedSpy(m_recorder.get(), &CatalogueRecorder::disketteRecorded);
    m_recorder->mediumEntered(driveA(m_disk), deviceOf(m_disk));
    QTRY_COMPARE(unavailableSpy.count(), 1);
    settle();
    m_recorder->mediumEntered(driveA(m_disk), deviceOf(m_disk));
    settle();
    QCOMPARE(unavailableSpy.count(), 1);
    QCOMPARE(recordedSpy.count(), 0);
    QVERIFY(!unavailableSpy.at(0).at(0).toString().isEmpty());
    // Without a catalogue the diskette is not read for one.
    QVERIFY(m_files->log().isEmpty());
    QCOMPARE(catalogueUnavailableText("Permission denied"),
             QStringLiteral("The catalogue cannot be kept: Permission denied"));
}

QTEST_GUILESS_MAIN(TestCatalogueRecorder)
#include "TestCatalogueRecorder.moc"
