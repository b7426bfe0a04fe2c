/*
 * Tests a window that lists drives, folders and files and keeps a description for a file, using
 * simulated clicks and keys and fake drives, file access and message boxes. Before a test, init()
 * lays out temporary folders and three drives through m_ui, the state the helpers and tests share;
 * a test may then alter that layout, and start() brings up the window on it. What the window
 * should meet while starting must therefore be arranged before start(). Helpers such as
 * pickDrive(), openFolder(), selectFile() and typeInBox() act as the user would. Results are read
 * from the widgets, the recorded messages and the bytes of the store files on disk.
 */
#include "fakes/FileBytes.h"
#include "fakes/LookUp.h"
#include "fakes/Wheel.h"
#include "fakes/WindowFixture.h"
#include "ui/files/FilesPage.h"
#include "ui/files/FolderIndentDelegate.h"
#include "ui/widgets/FileListBox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>
#include <sys/stat.h>

namespace {

// Counts how often the style is asked for folder icons.
class CountingStyle : public QProxyStyle {
public:
    // Passes the request on to the wrapped style after counting, so the pictures stay what they
    // would be without this class. Other icons are not counted.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        if (icon == SP_DirOpenIcon || icon == SP_DirClosedIcon)
            ++asked[icon];
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    // Mutable because the style asks through a const method. An icon that was never asked for has
    // no entry, and value() then gives 0, which folderPicturesAreMadeOnce() compares with.
    mutable QMap<StandardPixmap, int> asked;
};

// Ends in a space because the tests append the drive, as in noDisk + "b:", which gives "There is
// no disk in Drive b:".
const QString noDisk = QStringLiteral("There is no disk in Drive ");
const QString noDiskTitle = QStringLiteral("Cannot read the drive");
// The title of messages that carry the system's own text, such as "Permission denied". An empty
// drive is reported under noDiskTitle instead, so the title tells the two failures apart.
const QString programTitle = QStringLiteral("KVT Lablix");

} // namespace

// The Update button and the menu command are always in the same state.
#define COMPARE_UPDATE(enabled)                                                                                        \
    do {                                                                                                               \
        QCOMPARE(child<QPushButton>("cmdUpdate")->isEnabled(), enabled);                                               \
        QCOMPARE(child<QAction>("selUpdate")->isEnabled(), enabled);                                                   \
    } while (false)

// The Files page through its widgets: drives a: (a diskette on a temporary folder), b: (mapped, no medium)
// and c: (a fixed drive on another temporary folder), with message boxes answered by a fake.
class TestFilesPage : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() before and cleanup() after each row of a data-driven test as well, so a
    // row never sees files or drives changed by the row before it. A slot ending in _data supplies
    // the rows for the slot of the same name without that ending.
    void init();
    void cleanup();

    void driveWithoutMediumReportsAndReturns_data();
    void driveWithoutMediumReportsAndReturns();
    void unreadableDriveShowsSystemMessage();
    void savedDriveFollowsSuccessAndFocus();
    void failingFirstDriveAtStartGoesToC_data();
    void failingFirstDriveAtStartGoesToC();
    void startsOnTheDriveHoldingTheWorkingFolder();
    void driveCurrentFolderGoneFallsBackToRoot();
    void folderChangeFillsListsAndShowsDescription();
    void folderListShowsChainAndSubfolders_data();
    void folderListShowsChainAndSubfolders();
    void indentGrowsWithDepth();
    void emptyFolderEmptiesTheBox();
    void openFolderByKeyOrDoubleClick_data();
    void openFolderByKeyOrDoubleClick();
    void folderThatCannotBeOpenedLeavesLists();
    void typingWithNoFilesNeverEnablesUpdate();
    void keysEnableUpdate_data();
    void keysEnableUpdate();
    void focusKeysLeaveUpdateAsItWas_data();
    void focusKeysLeaveUpdateAsItWas();
    void oneKeyRunsTheKeyRuleOnce_data();
    void oneKeyRunsTheKeyRuleOnce();
    void fileWithoutDescriptionKeepsUpdateState();
    void savePaths_data();
    void savePaths();
    void enterSavesWithUpdateDisabled();
    void saveWritesStoreBytes();
    void subfolderDescriptionGoesToRootAndComesBack();
    void fixedDriveStoreInDataFolder();
    void failedSaveKeepsTextAndUpdate_data();
    void failedSaveKeepsTextAndUpdate();
    void savedTextShownCutBeforeTilde_data();
    void savedTextShownCutBeforeTilde();
    void disketteTakenOutWhileShown_data();
    void disketteTakenOutWhileShown();
    void printListKeepsFilesAsEntered();
    void leftoversOfSavesAreNeitherListedNorKept();
    void leftoversGoFromTheRootWhenASubfolderIsEntered();
    void folderPicturesAreMadeOnce();
    void refreshKeepsOrLeavesTheShownDrive();
    void folderContextTellsTheStoreListed_data();
    void folderContextTellsTheStoreListed();
    void wheelChangesDriveOnlyWithFocus_data();
    void wheelChangesDriveOnlyWithFocus();

private:
    template <typename T> T* child(const char* name) { return m_ui.child<T>(name); }
    QString aPath(const QString& below = {}) const
    {
        return below.isEmpty() ? m_ui.fakes->path("a") : m_ui.fakes->path("a/" + below);
    }
    // These helpers are plain private methods, not slots, so Qt Test does not take them for tests.
    // They return void because the check macros leave the function with a bare return.
    void start();
    void pickDrive(QChar letter);
    void selectFile(const QString& name);
    void openFolder(const QString& text);
    void typeInBox(const QString& text);

    WindowFixture m_ui;
};

void TestFilesPage::init()
{
    m_ui.init();
    QDir root(m_ui.fakes->dir.path());
    // mkpath() makes the parents too, so "a/sub/deeper" also gives a and a/sub. The folder .hidden
    // is there to be left out: the entries expected by folderListShowsChainAndSubfolders() do not
    // name it.
    for (const char* folder : {"a/sub/deeper", "a/empty", "a/.hidden", "c/work"})
        QVERIFY(root.mkpath(folder));
    for (const char* file :
         {"a/README.TXT", "a/games.doc", "a/sub/NOTE.TXT", "a/sub/zeta.txt", "c/LETTER.DOC", "c/work/LETTER.DOC"})
        QVERIFY(writeBytes(m_ui.fakes->path(file), "x"));
    // One key only, the full name a:\games.doc. Selecting that file fills the box and turns Update
    // off, while README.TXT stands for a file without a description.
    QVERIFY(writeBytes(aPath("Lablix.INI"), "[Lablix]\r\na:\\games.doc=Games for DOS\r\n"));
    // The order is relied upon: tests change a: as drives[0], and one key or wheel step from a
    // neighbour leads to b:.
    m_ui.fakes->drives.setDrives({FakeDriveSource::makeDrive('a', aPath()),
                                  FakeDriveSource::makeDrive('b', m_ui.fakes->path("b")),
                                  FakeDriveSource::makeDrive('c', m_ui.fakes->path("c"))});
    m_ui.fakes->drives.setMedium('b', false);
}

void TestFilesPage::cleanup()
{
    m_ui.cleanup();
}

// Kept apart from init() so that a test can first take out a medium, set the start folder, make a
// path fail or change files. The window then meets that state while it starts.
void TestFilesPage::start()
{
    m_ui.start();
}

// As the user picks an entry from the open selector.
void TestFilesPage::pickDrive(QChar letter)
{
    if (!pickEntry(child<QComboBox>("drvDrive"), letter))
        QFAIL("no such drive");
}

