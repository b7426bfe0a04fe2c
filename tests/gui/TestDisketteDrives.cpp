// The window with diskette drives that come and go: mounting on demand, following the drive source's
// changes, and the File menu's diskette images.
#include "fakes/FileBytes.h"
#include "fakes/LookUp.h"
#include "fakes/WindowFixture.h"
#include "platform/LocalFileSystem.h"
#include "platform/SystemDrives.h"
#include "ui/widgets/FileListBox.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>

namespace {
// Title expected on the window's own message boxes, whether they report a drive failure or a
// refused image.
const QString programTitle = QStringLiteral("KVT Lablix");
// Start of the message for an empty drive; a test appends the letter and colon, giving "There is
// no disk in Drive a:".
const QString noDisk = QStringLiteral("There is no disk in Drive ");
} // namespace

// Each test prepares a fake drive source, starts the window, works its widgets by object name,
// then compares the drive box, folder label, file list and recorded messages. Qt Test calls init()
// before and cleanup() after each test function and each data row, so no drive or message carries
// over. Only the last test replaces the fake source with the real SystemDrives.
class TestDisketteDrives : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void disketteInButNotMountedIsMountedWhenChosen();
    void refusedMountIsShownAsTheDrivesFailure();
    void shownDriveFollowsItsDiskette_data();
    void shownDriveFollowsItsDiskette();
    void otherDrivesChangeWithoutMovingTheLists();
    void openDisketteImage();
    void openDisketteImageRefusedOrCancelled_data();
    void openDisketteImageRefusedOrCancelled();
    void closeDisketteImage();
    void exitClosesTheImages();
    void withoutTheServiceMappedDrivesAndRefresh();

private:
    template <typename T> T* child(const char* name) { return m_ui.child<T>(name); }
    QString path(const QString& name) const { return m_ui.fakes->path(name); }
    void pickDrive(QChar letter);
    // As the user does it: the File menu opens (which offers Close while an image is open), then Close.
    void closeImageFromMenu()
    {
        // The signal is emitted by hand so that no popup has to open. Without it the Close action
        // could still be disabled from before, and triggering a disabled action does nothing.
        emit child<QMenu>("mnuFile")->aboutToShow();
        child<QAction>("selCloseImage")->trigger();
    }
    // Replaces the fake's whole list, so a test passes the unchanged drives again too. Where a
    // running window should notice a change by itself, the test calls announceChange() afterwards.
    void setDrives(const QList<Drive>& drives) { m_ui.fakes->drives.setDrives(drives); }
    QStringList files() { return child<FileListBox>("filList")->names(); }
    QString folderText() { return child<QLabel>("lblDir")->text(); }
    QString shownEntry() { return child<QComboBox>("drvDrive")->currentText(); }

    WindowFixture m_ui;
};

// Runs once, before the first init(): the address has to be in the environment before anything in
// this process connects to the system bus.
void TestDisketteDrives::initTestCase()
{
    // The real drive source below sees a machine without the UDisks2 service, whatever this one runs.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lablix-test-bus");
}

// Builds the folders and the default drives but does not start the window, so a test can still
// change the drives that the window finds at its start.
void TestDisketteDrives::init()
{
    // Comes first because the folders below are made inside the fakes' directory.
    m_ui.init();
    QDir root(m_ui.fakes->dir.path());
    for (const char* folder : {"media/DISK1/sub", "media/DISK2", "media/IMAGE", "c"})
        QVERIFY(root.mkpath(folder));
    // Every folder gets a file of its own name, so the file list alone shows which folder was
    // read.
    for (const char* file :
         {"media/DISK1/FIRST.TXT", "media/DISK2/SECOND.TXT", "media/IMAGE/GAMES.DOC", "c/LETTER.DOC"})
        QVERIFY(writeBytes(path(file), "x"));
    // a: is a floppy drive with no diskette mounted; c: is the fixed drive.
    Drive a = FakeDriveSource::makeDrive('a', QString());
    a.device = QStringLiteral("/dev/sdb");
    setDrives({a, FakeDriveSource::makeDrive('c', path("c"))});
    m_ui.fakes->drives.setMedium('a', false);
}

void TestDisketteDrives::cleanup()
{
    m_ui.cleanup();
}

// A QFAIL here ends only this helper; the calling test continues with its next line.
void TestDisketteDrives::pickDrive(QChar letter)
{
    if (!pickEntry(child<QComboBox>("drvDrive"), letter))
        QFAIL("no such drive");
}