// Clicks the row with the mouse rather than setting the selection, so the page reacts as it does
// to a user. The name is compared with its case, and the file must be in the list as shown, which
// may differ from the disk.
void TestFilesPage::selectFile(const QString& name)
{
    auto* files = child<FileListBox>("filList");
    const int row = int(files->names().indexOf(name));
    // indexOf() gives -1 for a missing name, and a name listed twice would leave it open which row
    // is meant, so both stop here with the name in the report.
    QVERIFY2(row >= 0 && files->names().count(name) == 1, qPrintable(name));
    // visualRect() is in the viewport's coordinates, so the click goes to the viewport and not to
    // the list box around it.
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualRect(files->model()->index(row, 0)).center());
    QCOMPARE(files->selectedIndex(), row);
}

// Opens an entry by its text in the folder list: a subfolder such as "sub", a folder above the
// open one, or the root as "a:\". The entry must already be listed, so "deeper" can be opened only
// after "sub".
void TestFilesPage::openFolder(const QString& text)
{
    auto* folders = child<QListWidget>("dirDirectory");
    const QList<QListWidgetItem*> found = folders->findItems(text, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(text));
    folders->setFocus();
    folders->setCurrentItem(found.first());
    // Making the entry current only selects it; Return is what opens it.
    QTest::keyClick(folders, Qt::Key_Return);
}

// Sends real keys, so the rule that enables Update runs, which setText() would not cause. The keys
// add to the text already in the box, so tests that replace a description use setText() instead.
void TestFilesPage::typeInBox(const QString& text)
{
    auto* box = child<QLineEdit>("txtDesc");
    box->setFocus();
    QTest::keyClicks(box, text);
}

void TestFilesPage::driveWithoutMediumReportsAndReturns_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QChar>("failing");
    // The c: rows use the drive shown after a plain start. The a: row starts from another drive,
    // which shows that the page returns to the drive last shown and not to a fixed one.
    QTest::newRow("b: mapped to nothing, from c:") << "c:" << QChar('b');
    QTest::newRow("a: without its diskette, from c:") << "c:" << QChar('a');
    QTest::newRow("b: from a:") << "a:" << QChar('b');
}

void TestFilesPage::driveWithoutMediumReportsAndReturns()
{
    QFETCH(QString, from);
    QFETCH(QChar, failing);
    // Done before start(), so the diskette is already missing when a: is first picked.
    if (failing == u'a')
        m_ui.fakes->drives.setMedium('a', false);
    start();
    // The window already shows c: after start(), so only another starting drive has to be picked.
    if (from != "c:")
        pickDrive(from.at(0));
    // The lists and the folder label are kept for comparison: a failed pick must leave them
    // untouched, not merely put the selector back.
    const QStringList files = child<FileListBox>("filList")->names();
    const QString folderText = child<QLabel>("lblDir")->text();
    // Forgets what was reported on the way here, so the count of one below belongs to the failing
    // pick alone.
    m_ui.fakes->messages.shown.clear();

    pickDrive(failing);
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    const auto& shown = m_ui.fakes->messages.shown.first();
    // For the failing drive b this builds "There is no disk in Drive b:".
    QCOMPARE(shown.text, noDisk + failing + ':');
    QCOMPARE(shown.title, noDiskTitle);
    QCOMPARE(shown.icon, MessageBoxes::Icon::Stop);
    QCOMPARE(child<QComboBox>("drvDrive")->currentText(), from);
    QCOMPARE(child<FileListBox>("filList")->names(), files);
    QCOMPARE(child<QLabel>("lblDir")->text(), folderText);
}

// A drive that has a medium but cannot be read is reported with the system's text, the program's
// title and no icon, unlike the Stop box for an empty drive. The selector goes back in both cases.
void TestFilesPage::unreadableDriveShowsSystemMessage()
{
    start();
    // Set after start(), so the failure is met by the pick and not by the window while it starts.
    m_ui.fakes->files.failPath(aPath(), "Permission denied");
    pickDrive('a');
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QCOMPARE(m_ui.fakes->messages.shown.first().text, QStringLiteral("Permission denied"));
    QCOMPARE(m_ui.fakes->messages.shown.first().title, programTitle);
    QCOMPARE(m_ui.fakes->messages.shown.first().icon, MessageBoxes::Icon::None);
    QCOMPARE(child<QComboBox>("drvDrive")->currentText(), QStringLiteral("c:"));
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("c:\\"));

    // The real selector moved by keys: Up from c: is b:, which holds nothing; the selector comes back.
    m_ui.fakes->messages.shown.clear();
    auto* drives = child<QComboBox>("drvDrive");
    drives->setFocus();
    // On a closed combo box an arrow key changes the current entry at once, so this single key
    // runs the same drive change as a pick from the open list.
    QTest::keyClick(drives, Qt::Key_Up);
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QCOMPARE(m_ui.fakes->messages.shown.first().text, noDisk + "b:");
    QCOMPARE(drives->currentText(), QStringLiteral("c:"));
}

// Follows the drive that the page returns to after a failed pick. It moves with a successful
// change, holds when the return itself fails, and is recorded anew when the selector gets the
// focus.
void TestFilesPage::savedDriveFollowsSuccessAndFocus()
{
    start();
    auto* drives = child<QComboBox>("drvDrive");
    drives->setFocus();
    // Focus may arrive only after the event loop has run, so this waits for it instead of checking
    // once.
    QTRY_VERIFY(drives->hasFocus());
    // No focus change between the picks: only the successful change to a: can make it the drive to return to.
    pickDrive('a');
    QCOMPARE(drives->currentText(), QStringLiteral("a:"));
    pickDrive('b');
    // Returning to c:, the drive shown at start, would mean that the successful change to a: had
    // not been recorded.
    QCOMPARE(drives->currentText(), QStringLiteral("a:"));
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("a:\\"));

    // A failure on the way back as well: the lists stay where they are and the selector shows their drive.
    m_ui.fakes->messages.shown.clear();
    // Now a: cannot be read either. Picking b: gives one message for b: and a second, with this
    // text, for the attempt to go back to a:.
    m_ui.fakes->files.failPath(aPath(), "Input/output error");
    pickDrive('b');
    QCOMPARE(m_ui.fakes->messages.shown.size(), 2);
    QCOMPARE(m_ui.fakes->messages.shown.at(1).text, QStringLiteral("Input/output error"));
    QCOMPARE(drives->currentText(), QStringLiteral("a:"));
    // The inner parentheses keep the commas of the list from being taken as separate macro
    // arguments. The expected order ignores case: by character codes games.doc would come last.
    QCOMPARE(child<FileListBox>("filList")->names(), (QStringList{"games.doc", "Lablix.INI", "README.TXT"}));

    // Focus records the entry shown, here after a label came with Refresh.
    m_ui.fakes->files.clearFailures();
    // Same drives, but a: now has a label, so its entry reads "a: [DISK1]" instead of "a:". A
    // recorded "a:" would no longer match the text of the entry.
    m_ui.fakes->drives.setDrives({FakeDriveSource::makeDrive('a', aPath(), "DISK1"),
                                  FakeDriveSource::makeDrive('b', m_ui.fakes->path("b")),
                                  FakeDriveSource::makeDrive('c', m_ui.fakes->path("c"))});
    child<QAction>("selRefresh")->trigger();
    QCOMPARE(drives->currentText(), QStringLiteral("a: [DISK1]"));
    // The selector already has the focus, so it must lose it first; otherwise setFocus() below
    // would bring no new focus event and nothing would be recorded.
    child<QWidget>("filList")->setFocus();
    drives->setFocus();
    QTRY_VERIFY(drives->hasFocus());
    m_ui.fakes->messages.shown.clear();
    pickDrive('b');
    // One message is for b:. A second would mean that the way back to the labelled entry had
    // failed.
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QCOMPARE(drives->currentText(), QStringLiteral("a: [DISK1]"));
}

void TestFilesPage::failingFirstDriveAtStartGoesToC_data()
{
    QTest::addColumn<bool>("noMedium");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    // An empty drive and an unreadable one differ in text and title, but both must end on c:.
    QTest::newRow("no diskette") << true << noDisk + "a:" << noDiskTitle;
    QTest::newRow("permission denied") << false << "Permission denied" << programTitle;
}

void TestFilesPage::failingFirstDriveAtStartGoesToC()
{
    QFETCH(bool, noMedium);
    QFETCH(QString, text);
    QFETCH(QString, title);
    // The program starts in a folder of a:, so a: is the drive shown at start.
    m_ui.fakes->services.startFolder = aPath("sub");
    // Either fault must be in place before start(), because a: is first read while the window
    // starts. The failing path is the root of a:, although the program starts in its subfolder.
    if (noMedium)
        m_ui.fakes->drives.setMedium('a', false);
    else
        m_ui.fakes->files.failPath(aPath(), "Permission denied");
    start();
    // One message only: c: is entered without a further report, and its files are listed.
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QCOMPARE(m_ui.fakes->messages.shown.first().text, text);
    QCOMPARE(m_ui.fakes->messages.shown.first().title, title);
    QCOMPARE(child<QComboBox>("drvDrive")->currentText(), QStringLiteral("c:"));
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("c:\\"));
    QCOMPARE(child<FileListBox>("filList")->names(), QStringList{"LETTER.DOC"});
}

// Two settings work together here: the start folder decides that a: is shown, and the drive's
// current folder decides that the lists open in sub and not in the root.
void TestFilesPage::startsOnTheDriveHoldingTheWorkingFolder()
{
    m_ui.fakes->services.startFolder = aPath("sub");
    // A copy of the list, so a change in it counts only once setDrives() has put it back.
    QList<Drive> drives = m_ui.fakes->drives.drives();
    drives[0].currentFolder = aPath("sub");
    m_ui.fakes->drives.setDrives(drives);
    start();
    QCOMPARE(m_ui.fakes->messages.shown.size(), 0);
    QCOMPARE(child<QComboBox>("drvDrive")->currentText(), QStringLiteral("a:"));
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("a:\\sub\\"));
    // The selector keeps its order, whichever drive is shown first.
    QCOMPARE(comboEntries(child<QComboBox>("drvDrive")), (QStringList{"a:", "b:", "c:"}));
}

void TestFilesPage::driveCurrentFolderGoneFallsBackToRoot()
{
    QList<Drive> drives = m_ui.fakes->drives.drives();
    // This folder is never made. The page must open the root instead, and without a message, since
    // the drive itself can be read.
    drives[0].currentFolder = aPath("gone");
    m_ui.fakes->drives.setDrives(drives);
    start();
    pickDrive('a');
    QCOMPARE(m_ui.fakes->messages.shown.size(), 0);
    QCOMPARE(child<QComboBox>("drvDrive")->currentText(), QStringLiteral("a:"));
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("a:\\"));
}

// Entering a folder fills both file lists, selects the first file and shows its description. Here
// a: leads to games.doc and its text from the store, and sub leads to NOTE.TXT, which has none.
void TestFilesPage::folderChangeFillsListsAndShowsDescription()
{
    start();
    typeInBox("x"); // Update on, so that the description found must turn it off again
    COMPARE_UPDATE(true);
    pickDrive('a');
    const QStringList files{"games.doc", "Lablix.INI", "README.TXT"};
    QCOMPARE(child<FileListBox>("filList")->names(), files);
    QCOMPARE(child<FileListBox>("filListPrint")->names(), files);
    QVERIFY(child<FileListBox>("filList")->selectedIndex() >= 0);
    QCOMPARE(child<FileListBox>("filList")->selectedName(), QStringLiteral("games.doc"));
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("a:\\"));
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), QStringLiteral("Games for DOS"));
    COMPARE_UPDATE(false);

    openFolder("sub");
    QCOMPARE(child<FileListBox>("filList")->names(), (QStringList{"NOTE.TXT", "zeta.txt"}));
    QCOMPARE(child<FileListBox>("filListPrint")->names(), (QStringList{"NOTE.TXT", "zeta.txt"}));
    QCOMPARE(child<FileListBox>("filList")->selectedName(), QStringLiteral("NOTE.TXT"));
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("a:\\sub\\"));
    // The text of games.doc must not stay behind: a file without a description empties the box.
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), QString());
}

// The list holds the chain from the root to the open folder, then the subfolders of the open
// folder. Folders beside the chain drop out, so "empty" is listed at the root but not inside sub.
void TestFilesPage::folderListShowsChainAndSubfolders_data()
{
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QStringList>("entries"); // text and depth
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("folderText");
    QTest::newRow("root") << QStringList{} << QStringList{"a:\\ 0", "empty 1", "sub 1"} << 0 << "a:\\";
    // With sub open, "a:\" is at depth 0, "sub" at 1 and "deeper" at 2. The current row is the
    // open folder's, so it equals that folder's depth, here 1.
    QTest::newRow("one down") << QStringList{"sub"} << QStringList{"a:\\ 0", "sub 1", "deeper 2"} << 1 << "a:\\sub\\";
    // The folder deeper has no subfolders, so the entries are the same as one level up. Only the
    // current row and the folder label tell the two apart.
    QTest::newRow("two down") << QStringList{"sub", "deeper"} << QStringList{"a:\\ 0", "sub 1", "deeper 2"} << 2
                              << "a:\\sub\\deeper\\";
    QTest::newRow("back up to the root") << QStringList{"sub", "deeper", "a:\\"}
                                         << QStringList{"a:\\ 0", "empty 1", "sub 1"} << 0 << "a:\\";
    QTest::newRow("up one") << QStringList{"sub", "deeper", "sub"} << QStringList{"a:\\ 0", "sub 1", "deeper 2"} << 1
                            << "a:\\sub\\";
}

void TestFilesPage::folderListShowsChainAndSubfolders()
{
    QFETCH(QStringList, open);
    QFETCH(QStringList, entries);
    QFETCH(int, current);
    QFETCH(QString, folderText);
    start();
    pickDrive('a');
    for (const QString& folder : open)
        openFolder(folder);
    auto* folders = child<QListWidget>("dirDirectory");
    QStringList shown;
    // Joins text and depth into one string such as "sub 1", so that a single comparison checks
    // names, order and depths together.
    for (int row = 0; row < folders->count(); ++row)
        shown.append(folders->item(row)->text() + ' ' +
                     QString::number(folders->item(row)->data(FolderIndentDelegate::depthRole).toInt()));
    QCOMPARE(shown, entries);
    QCOMPARE(folders->currentRow(), current);
    QCOMPARE(child<QLabel>("lblDir")->text(), folderText);
    QCOMPARE(m_ui.fakes->messages.shown.size(), 0);
}

// Checks the delegate on a bare list, without the window. It compares two entries of equal text at
// depths 0 and 3, so what differs in width or position comes from the indent alone.
void TestFilesPage::indentGrowsWithDepth()
{
    QListWidget list;
    // A view does not take ownership of its delegate, so the list is given as the parent and
    // deletes it.
    list.setItemDelegate(new FolderIndentDelegate(&list));
    for (int depth : {0, 3}) {
        // The list as parent both adds the item and owns it.
        auto* item = new QListWidgetItem(QStringLiteral("IIIIIIII"), &list);
        item->setData(FolderIndentDelegate::depthRole, depth);
    }
    list.resize(200, 80);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QStyleOptionViewItem option;
    option.initFrom(&list);
    const QSize flat = list.itemDelegate()->sizeHint(option, list.model()->index(0, 0));
    const QSize deep = list.itemDelegate()->sizeHint(option, list.model()->index(1, 0));
    // Three levels make 30 pixels, so one level is 10. The height must not change with depth.
    QCOMPARE(deep.width() - flat.width(), 30);
    QCOMPARE(deep.height(), flat.height());

    // The text of the deeper entry is drawn further right by the same amount.
    const QImage image = list.viewport()->grab().toImage();
    // Scans the row column by column from the left and gives the x of the first dark pixel, or -1
    // if the row has none.
    auto firstInk = [&](int row) {
        const QRect rect = list.visualItemRect(list.item(row));
        for (int x = rect.left(); x <= rect.right(); ++x)
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                if (qGray(image.pixel(x, y)) < 128)
                    return x;
        return -1;
    };
    // Needed before the difference is taken: with no ink in row 0 its result is -1, and ink at 29
    // in row 1 would still give 30.
    QVERIFY(firstInk(0) >= 0);
    QCOMPARE(firstInk(1) - firstInk(0), 30);
}