void TestDisketteDrives::disketteInButNotMountedIsMountedWhenChosen()
{
    m_ui.start();
    // The drive's root is still empty in the list; the fake supplies this folder only when the
    // window opens the drive.
    m_ui.fakes->drives.setMountOnOpen('a', path("media/DISK1"));
    pickDrive('a');
    QCOMPARE(m_ui.fakes->messages.shown.size(), 0);
    QCOMPARE(shownEntry(), QStringLiteral("a:"));
    QCOMPARE(folderText(), QStringLiteral("a:\\"));
    QCOMPARE(files(), QStringList{"FIRST.TXT"});
    // The extra parentheses are needed because the preprocessor would take the comma inside the
    // braces as separating macro arguments.
    QCOMPARE(textsOf(child<QListWidget>("dirDirectory")), (QStringList{"a:\\", "sub"}));
    // Mounted now: its folders open as on any drive.
    auto* folders = child<QListWidget>("dirDirectory");
    // Row 0 is the root "a:\", row 1 is "sub".
    folders->setCurrentRow(1);
    QTest::keyClick(folders, Qt::Key_Return);
    QCOMPARE(folderText(), QStringLiteral("a:\\sub\\"));
    QCOMPARE(m_ui.fakes->messages.shown.size(), 0);
}

// Covers two failures of choosing a:, a mount that is refused and a drive with no diskette. Both
// show one message and leave the window on c:.
void TestDisketteDrives::refusedMountIsShownAsTheDrivesFailure()
{
    m_ui.start();
    m_ui.fakes->drives.setOpenFailure('a', QStringLiteral("Not authorized to perform operation"));
    pickDrive('a');
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QCOMPARE(m_ui.fakes->messages.shown.first().text, QStringLiteral("Not authorized to perform operation"));
    QCOMPARE(m_ui.fakes->messages.shown.first().title, programTitle);
    QCOMPARE(m_ui.fakes->messages.shown.first().icon, MessageBoxes::Icon::None);
    QCOMPARE(shownEntry(), QStringLiteral("c:"));
    QCOMPARE(files(), QStringList{"LETTER.DOC"});

    // With no diskette in, the drive says so as before.
    m_ui.fakes->drives.setOpenFailure('a', QString());
    // Emptied so that the count of 1 below can only come from the second attempt.
    m_ui.fakes->messages.shown.clear();
    pickDrive('a');
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QCOMPARE(m_ui.fakes->messages.shown.first().text, noDisk + "a:");
    QCOMPARE(shownEntry(), QStringLiteral("c:"));
}

// An empty root means that the diskette was taken out. The entry is the letter, followed by the
// label in brackets when there is one.
void TestDisketteDrives::shownDriveFollowsItsDiskette_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("expectedFiles");

    QTest::newRow("swapped: the new diskette is mounted at its own place") << "media/DISK2"
                                                                           << "DISK2"
                                                                           << "a: [DISK2]" << QStringList{"SECOND.TXT"};
    QTest::newRow("taken out: nothing to list") << ""
                                                << ""
                                                << "a:" << QStringList();
    // Label and entry stay the same as before the change and only the root differs, so this row
    // fails if the window judges by the entry's text whether to read the files again.
    QTest::newRow("remounted elsewhere by the desktop") << "media/IMAGE"
                                                        << "DISK1"
                                                        << "a: [DISK1]" << QStringList{"GAMES.DOC"};
}