void TestFilesPage::emptyFolderEmptiesTheBox()
{
    start();
    pickDrive('a');
    // The box holds a text first, so finding it empty later shows that entering the folder cleared
    // it.
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), QStringLiteral("Games for DOS"));
    openFolder("empty");
    QCOMPARE(child<FileListBox>("filList")->count(), 0);
    QCOMPARE(child<FileListBox>("filListPrint")->count(), 0);
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), QString());
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("a:\\empty\\"));
}

void TestFilesPage::openFolderByKeyOrDoubleClick_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Enter") << "enter" << true;
    QTest::newRow("keypad Enter") << "keypad" << true;
    QTest::newRow("double-click") << "double" << true;
    // This row shows that one click selects without opening, which the other rows could not tell
    // from opening at the first click.
    QTest::newRow("single click only selects") << "single" << false;
}

void TestFilesPage::openFolderByKeyOrDoubleClick()
{
    QFETCH(QString, how);
    QFETCH(bool, opens);
    start();
    pickDrive('a');
    auto* folders = child<QListWidget>("dirDirectory");
    // value(0) gives a null pointer when nothing is found, which the next check reports, where
    // first() on an empty list would not be allowed.
    QListWidgetItem* sub = folders->findItems("sub", Qt::MatchExactly).value(0);
    QVERIFY(sub);
    const QPoint at = folders->visualItemRect(sub).center();
    folders->setFocus();
    if (how == "enter" || how == "keypad") {
        folders->setCurrentItem(sub);
        // The keypad's Enter is a different key code from Return and carries its own modifier, so
        // both have to be tried.
        QTest::keyClick(folders, how == "enter" ? Qt::Key_Return : Qt::Key_Enter,
                        how == "enter" ? Qt::NoModifier : Qt::KeypadModifier);
    } else if (how == "double") {
        // Through the window, so the press, release and second press come as from the window system.
        QWindow* window = m_ui.window->windowHandle();
        // The position is converted from the viewport to the top-level window, because that is
        // what the event is sent to.
        QTest::mouseDClick(window, Qt::LeftButton, {}, folders->viewport()->mapTo(m_ui.window.get(), at));
    } else {
        QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, at);
        // Shows that the click hit the entry. Without this, a click beside it would also leave the
        // folder unopened and the test would pass for the wrong reason.
        QCOMPARE(folders->currentItem()->text(), QStringLiteral("sub"));
    }
    QCOMPARE(child<QLabel>("lblDir")->text(), opens ? QStringLiteral("a:\\sub\\") : QStringLiteral("a:\\"));
    QCOMPARE(child<FileListBox>("filList")->names().contains("NOTE.TXT"), opens);
}

void TestFilesPage::folderThatCannotBeOpenedLeavesLists()
{
    start();
    pickDrive('a');
    auto* folders = child<QListWidget>("dirDirectory");
    // The state before the failure, compared afterwards in both file lists, the folder list, the
    // label and the box.
    const QStringList folderEntries = textsOf(folders);
    const QStringList files = child<FileListBox>("filList")->names();
    m_ui.fakes->files.failPath(aPath("sub"), "Permission denied");
    openFolder("sub");
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QCOMPARE(m_ui.fakes->messages.shown.first().text, QStringLiteral("Permission denied"));
    QCOMPARE(m_ui.fakes->messages.shown.first().title, programTitle);
    QCOMPARE(m_ui.fakes->messages.shown.first().icon, MessageBoxes::Icon::None);
    QCOMPARE(textsOf(folders), folderEntries);
    // openFolder() had made "sub" current, so the page must move the mark back to row 0, the
    // folder still open.
    QCOMPARE(folders->currentRow(), 0);
    QCOMPARE(child<FileListBox>("filList")->names(), files);
    QCOMPARE(child<FileListBox>("filListPrint")->names(), files);
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("a:\\"));
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), QStringLiteral("Games for DOS"));

    // Going up fails the same way: the lists stay below.
    m_ui.fakes->files.clearFailures();
    openFolder("sub");
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("a:\\sub\\"));
    // Only the root fails now, after sub was opened, so the way up is what is tested.
    m_ui.fakes->files.failPath(aPath(), "Permission denied");
    openFolder("a:\\");
    // The messages were not cleared, so this is the earlier one plus one for the failed way up;
    // opening sub in between added none.
    QCOMPARE(m_ui.fakes->messages.shown.size(), 2);
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("a:\\sub\\"));
    QCOMPARE(folders->currentItem()->text(), QStringLiteral("sub"));
    QCOMPARE(child<FileListBox>("filList")->names(), (QStringList{"NOTE.TXT", "zeta.txt"}));
}

// With no file selected there is nothing to describe. Typing, an arrow and Return, which elsewhere
// enable Update or save, must change neither the button nor a store file, and must not report a
// failed save either.
void TestFilesPage::typingWithNoFilesNeverEnablesUpdate()
{
    start();
    pickDrive('a');
    openFolder("empty");
    // Kept to show that the store at the root of a: is not rewritten, as it is where a save from a
    // subfolder goes.
    const QByteArray store = bytesOf(aPath("Lablix.INI"));
    typeInBox("abc");
    auto* box = child<QLineEdit>("txtDesc");
    QTest::keyClick(box, Qt::Key_Left);
    QTest::keyClick(box, Qt::Key_Return);
    COMPARE_UPDATE(false);
    QCOMPARE(box->text(), QStringLiteral("abc"));
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), QString());
    QCOMPARE(bytesOf(aPath("Lablix.INI")), store);
    QVERIFY(!QFile::exists(aPath("empty/Lablix.INI")));
}

// Keys that leave the text alone, even Shift by itself, enable Update just as typing does. The
// expected text shows which of the keys edit.
void TestFilesPage::keysEnableUpdate_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::newRow("Left arrow") << int(Qt::Key_Left) << int(Qt::NoModifier) << "Games for DOS";
    QTest::newRow("Up arrow") << int(Qt::Key_Up) << int(Qt::NoModifier) << "Games for DOS";
    QTest::newRow("End") << int(Qt::Key_End) << int(Qt::NoModifier) << "Games for DOS";
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "Games for DOS";
    QTest::newRow("a letter") << int(Qt::Key_X) << int(Qt::NoModifier) << "Games for DOSx";
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << "Games for DO";
}

void TestFilesPage::keysEnableUpdate()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    start();
    pickDrive('a');
    COMPARE_UPDATE(false);
    auto* box = child<QLineEdit>("txtDesc");
    box->setFocus();
    // Puts the cursor at the end without selecting, so X gives "Games for DOSx" and Backspace
    // gives "Games for DO".
    box->end(false);
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    COMPARE_UPDATE(true);
    QCOMPARE(box->text(), text);
}

void TestFilesPage::focusKeysLeaveUpdateAsItWas_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("updateBefore");
    QTest::newRow("Tab, Update off") << int(Qt::Key_Tab) << int(Qt::NoModifier) << false;
    QTest::newRow("Tab, Update on") << int(Qt::Key_Tab) << int(Qt::NoModifier) << true;
    // Shift goes down first, in the box, as on a real keyboard.
    QTest::newRow("Shift+Tab, Update off") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Shift+Tab, Update on") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << true;
}

// Leaving the box by the keyboard types nothing, so it offers nothing for saving.
void TestFilesPage::focusKeysLeaveUpdateAsItWas()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, updateBefore);
    start();
    pickDrive('a');
    auto* box = child<QLineEdit>("txtDesc");
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // Set directly, because a key pressed in the box to turn Update on would itself be the rule
    // under test.
    m_ui.filesPage().setUpdateEnabled(updateBefore);
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Without this check the test would also pass if the key had done nothing at all.
    QVERIFY(!box->hasFocus());
    COMPARE_UPDATE(updateBefore);
    QCOMPARE(box->text(), QStringLiteral("Games for DOS"));
}

void TestFilesPage::oneKeyRunsTheKeyRuleOnce_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("a letter") << int(Qt::Key_X) << "Games for DOSx";
    QTest::newRow("an arrow") << int(Qt::Key_Left) << "Games for DOS";
}

// The key rule runs once for each key, however many ways the key passes through the window.
void TestFilesPage::oneKeyRunsTheKeyRuleOnce()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    start();
    pickDrive('a');
    auto* box = child<QLineEdit>("txtDesc");
    box->setFocus();
    box->end(false);
    // Made after the drive was picked, so the signals sent while the folder was entered are not
    // counted.
    QSignalSpy updates(&m_ui.filesPage(), &FilesPage::updateEnabledSet);
    QTest::keyClick(box, Qt::Key(key));
    // The enabled state alone could not show a second run, since setting it twice looks the same;
    // the number of signals does.
    QCOMPARE(updates.count(), 1);
    QCOMPARE(updates.first().first().toBool(), true);
    QCOMPARE(box->text(), text);
    COMPARE_UPDATE(true);
}

// Only a description found turns Update off. A file without one empties the box but leaves Update
// as it was, which is tried with Update off and again with it on.
void TestFilesPage::fileWithoutDescriptionKeepsUpdateState()
{
    start();
    pickDrive('a');
    COMPARE_UPDATE(false);
    selectFile("README.TXT");
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), QString());
    COMPARE_UPDATE(false);
    typeInBox("x");
    COMPARE_UPDATE(true);
    selectFile("games.doc");
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), QStringLiteral("Games for DOS"));
    COMPARE_UPDATE(false);
    // Turns Update on without changing the text, so the next file without a description can be
    // seen to leave it on.
    QTest::keyClick(child<QLineEdit>("txtDesc"), Qt::Key_Right);
    selectFile("Lablix.INI");
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), QString());
    COMPARE_UPDATE(true);
}

void TestFilesPage::savePaths_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter") << "enter";
    QTest::newRow("keypad Enter") << "keypad";
    QTest::newRow("Update button") << "button";
    QTest::newRow("Ctrl+D") << "ctrl+d";
    QTest::newRow("Options > Update") << "menu";
}

// Five ways to save must give the same bytes, turn Update off, keep the text in the box and leave
// the status bar empty, as only a failure is reported there.
void TestFilesPage::savePaths()
{
    QFETCH(QString, how);
    start();
    pickDrive('a');
    selectFile("README.TXT");
    typeInBox("Install disk 1");
    COMPARE_UPDATE(true);
    auto* box = child<QLineEdit>("txtDesc");
    if (how == "enter")
        QTest::keyClick(box, Qt::Key_Return);
    else if (how == "keypad")
        QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    else if (how == "button")
        QTest::mouseClick(child<QPushButton>("cmdUpdate"), Qt::LeftButton);
    else if (how == "ctrl+d")
        QTest::keyClick(box, Qt::Key_D, Qt::ControlModifier);
    else
        child<QAction>("selUpdate")->trigger();
    // The new key goes after the existing line, which stays as it was. Lines end in CR LF, and the
    // key is the file's full name with its drive.
    QCOMPARE(bytesOf(aPath("Lablix.INI")),
             QByteArray("[Lablix]\r\na:\\games.doc=Games for DOS\r\na:\\README.TXT=Install disk 1\r\n"));
    COMPARE_UPDATE(false);
    QCOMPARE(box->text(), QStringLiteral("Install disk 1"));
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), QString());
}

void TestFilesPage::enterSavesWithUpdateDisabled()
{
    start();
    pickDrive('a');
    COMPARE_UPDATE(false);
    auto* box = child<QLineEdit>("txtDesc");
    box->setText("Games for Windows"); // no key: Update stays off
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    // Enter saves whatever state Update is in. The key was already present, so its value is
    // replaced and no second line appears.
    QCOMPARE(bytesOf(aPath("Lablix.INI")), QByteArray("[Lablix]\r\na:\\games.doc=Games for Windows\r\n"));
    COMPARE_UPDATE(false);
}

// Starts without a store, so the first save has to create the file with its section line, and
// later saves add or replace keys in it.
void TestFilesPage::saveWritesStoreBytes()
{
    QVERIFY(QFile::remove(aPath("Lablix.INI")));
    start();
    pickDrive('a');
    QCOMPARE(child<FileListBox>("filList")->names(), (QStringList{"games.doc", "README.TXT"}));
    auto* box = child<QLineEdit>("txtDesc");
    selectFile("README.TXT");
    typeInBox("Install disk 1 of 3");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(bytesOf(aPath("Lablix.INI")), QByteArray("[Lablix]\r\na:\\README.TXT=Install disk 1 of 3\r\n"));

    selectFile("games.doc");
    typeInBox("Games");
    QTest::keyClick(box, Qt::Key_Return);
    selectFile("README.TXT");
    box->setText("Disk 1");
    QTest::keyClick(box, Qt::Key_Return);
    // README.TXT was saved first and then changed, and it keeps its place: keys stay in the order
    // in which they were added, not sorted by name.
    QCOMPARE(bytesOf(aPath("Lablix.INI")), QByteArray("[Lablix]\r\na:\\README.TXT=Disk 1\r\na:\\games.doc=Games\r\n"));
    // The store file itself is a file of the folder like any other, once the folder is entered again.
    openFolder("a:\\");
    QCOMPARE(child<FileListBox>("filList")->names(), (QStringList{"games.doc", "Lablix.INI", "README.TXT"}));
}

void TestFilesPage::subfolderDescriptionGoesToRootAndComesBack()
{
    QVERIFY(writeBytes(aPath("sub/deeper/OLD.TXT"), "x"));
    // A store inside the subfolder, with the file's full name as its key, although saves made here
    // go to the root of the diskette.
    QVERIFY(writeBytes(aPath("sub/deeper/Lablix.INI"), "[Lablix]\r\na:\\sub\\deeper\\OLD.TXT=Old label\r\n"));
    start();
    pickDrive('a');
    openFolder("sub");
    auto* box = child<QLineEdit>("txtDesc");
    // The first file of sub, NOTE.TXT, is already selected on entry, so the text belongs to it.
    typeInBox("Notes");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), QString());
    // The key holds the folder, a:\sub\NOTE.TXT, so one store at the root can serve the whole
    // diskette.
    QCOMPARE(bytesOf(aPath("Lablix.INI")),
             QByteArray("[Lablix]\r\na:\\games.doc=Games for DOS\r\na:\\sub\\NOTE.TXT=Notes\r\n"));
    QVERIFY(!QFile::exists(aPath("sub/Lablix.INI")));

    openFolder("a:\\");
    QCOMPARE(box->text(), QStringLiteral("Games for DOS"));
    openFolder("sub");
    QCOMPARE(box->text(), QStringLiteral("Notes"));
    COMPARE_UPDATE(false);
    // A folder's own store, as older installations left them, is still read.
    openFolder("deeper");
    QCOMPARE(child<FileListBox>("filList")->selectedName(), QStringLiteral("Lablix.INI"));
    selectFile("OLD.TXT");
    QCOMPARE(box->text(), QStringLiteral("Old label"));
}