// Starts on a: with DISK1 mounted, then changes the source to the row's state. For the swapped row
// the root becomes media/DISK2, the entry "a: [DISK2]" and the files SECOND.TXT.
void TestDisketteDrives::shownDriveFollowsItsDiskette()
{
    QFETCH(QString, root);
    QFETCH(QString, label);
    QFETCH(QString, entry);
    QFETCH(QStringList, expectedFiles);

    Drive a = FakeDriveSource::makeDrive('a', path("media/DISK1"), QStringLiteral("DISK1"));
    a.device = QStringLiteral("/dev/sdb");
    setDrives({a, FakeDriveSource::makeDrive('c', path("c"))});
    m_ui.fakes->drives.setMedium('a', true);
    m_ui.start();
    pickDrive('a');
    QCOMPARE(files(), QStringList{"FIRST.TXT"});
    // Taken after a: was chosen, so that the comparison further down counts only openings caused
    // by the change.
    const int openCalls = m_ui.fakes->drives.openMediumCalls();

    // What the drive source knows now, told between two events.
    a.root = a.currentFolder = root.isEmpty() ? QString() : path(root);
    a.label = label;
    setDrives({a, FakeDriveSource::makeDrive('c', path("c"))});
    m_ui.fakes->drives.setMedium('a', !root.isEmpty());
    // The list and the medium are both set before this call, so the window never sees one without
    // the other.
    m_ui.fakes->drives.announceChange();

    QCOMPARE(m_ui.fakes->messages.shown.size(), 0);
    QCOMPARE(comboEntries(child<QComboBox>("drvDrive")), (QStringList{entry, "c:"}));
    QCOMPARE(shownEntry(), entry);
    QCOMPARE(files(), expectedFiles);
    // The Print page's list has to follow the diskette as well, though that page is not shown.
    QCOMPARE(child<FileListBox>("filListPrint")->names(), expectedFiles);
    // Holds for the empty drive too: when the diskette is taken out the window stays on a: and
    // does not go back to c:, as it does when choosing an empty drive.
    QCOMPARE(folderText(), QStringLiteral("a:\\"));
    QCOMPARE(textsOf(child<QListWidget>("dirDirectory")), QStringList{"a:\\"});
    QVERIFY(m_ui.fakes->drives.openMediumCalls() > openCalls);
    if (root.isEmpty()) {
        // Opening the root of an empty drive says there is no disk; the diskette coming back fills the lists.
        auto* folders = child<QListWidget>("dirDirectory");
        folders->setCurrentRow(0);
        QTest::keyClick(folders, Qt::Key_Return);
        // The count was 0 after the change itself, so losing the diskette is silent and only the
        // user's own attempt to open it is reported.
        QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
        QCOMPARE(m_ui.fakes->messages.shown.first().text, noDisk + "a:");
        a.root = a.currentFolder = path("media/DISK1");
        a.label = QStringLiteral("DISK1");
        setDrives({a, FakeDriveSource::makeDrive('c', path("c"))});
        m_ui.fakes->drives.setMedium('a', true);
        m_ui.fakes->drives.announceChange();
        QCOMPARE(shownEntry(), QStringLiteral("a: [DISK1]"));
        QCOMPARE(files(), QStringList{"FIRST.TXT"});
    }
}

// The window shows c: while a: gains a diskette: the drive box takes the new entry, but the
// selection and the files stay.
void TestDisketteDrives::otherDrivesChangeWithoutMovingTheLists()
{
    m_ui.start();
    QCOMPARE(shownEntry(), QStringLiteral("c:"));
    Drive a = FakeDriveSource::makeDrive('a', path("media/DISK1"), QStringLiteral("DISK1"));
    a.device = QStringLiteral("/dev/sdb");
    setDrives({a, FakeDriveSource::makeDrive('c', path("c"))});
    m_ui.fakes->drives.setMedium('a', true);
    m_ui.fakes->drives.announceChange();
    QCOMPARE(comboEntries(child<QComboBox>("drvDrive")), (QStringList{"a: [DISK1]", "c:"}));
    QCOMPARE(shownEntry(), QStringLiteral("c:"));
    QCOMPARE(files(), QStringList{"LETTER.DOC"});
    // The drive to go back to is still c:.
    m_ui.fakes->drives.setMedium('a', false);
    // The medium was removed without an announcement, so this choice fails and the window has to
    // go back to the drive it remembers.
    pickDrive('a');
    QCOMPARE(shownEntry(), QStringLiteral("c:"));
}

void TestDisketteDrives::openDisketteImage()
{
    m_ui.start();
    auto* open = child<QAction>("selOpenImage");
    QCOMPARE(open->text(), QStringLiteral("&Open Diskette Image..."));
    QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(child<QAction>("selCloseImage")->text(), QStringLiteral("&Close Diskette Image"));
    QVERIFY(!child<QAction>("selCloseImage")->isEnabled());

    const QString file = path("archive.img");
    // Stands in for the file dialog. The file itself is never created, since the fake source only
    // records the path it is given.
    m_ui.window->setImageChooser([&file](QWidget*) { return file; });
    Drive b = FakeDriveSource::makeDrive('b', path("media/IMAGE"), QStringLiteral("IMAGE"));
    b.image = true;
    QList<Drive> drives = m_ui.fakes->drives.currentDrives();
    // Placed between a: and c:, which is the order the drive box is compared with below.
    drives.insert(1, b);
    setDrives(drives);
    // The fake only answers with the letter b; the drive it names has to be in the list already,
    // which is why setDrives() comes before the trigger.
    m_ui.fakes->drives.setImageOpening({QChar(u'b'), {}});
    open->trigger();

    QCOMPARE(m_ui.fakes->drives.openedImages(), QStringList{file});
    QCOMPARE(m_ui.fakes->messages.shown.size(), 0);
    QCOMPARE(comboEntries(child<QComboBox>("drvDrive")), (QStringList{"a:", "b: [IMAGE]", "c:"}));
    QCOMPARE(shownEntry(), QStringLiteral("b: [IMAGE]"));
    QCOMPARE(folderText(), QStringLiteral("b:\\"));
    QCOMPARE(files(), QStringList{"GAMES.DOC"});
    // The Close action is brought up to date when the menu is about to show, so the signal comes
    // before the check.
    emit child<QMenu>("mnuFile")->aboutToShow();
    QVERIFY(child<QAction>("selCloseImage")->isEnabled());
}