// Descriptions for the fixed drive go to one store in the data folder, not onto the drive. Two
// files named LETTER.DOC in different folders show that the full name keeps their texts apart.
void TestFilesPage::fixedDriveStoreInDataFolder()
{
    start();
    QCOMPARE(child<QComboBox>("drvDrive")->currentText(), QStringLiteral("c:"));
    auto* box = child<QLineEdit>("txtDesc");
    typeInBox("Letter");
    QTest::keyClick(box, Qt::Key_Return);
    openFolder("work");
    typeInBox("Other letter");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(bytesOf(m_ui.fakes->path("data/Lablix.INI")),
             QByteArray("[Lablix]\r\nc:\\LETTER.DOC=Letter\r\nc:\\work\\LETTER.DOC=Other letter\r\n"));
    // Neither the drive's root, nor the folder of the file, nor the program's folder may receive a
    // store.
    QVERIFY(!QFile::exists(m_ui.fakes->path("c/Lablix.INI")));
    QVERIFY(!QFile::exists(m_ui.fakes->path("c/work/Lablix.INI")));
    QVERIFY(!QFile::exists(m_ui.fakes->path("program/Lablix.INI")));
    openFolder("c:\\");
    QCOMPARE(box->text(), QStringLiteral("Letter"));
    openFolder("work");
    QCOMPARE(box->text(), QStringLiteral("Other letter"));
}

void TestFilesPage::failedSaveKeepsTextAndUpdate_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("status");
    // The part common to all the messages. The faults in a file name end here; the others add
    // their reason in brackets.
    const QString notSaved = QStringLiteral("Did not save the description to a:");
    QTest::newRow("= in the file name") << "equals" << notSaved;
    QTest::newRow("line break in the file name") << "newline" << notSaved;
    QTest::newRow("backslash in the file name") << "backslash" << notSaved;
    // The store's name taken by anything but a regular file is named as the reason.
    QTest::newRow("store is a folder") << "folder" << notSaved + QStringLiteral(" (Lablix.INI is not a regular file)");
    QTest::newRow("store is a symbolic link")
        << "symlink" << notSaved + QStringLiteral(" (Lablix.INI is not a regular file)");
    QTest::newRow("diskette reported empty") << "nomedium" << notSaved + QStringLiteral(" (there is no disk)");
    QTest::newRow("store file made read-only")
        << "readonly" << notSaved + QStringLiteral(" (the store file is read-only)");
    QTest::newRow("text beyond the store's code page")
        << "codepage" << notSaved + QStringLiteral(" (the diskette's code page cannot hold the text)");
}

// Sets up one fault, tries to save, and checks that nothing was lost: the text stays in the box,
// Update stays on, and the store and the folder's entries are as before.
void TestFilesPage::failedSaveKeepsTextAndUpdate()
{
    QFETCH(QString, fault);
    QFETCH(QString, status);
    const QString store = aPath("Lablix.INI");
    // The target lies outside a:, so a save that followed the link would change a file elsewhere.
    const QString elsewhere = m_ui.fakes->path("elsewhere.ini");
    if (fault == "folder") {
        QVERIFY(QFile::remove(store));
        QVERIFY(QDir().mkpath(store));
    } else if (fault == "symlink") {
        QVERIFY(QFile::rename(store, elsewhere));
        QVERIFY(QFile::link(elsewhere, store));
    } else if (fault == "readonly") {
        QVERIFY(QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    } else if (fault == "codepage") {
        // Written by an older installation in Windows-1252.
        QVERIFY(writeBytes(store, "[Lablix]\r\na:\\GAMES.DOC=Sp\xe9l\r\n"));
    }
    // Names that cannot be keys: one would never read back, one would break the file into two lines, one
    // reads as a folder and a file.
    const QString name = fault == "equals"      ? QStringLiteral("x=y.TXT")
                         : fault == "newline"   ? QStringLiteral("two\nlines.TXT")
                         : fault == "backslash" ? QStringLiteral("back\\slash.TXT")
                                                : QStringLiteral("README.TXT");
    // Written before start(), because the file has to be in the list before it can be selected.
    QVERIFY(writeBytes(aPath(name), "x"));
    // For the link, the bytes compared are those of the file it points to, which must not change
    // either.
    const QByteArray before = bytesOf(fault == "symlink" ? elsewhere : store);
    // Taken with hidden entries and after the fault is in place, so a temporary file left by the
    // failed save would show up in the last comparison.
    const QStringList entries = QDir(aPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    start();
    pickDrive('a');
    selectFile(name);
    // Windows-1252 has no Cyrillic letters, so this text cannot be written in the store's code
    // page, while "Install" could be.
    const QString typed = fault == "codepage" ? QString::fromUtf8("Привет") : QStringLiteral("Install");
    // The keys turn Update on, and setText() below then puts in the final text without a key.
    // Update must still be on after the failure.
    typeInBox("Install");
    // Taken out only now, since the drive had to be readable for the file to be listed and
    // selected.
    if (fault == "nomedium")
        m_ui.fakes->drives.setMedium('a', false);
    auto* box = child<QLineEdit>("txtDesc");
    box->setText(typed);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), status);
    QCOMPARE(box->text(), typed);
    COMPARE_UPDATE(true);
    QCOMPARE(bytesOf(fault == "symlink" ? elsewhere : store), before);
    if (fault == "folder")
        QVERIFY(QFileInfo(store).isDir());
    // The link itself must survive, and not be replaced by a regular file of the same name.
    if (fault == "symlink")
        QVERIFY(QFileInfo(store).isSymLink());
    QCOMPARE(QDir(aPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
}

void TestFilesPage::savedTextShownCutBeforeTilde_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Install disk"
                           << "Install disk";
    QTest::newRow("tilde") << "Backup~old"
                           << "Backup";
    // Nothing is left before the tilde, so the box is empty, yet Update goes off as for a
    // description found. That is how this differs from a file without one.
    QTest::newRow("leading tilde counts as found") << "~old"
                                                   << "";
    // All 300 characters are written to the store; the cut to 254 happens when the text is read
    // back.
    QTest::newRow("300 characters come back as 254") << QString(300, 'x') << QString(254, 'x');
}

void TestFilesPage::savedTextShownCutBeforeTilde()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    start();
    pickDrive('a');
    selectFile("README.TXT");
    auto* box = child<QLineEdit>("txtDesc");
    box->setFocus();
    box->setText(typed);
    QTest::keyClick(box, Qt::Key_Return);
    // The file holds the whole text, tilde included, so cutting belongs to reading and not to
    // saving. The key is new, which is why its line comes last.
    QVERIFY(bytesOf(aPath("Lablix.INI")).endsWith("a:\\README.TXT=" + typed.toUtf8() + "\r\n"));
    // Leaving the file and coming back makes the page read the store again, instead of showing
    // what was typed.
    selectFile("games.doc");
    QTest::keyClick(box, Qt::Key_Left); // Update on: only a description found turns it off
    COMPARE_UPDATE(true);
    selectFile("README.TXT");
    QCOMPARE(box->text(), shown);
    COMPARE_UPDATE(false);
}

// Three ways in which the diskette entered can be gone. The last two leave the drive reporting a
// medium, so its word is not enough and the root itself has to be compared with the one entered.
void TestFilesPage::disketteTakenOutWhileShown_data()
{
    QTest::addColumn<bool>("reportedEmpty");
    QTest::addColumn<bool>("otherMedium"); // a folder of another file system takes the root's place
    QTest::newRow("drive reports no medium") << true << false;
    QTest::newRow("root gone, drive still reports a medium") << false << false;
    QTest::newRow("root now on another file system") << false << true;
}

void TestFilesPage::disketteTakenOutWhileShown()
{
    QFETCH(bool, reportedEmpty);
    QFETCH(bool, otherMedium);
    // Another file system: a folder in shared memory, reached through a link in the root's place.
    std::unique_ptr<QTemporaryDir> other;
    if (otherMedium) {
        other = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/lablix-XXXXXX"));
        // The keyword struct is needed, because stat names a function as well as the type.
        struct stat here {
        }, there{};
        // Equal device numbers mean both folders are on one file system, and then the case cannot
        // be set up, so the row is skipped and not failed.
        if (!other->isValid() || ::stat(QFile::encodeName(aPath()).constData(), &here) != 0 ||
            ::stat(QFile::encodeName(other->path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
            QSKIP("no folder on another file system (/dev/shm)");
        // The other medium also has a folder named sub, so opening sub later cannot fail merely
        // because it is missing.
        QVERIFY(QDir(other->path()).mkdir(QStringLiteral("sub")));
        QVERIFY(writeBytes(other->path() + QStringLiteral("/X.TXT"), "x"));
    }
    start();
    pickDrive('a');
    const QStringList files = child<FileListBox>("filList")->names();
    // Moves the whole folder away after it was listed, so the page still shows files whose root no
    // longer exists.
    QVERIFY(QDir().rename(aPath(), m_ui.fakes->path("a-out")));
    if (reportedEmpty)
        m_ui.fakes->drives.setMedium('a', false);
    if (otherMedium)
        QVERIFY(QFile::link(other->path(), aPath()));

    auto* box = child<QLineEdit>("txtDesc");
    // Selecting another file and then games.doc again forces a new reading. The box must come out
    // empty, as the store that held "Games for DOS" is gone.
    selectFile("README.TXT");
    selectFile("games.doc");
    QCOMPARE(box->text(), QString());
    typeInBox("New");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(),
             QStringLiteral("Did not save the description to a: (there is no disk)"));
    QCOMPARE(box->text(), QStringLiteral("New"));
    COMPARE_UPDATE(true);
    // The save must not create the missing root again to have somewhere to write.
    QVERIFY(otherMedium || !QFile::exists(aPath()));
    // Nothing may be written to a medium that was not the one entered: it still holds just what
    // this test put there.
    if (otherMedium)
        QCOMPARE(QDir(other->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("sub"), QStringLiteral("X.TXT")}));

    openFolder("sub");
    // Whether the drive says so or its root is no longer the one entered, the drive holds no medium.
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QCOMPARE(m_ui.fakes->messages.shown.first().text, noDisk + "a:");
    QCOMPARE(m_ui.fakes->messages.shown.first().icon, MessageBoxes::Icon::Stop);
    QCOMPARE(child<FileListBox>("filList")->names(), files);
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("a:\\"));

    m_ui.fakes->messages.shown.clear();
    pickDrive('a');
    if (otherMedium) {
        // Picking a: again takes the medium now in it, and saves go there.
        QCOMPARE(m_ui.fakes->messages.shown.size(), 0);
        QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("a:\\"));
        // The file described is now X.TXT from the new medium, since picking the drive listed it
        // afresh.
        typeInBox("Now");
        QTest::keyClick(box, Qt::Key_Return);
        COMPARE_UPDATE(false);
        QVERIFY(bytesOf(other->path() + QStringLiteral("/Lablix.INI")).contains("=Now\r\n"));
        return;
    }
    // Picking a: again: nothing to read there, and the drive to go back to is a: itself, so c: it is.
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QCOMPARE(child<QComboBox>("drvDrive")->currentText(), QStringLiteral("c:"));
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("c:\\"));
}

void TestFilesPage::leftoversOfSavesAreNeitherListedNorKept()
{
    // Two saves that were cut short, one of them long ago.
    const QString old = aPath("Lablix.INI.lablix-save-old123");
    const QString recent = aPath("Lablix.INI.lablix-save-new123");
    for (const QString& path : {old, recent})
        QVERIFY(writeBytes(path, "[Lablix]\r\npart"));
    {
        // A file's time can be set only while it is open. The block closes it again before the
        // window starts.
        QFile file(old);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Five minutes back makes this leftover old enough to be removed on entry, while the other
        // one has just been written and is kept.
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-300), QFileDevice::FileModificationTime));
    }
    start();
    pickDrive('a');
    const QStringList listed{"games.doc", "Lablix.INI", "README.TXT"};
    QCOMPARE(child<FileListBox>("filList")->names(), listed);
    QCOMPARE(child<FileListBox>("filListPrint")->names(), listed);
    // Entering the folder removed the old one; the recent one may still be a save of another window.
    QVERIFY(!QFile::exists(old));
    QVERIFY(QFile::exists(recent));
    // A save holds the folder's lock, so no other save can be writing it: it goes too.
    selectFile("README.TXT");
    // The typed text gives the save below something to write; it is the save, not the selection,
    // that removes the recent leftover.
    typeInBox("Readme");
    QTest::keyClick(child<QLineEdit>("txtDesc"), Qt::Key_Return);
    QVERIFY(!QFile::exists(recent));
    // Hidden files are included, so neither a temporary file nor a lock file may remain beside the
    // store.
    QCOMPARE(QDir(aPath()).entryList(QDir::Files | QDir::Hidden), listed);
}

void TestFilesPage::leftoversGoFromTheRootWhenASubfolderIsEntered()
{
    start();
    // Done before the leftovers are made. Entering the root would otherwise be what removes them,
    // and the test is about entering sub.
    pickDrive('a');
    // Left by saves that were cut short: saves write beside the store at the diskette's root, never elsewhere.
    const QString atRoot = aPath("Lablix.INI.lablix-save-old123");
    // Shares its name with the file at namedAtRoot. The one at the root must go and this one must
    // stay, so a mix-up of the two folders would be noticed.
    const QString inSub = aPath("sub/Lablix.INI.lablix-save-old456");
    const QString namedAtRoot = aPath("Lablix.INI.lablix-save-old456");
    for (const QString& path : {atRoot, inSub, namedAtRoot}) {
        QVERIFY(writeBytes(path, "[Lablix]\r\npart"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-300), QFileDevice::FileModificationTime));
    }
    openFolder("sub");
    // The leftover in sub is kept on the disk but is not listed among the files.
    QCOMPARE(child<FileListBox>("filList")->names(), (QStringList{"NOTE.TXT", "zeta.txt"}));
    // The root was looked at, whatever the subfolder's listing held.
    QVERIFY(!QFile::exists(atRoot));
    QVERIFY(!QFile::exists(namedAtRoot));
    QVERIFY(QFile::exists(inSub));
}

void TestFilesPage::folderPicturesAreMadeOnce()
{
    start();
    FilesPage& page = m_ui.filesPage();
    // setStyle() does not take ownership, so the page is made the parent and deletes the style.
    auto* style = new CountingStyle;
    style->setParent(&page);
    page.setStyle(style);
    pickDrive('a');
    openFolder("sub");
    auto* folders = child<QListWidget>("dirDirectory");
    QVERIFY(folders->count() >= 2);
    // With sub open the rows are the root, sub and deeper. Row 0 is in the chain and shows the
    // open picture; the last row is a subfolder and shows the closed one. Copies of one icon share
    // a cache key, so equal keys mean the same picture and not merely a similar one.
    const qint64 open = folders->item(0)->icon().cacheKey();
    const qint64 closed = folders->item(folders->count() - 1)->icon().cacheKey();
    // Entries without a picture would share one key as well, so the pictures must be shown to
    // exist before keys are compared.
    QVERIFY(!folders->item(0)->icon().isNull());
    QVERIFY(!folders->item(folders->count() - 1)->icon().isNull());
    QVERIFY(open != closed);
    openFolder("deeper");
    openFolder("a:\\");
    // Every entry of every folder shows one of the same two pictures, and the style's icon theme is never
    // searched for them.
    for (int i = 0; i < folders->count(); ++i) {
        const qint64 key = folders->item(i)->icon().cacheKey();
        QVERIFY2(key == open || key == closed, qPrintable(folders->item(i)->text()));
    }
    QCOMPARE(style->asked.value(QStyle::SP_DirOpenIcon), 0);
    QCOMPARE(style->asked.value(QStyle::SP_DirClosedIcon), 0);
}