void TestDisketteDrives::openDisketteImageRefusedOrCancelled_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("error");
    QTest::newRow("refused") << "big.img"
                             << "big.img is not a diskette image: it is larger than a 2.88 MB diskette.";
    QTest::newRow("no service")
        << "disk.img"
        << "Opening a diskette image needs the UDisks2 service (udisks2), which is not running.";
    // An empty choice stands for a cancelled dialog, and the empty error means that no message is
    // expected.
    QTest::newRow("cancelled") << ""
                               << "";
}

// However the opening fails, the drive box, the shown drive and the files have to stay as they
// were.
void TestDisketteDrives::openDisketteImageRefusedOrCancelled()
{
    QFETCH(QString, chosen);
    QFETCH(QString, error);
    m_ui.start();
    const QStringList before = comboEntries(child<QComboBox>("drvDrive"));
    m_ui.window->setImageChooser([&](QWidget*) { return chosen.isEmpty() ? QString() : path(chosen); });
    m_ui.fakes->drives.setImageOpening({QChar(), error});
    child<QAction>("selOpenImage")->trigger();

    // A cancelled dialog must not reach the drive source at all, while a refused file is passed on
    // once.
    QCOMPARE(m_ui.fakes->drives.openedImages().size(), chosen.isEmpty() ? 0 : 1);
    QCOMPARE(m_ui.fakes->messages.shown.size(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty()) {
        QCOMPARE(m_ui.fakes->messages.shown.first().text, error);
        QCOMPARE(m_ui.fakes->messages.shown.first().title, programTitle);
    }
    QCOMPARE(comboEntries(child<QComboBox>("drvDrive")), before);
    QCOMPARE(shownEntry(), QStringLiteral("c:"));
    QCOMPARE(files(), QStringList{"LETTER.DOC"});
}

void TestDisketteDrives::closeDisketteImage()
{
    Drive a = FakeDriveSource::makeDrive('a', path("media/DISK1"), QStringLiteral("DISK1"));
    Drive b = FakeDriveSource::makeDrive('b', path("media/IMAGE"), QStringLiteral("IMAGE"));
    b.image = true;
    const Drive c = FakeDriveSource::makeDrive('c', path("c"));
    setDrives({a, b, c});
    // With a diskette in a:, the later move to c: shows that the window does not simply take the
    // first usable drive.
    m_ui.fakes->drives.setMedium('a', true);
    m_ui.start();
    pickDrive('b');
    QCOMPARE(files(), QStringList{"GAMES.DOC"});

    // Failing to close leaves everything as it was, and says why.
    m_ui.fakes->drives.setCloseFailure(QStringLiteral("Error unmounting /dev/loop0: target is busy"));
    closeImageFromMenu();
    // The fake records attempts, including failed ones, so the same letter appears twice after the
    // second try.
    QCOMPARE(m_ui.fakes->drives.closedImages(), QList<QChar>{u'b'});
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QCOMPARE(m_ui.fakes->messages.shown.first().text, QStringLiteral("Error unmounting /dev/loop0: target is busy"));
    QCOMPARE(shownEntry(), QStringLiteral("b: [IMAGE]"));

    // Closed: the image's drive goes, the lists move to c:.
    m_ui.fakes->drives.setCloseFailure(QString());
    // Set before closing, so that the list the window reads after the successful close no longer
    // holds b:.
    setDrives({a, c});
    closeImageFromMenu();
    QCOMPARE(m_ui.fakes->drives.closedImages(), (QList<QChar>{u'b', u'b'}));
    // Still the one message from the failed attempt; a successful close says nothing.
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QCOMPARE(comboEntries(child<QComboBox>("drvDrive")), (QStringList{"a: [DISK1]", "c:"}));
    QCOMPARE(shownEntry(), QStringLiteral("c:"));
    QCOMPARE(files(), QStringList{"LETTER.DOC"});
    emit child<QMenu>("mnuFile")->aboutToShow();
    QVERIFY(!child<QAction>("selCloseImage")->isEnabled());
}

void TestDisketteDrives::exitClosesTheImages()
{
    Drive a = FakeDriveSource::makeDrive('a', path("media/DISK1"), QStringLiteral("DISK1"));
    a.image = true;
    Drive b = FakeDriveSource::makeDrive('b', path("media/IMAGE"), QStringLiteral("IMAGE"));
    b.image = true;
    setDrives({a, b, FakeDriveSource::makeDrive('c', path("c"))});
    m_ui.fakes->drives.setMedium('a', true);
    m_ui.start();
    // With c: shown, Close takes the image opened last.
    closeImageFromMenu();
    QCOMPARE(m_ui.fakes->drives.closedImages(), QList<QChar>{u'b'});
    child<QAction>("selExit")->trigger();
    QCOMPARE(m_ui.quits, 1);
    // The first b is from the menu. The fake's list was not changed by it, so a: and b: both still
    // count as images at exit and are closed in that order.
    QCOMPARE(m_ui.fakes->drives.closedImages(), (QList<QChar>{u'b', u'a', u'b'}));
}

// Runs the window on the real SystemDrives, with a: and b: mapped to folders in the settings file.
// Only a:'s folder is a mount point in the fstab, so a: counts as empty although the folder holds
// FIRST.TXT, while b: is listed as a plain folder.
void TestDisketteDrives::withoutTheServiceMappedDrivesAndRefresh()
{
    // a: is mapped to a folder that the system's fstab mounts a diskette on, with nothing mounted now.
    QVERIFY(
        writeBytes(path("fstab"), "/dev/fd0 " + QFile::encodeName(path("media/DISK1")) + " vfat noauto,user 0 0\n"));
    const QString settingsFile = m_ui.fakes->settings.fileName();
    // Rewrites the whole settings file and returns whether that worked, because a QVERIFY inside
    // the lambda would leave only the lambda and not the test.
    auto mapTo = [&](const QString& a, const QString& b) {
        return writeBytes(settingsFile,
                          "[Drives]\na=" + QFile::encodeName(path(a)) + "\nb=" + QFile::encodeName(path(b)) + "\n");
    };
    QVERIFY(mapTo("media/DISK1", "media/DISK2"));
    // Makes QSettings read the file that was just written behind its back, before SystemDrives is
    // built on it.
    m_ui.fakes->settings.sync();
    SystemDrives drives(m_ui.fakes->settings, path("c"), path("fstab"));
    LocalFileSystem fileSystem;
    FakeServices& f = *m_ui.fakes;
    Services services{f.settings,        drives,         fileSystem, f.fonts,
                      f.printDialogs,    f.messages,     f.help,     f.clipboard,
                      f.path("program"), f.path("data"), path("c"),  f.services.driveWaitMs};
    // The window goes before the services it was given, whatever the test's outcome.
    const auto closeWindow = qScopeGuard([this] { m_ui.window.reset(); });
    m_ui.start({}, &services);
    QCOMPARE(shownEntry(), QStringLiteral("c:"));
    QCOMPARE(files(), QStringList{"LETTER.DOC"});

    pickDrive('a');
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QCOMPARE(m_ui.fakes->messages.shown.first().text, noDisk + "a:");
    QCOMPARE(shownEntry(), QStringLiteral("c:"));
    pickDrive('b');
    QCOMPARE(files(), QStringList{"SECOND.TXT"});

    // The user edits the drive map in the settings file; Refresh takes it.
    QVERIFY(mapTo("media/IMAGE", "media/DISK2"));
    child<QAction>("selRefresh")->trigger();
    pickDrive('a');
    // Still the message from the first attempt: a: now points to media/IMAGE, which the fstab does
    // not name, so it opens without complaint.
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QCOMPARE(files(), QStringList{"GAMES.DOC"});
    QCOMPARE(folderText(), QStringLiteral("a:\\"));

    // Opening an image says what it needs, before any file is asked for.
    bool asked = false;
    // Records whether the chooser was called at all; its empty answer alone would look like a
    // cancelled dialog.
    m_ui.window->setImageChooser([&asked](QWidget*) {
        asked = true;
        return QString();
    });
    child<QAction>("selOpenImage")->trigger();
    QVERIFY(!asked);
    QCOMPARE(m_ui.fakes->messages.shown.size(), 2);
    QCOMPARE(m_ui.fakes->messages.shown.last().text,
             QStringLiteral("Opening a diskette image needs the UDisks2 service (udisks2), which is not running."));
}

// Supplies a main() that creates the QApplication the widgets need. The .moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDisketteDrives)
#include "TestDisketteDrives.moc"