// The print list shows the folder as it was when entered. Files added or removed on the disk
// afterwards appear in neither list until the folder is opened again.
void TestFilesPage::printListKeepsFilesAsEntered()
{
    start();
    pickDrive('a');
    const QStringList files{"games.doc", "Lablix.INI", "README.TXT"};
    QVERIFY(writeBytes(aPath("NEW.TXT"), "x"));
    QVERIFY(QFile::remove(aPath("README.TXT")));
    // Selects a file that is already gone from the disk; it is still listed, and selecting it must
    // not make the lists read the folder again.
    selectFile("README.TXT");
    QCOMPARE(child<FileListBox>("filListPrint")->names(), files);
    QCOMPARE(child<FileListBox>("filList")->names(), files);
    openFolder("a:\\");
    const QStringList now{"games.doc", "Lablix.INI", "NEW.TXT"};
    QCOMPARE(child<FileListBox>("filListPrint")->names(), now);
    QCOMPARE(child<FileListBox>("filList")->names(), now);
}

// Refresh reads the drives again. If the shown drive is still there, the page stays in its folder,
// here a:\sub\; if it is gone, the page moves to the root of c:.
void TestFilesPage::refreshKeepsOrLeavesTheShownDrive()
{
    start();
    pickDrive('a');
    openFolder("sub");
    QVERIFY(QDir().mkpath(m_ui.fakes->path("d")));
    QList<Drive> drives = m_ui.fakes->drives.drives();
    drives.append(FakeDriveSource::makeDrive('d', m_ui.fakes->path("d"), "STICK"));
    m_ui.fakes->drives.setDrives(drives);
    child<QAction>("selRefresh")->trigger();
    QCOMPARE(comboEntries(child<QComboBox>("drvDrive")), (QStringList{"a:", "b:", "c:", "d: [STICK]"}));
    QCOMPARE(child<QComboBox>("drvDrive")->currentText(), QStringLiteral("a:"));
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("a:\\sub\\"));
    QCOMPARE(m_ui.fakes->messages.shown.size(), 0);

    // a: gone from the list: the page moves to c:.
    drives.removeFirst();
    // The local list still holds the new drive d:, so only a: disappears between the two
    // refreshes.
    m_ui.fakes->drives.setDrives(drives);
    child<QAction>("selRefresh")->trigger();
    QCOMPARE(comboEntries(child<QComboBox>("drvDrive")), (QStringList{"b:", "c:", "d: [STICK]"}));
    QCOMPARE(child<QComboBox>("drvDrive")->currentText(), QStringLiteral("c:"));
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("c:\\"));
    QCOMPARE(child<FileListBox>("filList")->names(), QStringList{"LETTER.DOC"});
}

void TestFilesPage::folderContextTellsTheStoreListed_data()
{
    QTest::addColumn<QString>("store"); // the subfolder's own store file when entered; empty: none
    QTest::newRow("subfolder without a store of its own") << QString();
    // Written in lower case to show that a store is recognised whatever the case of its name; the
    // other row later adds it in capitals.
    QTest::newRow("subfolder with an older installation's store") << "lablix.ini";
}

void TestFilesPage::folderContextTellsTheStoreListed()
{
    QFETCH(QString, store);
    const QByteArray own("[Lablix]\r\na:\\sub\\NOTE.TXT=Own note\r\n");
    if (!store.isEmpty())
        QVERIFY(writeBytes(aPath("sub/" + store), own));
    // What a save cut short left is no store file.
    QVERIFY(writeBytes(aPath("sub/Lablix.INI.lablix-save-new789"), own));
    start();
    pickDrive('a');
    const FilesPage& page = m_ui.filesPage();
    QCOMPARE(page.folderContext().listedStore, ListedStore::Present);
    openFolder("sub");
    QCOMPARE(page.folderContext().listedStore, store.isEmpty() ? ListedStore::None : ListedStore::Present);
    selectFile("NOTE.TXT");
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), store.isEmpty() ? QString() : QStringLiteral("Own note"));

    // Another program adds or takes away the folder's store. What the page knows of it is the file list
    // shown: Refresh reads the drives, not the folder, so both stay; listing the folder again brings both.
    const QString changed = store.isEmpty() ? QStringLiteral("LABLIX.INI") : store;
    if (store.isEmpty())
        QVERIFY(writeBytes(aPath("sub/" + changed), own));
    else
        QVERIFY(QFile::remove(aPath("sub/" + changed)));
    // Goes to another file and back, so the description of NOTE.TXT is looked up again after the
    // change.
    selectFile("zeta.txt");
    selectFile("NOTE.TXT");
    // Empty in both rows, for different reasons: a store just added is not in the list shown and
    // so is not read, and one just removed is listed but has nothing left to read.
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), QString());
    child<QAction>("selRefresh")->trigger();
    QCOMPARE(child<QLabel>("lblDir")->text(), QStringLiteral("a:\\sub\\"));
    QCOMPARE(child<FileListBox>("filList")->names().contains(changed), !store.isEmpty());
    QCOMPARE(page.folderContext().listedStore, store.isEmpty() ? ListedStore::None : ListedStore::Present);
    // Opening the open folder again lists it afresh, and from here on the results for the two rows
    // are exchanged.
    openFolder("sub");
    QCOMPARE(child<FileListBox>("filList")->names().contains(changed), store.isEmpty());
    QCOMPARE(page.folderContext().listedStore, store.isEmpty() ? ListedStore::Present : ListedStore::None);
    selectFile("NOTE.TXT");
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), store.isEmpty() ? QStringLiteral("Own note") : QString());
}

void TestFilesPage::wheelChangesDriveOnlyWithFocus_data()
{
    QTest::addColumn<bool>("focused");
    QTest::newRow("wheel passing over the selector: no drive change, no box") << false;
    QTest::newRow("wheel on the selector that has the focus: the next drive") << true;
}

// The selector ends on a: in both rows, so its text alone proves nothing. The message from b: is
// what shows whether the wheel changed the drive.
void TestFilesPage::wheelChangesDriveOnlyWithFocus()
{
    QFETCH(bool, focused);
    start();
    pickDrive('a');
    auto* drives = child<QComboBox>("drvDrive");
    QCOMPARE(drives->currentText(), QStringLiteral("a:"));
    auto* files = child<FileListBox>("filList");
    if (focused)
        drives->setFocus();
    else
        files->setFocus();
    // The cast gives both branches a common type, since the two widget classes do not convert to
    // each other.
    QVERIFY(QTest::qWaitFor([&] { return (focused ? drives : static_cast<QWidget*>(files))->hasFocus(); }));

    turnWheel(drives, -1); // down: towards b:, which holds no diskette
    if (focused) {
        // The drive change ran: b: has no medium, so it says so and goes back to a:.
        QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
        QVERIFY(m_ui.fakes->messages.shown.first().text.startsWith(noDisk));
    } else {
        QCOMPARE(m_ui.fakes->messages.shown.size(), 0);
        QVERIFY(files->hasFocus()); // the wheel does not take the focus either
    }
    QCOMPARE(drives->currentText(), QStringLiteral("a:"));
}

// Makes the main function, with the application object the widgets need. The class with Q_OBJECT
// is defined in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(TestFilesPage)
#include "TestFilesPage.moc"
