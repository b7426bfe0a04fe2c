/*
 * Drives the Catalogue window from its controls and checks what it shows, what it writes to the
 * catalogue file and what it asks of its hooks. Before each test three diskettes are recorded
 * through a Catalogue. Most tests then open the window alone, with a reader on that same file and
 * hooks that only note their calls, and type into its boxes or click its buttons. Some tests start
 * the whole program instead, to check the path from the menu and back to the Files page. One puts
 * a catalogue that the test answers by hand behind the window, and another works the list model
 * without any window.
 */
#include "catalogue/Catalogue.h"
#include "catalogue/DisketteText.h"
#include "catalogue/RecordLabel.h"
#include "fakes/LookUp.h"
#include "fakes/WindowFixture.h"
#include "ui/catalogue/CatalogueAccess.h"
#include "ui/catalogue/CatalogueReader.h"
#include "ui/catalogue/CatalogueWindow.h"
#include "ui/catalogue/DisketteModel.h"
#include "ui/files/FilesPage.h"
#include "ui/widgets/FileListBox.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// One fixed time for every file built here, so that dates cannot make two rows differ.
const QDateTime kMay14 = QDateTime(QDate(1996, 5, 14), QTime(10, 5, 12));
const QString windowTitle = QStringLiteral("KVT Lablix Catalogue");

CataloguedFile file(const QString& folder, const QString& name, qint64 size, const QString& description = {})
{
    return {folder, name, size, kMay14, description};
}

// What the window was asked to do by its hooks.
struct HookCalls {
    QStringList shown;               // "a:|\\GAMES|KEEN.EXE" for each file the Files page was asked to show
    QList<QList<LabelLine>> printed; // the lines of each label printed
    // Goes with `printed`: the entry at an index is the input that came with the lines at the same
    // index.
    QList<LabelInput> printedInputs;
};

// A catalogue that answers only when the test says: each search's answer waits in `searches`.
class HeldCatalogue : public CatalogueAccess {
public:
    // One search still open. Calling `done` hands the answer to whoever asked, at the moment the
    // test chooses.
    struct Search {
        QString query;
        std::function<void(CatalogueAnswer<CatalogueFound>)> done;
    };
    // Keeps the words and the callback and returns at once, so the window stays waiting until
    // answer() is called. The sort asked for is ignored.
    void search(const QString& query, FoundColumn, Qt::SortOrder,
                std::function<void(CatalogueAnswer<CatalogueFound>)> done) override
    {
        searches.append({query, std::move(done)});
    }
    // This and the calls below drop their callback, so whoever asks through them gets no answer.
    // The test that uses this class looks at searches alone.
    void diskettes(qint64, int, std::function<void(CatalogueAnswer<DisketteStretch>)>) override {}
    void diskette(qint64, std::function<void(CatalogueAnswer<DisketteRecord>)>) override {}
    void setNote(qint64, const QString&, std::function<void(CatalogueAnswer<bool>)>) override {}
    void remove(qint64, std::function<void(CatalogueAnswer<bool>)>) override {}
    void exportCsv(const QString&, std::function<void(CatalogueAnswer<bool>)>) override {}
    /// Answers a search with files of those names, one diskette each.
    static void answer(const Search& search, const QStringList& names)
    {
        // All rows carry diskette id 1, so the answer counts one diskette however many names there
        // are, and none for an empty list. Two names give 2 files on 1 diskette.
        CatalogueAnswer<CatalogueFound> answer;
        CatalogueFound found;
        for (const QString& name : names)
            found.result.rows.append({1, QStringLiteral("D"), QString(), file(QStringLiteral("\\"), name, 1)});
        found.result.fileCount = names.size();
        found.result.disketteCount = names.isEmpty() ? 0 : 1;
        answer.value = found;
        search.done(answer);
    }
    QList<Search> searches;
};

} // namespace

// The Catalogue window on a small catalogue the test records in the data folder: three diskettes, one with
// many files. Searches, sorts, notes, removal and export go through the window's reader thread; the services
// wait for its answers, so each step reads as one.
class TestCatalogueWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void menuOpensOneWindow();
    void typingShowsCountAndRows_data();
    void typingShowsCountAndRows();
    void headerClickSortsThroughTheCatalogue();
    void slowSearchSaysSoAndStaleAnswersAreDropped();
    void disketteListShowsEveryDiskette();
    void disketteListFetchesAStretchAtATime();
    void noteIsSavedAndFound();
    void removeAsksFirst();
    void exportWritesTheCatalogue();
    void openedResultNotInADriveNamesTheDiskette_data();
    void openedResultNotInADriveNamesTheDiskette();
    void openedResultInADriveShowsItOnTheFilesPage();
    void filesPageShowsTheFile();
    void recordedDisketteInADriveIsShownThere();
    void printLabelPrintsTheRecordsLines();
    void placementIsKept();

private:
    void makeCatalogue();
    /// The window on its own, its hooks recording into m_calls.
    void openWindow(std::optional<QChar> drive = std::nullopt);
    // Looks in m_window, so openWindow() must have run first.
    template <typename T> T* control(const char* name) const { return namedChild<T>(m_window.get(), name); }
    void find(const QString& query);
    QStringList column(int column) const;
    void selectDiskette(const QString& title);

    WindowFixture m_fixture;
    QString m_cataloguePath;
    // Ids given by the catalogue when makeCatalogue() records the diskettes; 0 stands for a
    // recording that failed.
    qint64 m_games = 0, m_utils = 0, m_work = 0;
    HookCalls m_calls;
    // Built by openWindow() and destroyed in cleanup(), before the fixture whose services it was
    // given.
    std::unique_ptr<CatalogueWindow> m_window;
};

void TestCatalogueWindow::init()
{
    m_fixture.init();
    m_calls = HookCalls();
    // The data folder must exist before makeCatalogue() opens the catalogue file in it.
    QVERIFY(QDir().mkpath(m_fixture.fakes->services.dataFolder));
    m_cataloguePath = m_fixture.fakes->services.dataFolder + QStringLiteral("/") + QLatin1String(catalogueFileName);
    makeCatalogue();
}

void TestCatalogueWindow::cleanup()
{
    // The window goes first: it was built with the fixture's services, which must outlive it.
    m_window.reset();
    m_fixture.cleanup();
}

// Records three diskettes that differ where the window must cope: one with every field set, one
// with a volume label and nothing else to name it, and one with more files than the table shows.
// The local Catalogue goes out of scope before a window opens the same file.
void TestCatalogueWindow::makeCatalogue()
{
    Catalogue catalogue(m_cataloguePath);
    QVERIFY2(catalogue.isOpen(), qPrintable(catalogue.opening().problem));

    DisketteRecord games;
    games.identity = {QStringLiteral("1A2B-3C4D"), QStringLiteral("BOOT"), QStringLiteral("GAMES1"),
                      QStringLiteral("vfat FAT12")};
    games.labelTitle = QStringLiteral("Games 1");
    games.freeBytes = 1213952;
    games.totalBytes = 1457664;
    games.seen = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    games.source = QStringLiteral("a:");
    // Three files in two folders. "Games" is in the title and labels but in none of README.TXT's
    // own fields, which the search by title relies on.
    games.files = {file(QStringLiteral("\\"), QStringLiteral("DOOM.EXE"), 709905, QStringLiteral("Doom shareware")),
                   file(QStringLiteral("\\"), QStringLiteral("README.TXT"), 2048, QStringLiteral("Read me first")),
                   file(QStringLiteral("\\GAMES"), QStringLiteral("KEEN.EXE"), 300, QStringLiteral("Commander Keen"))};
    // record() gives no id when it fails; value_or(0) turns that into an id that the check below
    // rejects, with the catalogue's own error text.
    m_games = catalogue.record(games).value_or(0);
    QVERIFY2(m_games > 0, qPrintable(catalogue.lastError()));

    DisketteRecord utils;
    // No serial and no title: the list and the messages must fall back on the volume label and say
    // "no serial".
    utils.identity.volumeLabel = QStringLiteral("UTILS");
    utils.freeBytes = 0;
    utils.seen = QDateTime(QDate(2026, 12, 2), QTime(9, 0), Qt::UTC);
    utils.source = QStringLiteral("b:");
    utils.files = {file(QStringLiteral("\\"), QStringLiteral("DOOMFIX.COM"), 50, QStringLiteral("Fixes doom saves")),
                   file(QStringLiteral("\\"), QStringLiteral("PKZIP.EXE"), 42166, QStringLiteral("Zip"))};
    m_utils = catalogue.record(utils).value_or(0);

    DisketteRecord work;
    work.identity = {QStringLiteral("0000-1111"), QString(), QStringLiteral("WORK"), QStringLiteral("vfat FAT12")};
    work.seen = QDateTime(QDate(2026, 12, 3), QTime(9, 0), Qt::UTC);
    // PART0000.DAT to PART1199.DAT, each as large as its number, so sizes run from 0 to 1199. 1200
    // is well past the 500 rows the table shows, and the known largest size proves how far a sort
    // reaches.
    for (int i = 0; i < 1200; ++i)
        work.files.append(file(QStringLiteral("\\PARTS"), QStringLiteral("PART%1.DAT").arg(i, 4, 10, QLatin1Char('0')),
                               i, QStringLiteral("Part of the report")));
    m_work = catalogue.record(work).value_or(0);
    QVERIFY(m_games > 0 && m_utils > 0 && m_work > 0);
}

// Gives the window hooks that write to m_calls instead of acting. `drive` is the letter in which
// the "Games 1" diskette is said to lie; without it no diskette is in a drive.
void TestCatalogueWindow::openWindow(std::optional<QChar> drive)
{
    CatalogueHooks hooks;
    // `drive` is captured by value because the hook is called long after this function has
    // returned. Any id but m_games gets no drive, even when a letter was given.
    hooks.driveHolding = [this, drive](qint64 id) { return id == m_games ? drive : std::nullopt; };
    hooks.showFile = [this](QChar letter, const QString& folder, const QString& name) {
        m_calls.shown.append(QString(letter) + QStringLiteral(":|") + folder + QLatin1Char('|') + name);
    };
    // The title is left empty on purpose of the print test's last check: a title in the printed
    // input must come from the record. The font and the size 7 turn up there again.
    hooks.labelSettings = [] {
        LabelInput input;
        input.fontFamily = QStringLiteral("DejaVu Sans");
        input.listingSize = 7;
        return input;
    };
    hooks.printLines = [this](QWidget*, const LabelInput& input, const QList<LabelLine>& lines) {
        m_calls.printedInputs.append(input);
        m_calls.printed.append(lines);
    };
    m_window = std::make_unique<CatalogueWindow>(
        m_fixture.fakes->services, std::make_unique<CatalogueReader>(CatalogueReader::localCatalogue(m_cataloguePath)),
        hooks);
    m_window->show();
    // Keys and clicks sent to a window that is not yet on screen may be lost, so the helpers start
    // from an exposed one.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Replaces the words in the find box key by key, as a user would, so a search is asked for at each
// key. With an empty query no key is sent and clear() alone empties the box.
void TestCatalogueWindow::find(const QString& query)
{
    auto* box = control<QLineEdit>("txtFind");
    box->setFocus();
    box->clear();
    QTest::keyClicks(box, query);
}

// The texts of one column from the top row down, as displayed: a size reads "709,905", not 709905.
QStringList TestCatalogueWindow::column(int column) const
{
    auto* table = control<QTableView>("grdFound");
    QStringList texts;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        texts.append(table->model()->index(row, column).data().toString());
    return texts;
}

// Selects the first row whose first column shows the title. The row must already be in the list,
// so callers first wait for the rows or run a search.
void TestCatalogueWindow::selectDiskette(const QString& title)
{
    auto* list = control<QTreeView>("lstDiskettes");
    QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString() == title) {
            list->setCurrentIndex(model->index(row, 0));
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no diskette ") + title));
}

void TestCatalogueWindow::menuOpensOneWindow()
{
    m_fixture.start();
    auto* action = m_fixture.child<QAction>("selCatalogue");
    QCOMPARE(action->text(), QStringLiteral("Ca&talogue..."));
    // Each command of the File menu has an access key of its own.
    QSet<QChar> keys;
    // Takes the letter after "&" in lower case, so "Ca&talogue..." claims t, and a second command
    // with T or t fails by name. Separators and commands without "&" claim nothing.
    for (QAction* command : m_fixture.child<QMenu>("mnuFile")->actions()) {
        const qsizetype at = command->text().indexOf(QLatin1Char('&'));
        if (command->isSeparator() || at < 0)
            continue;
        QVERIFY2(!keys.contains(command->text().at(at + 1).toLower()), qPrintable(command->text()));
        keys.insert(command->text().at(at + 1).toLower());
    }
    QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    // The key goes to the main window, so this checks that the shortcut works and not just that it
    // is set.
    QTest::keyClick(m_fixture.window.get(), Qt::Key_F, Qt::ControlModifier);
    // The Catalogue window is found as a child of the main window, so the list also tells whether
    // a second one was made.
    QList<CatalogueWindow*> windows = m_fixture.window->findChildren<CatalogueWindow*>();
    QCOMPARE(windows.size(), 1);
    CatalogueWindow* window = windows.first();
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), windowTitle);
    QVERIFY(!window->isModal());
    // The main window still takes keys and clicks; opening again shows the same window.
    window->close();
    QVERIFY(!window->isVisible());
    // close() has hidden the window without destroying it: the pointer from before is still used,
    // and the menu brings back that same object.
    action->trigger();
    QCOMPARE(m_fixture.window->findChildren<CatalogueWindow*>().size(), 1);
    QVERIFY(window->isVisible());
    // The main window's close box closes it too: the program does not go on with the Catalogue window alone.
    m_fixture.window->close();
    QVERIFY(!window->isVisible());
    // Every control can be reached by its access key.
    for (const char* name : {"lblFind", "lblFound", "lblDiskettes", "lblNote"})
        QVERIFY2(namedChild<QLabel>(window, name)->buddy(), name);
    for (const char* name : {"cmdPrintLabel", "cmdRemove", "cmdExport"})
        QVERIFY2(namedChild<QPushButton>(window, name)->text().contains(QLatin1Char('&')), name);
}

void TestCatalogueWindow::typingShowsCountAndRows_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("files");

    // DOOM.EXE is on "Games 1" and DOOMFIX.COM on UTILS. The word matches the start of DOOMFIX, so
    // a word need not be typed in full.
    QTest::newRow("one word on two diskettes") << "doom"
                                               << "2 files on 2 diskettes" << QStringList{"DOOM.EXE", "DOOMFIX.COM"};
    // DOOM.EXE has "doom" but "fixes" nowhere; DOOMFIX.COM has both in its description, "Fixes
    // doom saves".
    QTest::newRow("every word must match") << "doom fixes"
                                           << "1 file on 1 diskette" << QStringList{"DOOMFIX.COM"};
    QTest::newRow("a diskette's title finds its files")
        << "games"
        << "3 files on 1 diskette" << QStringList{"DOOM.EXE", "README.TXT", "KEEN.EXE"};
    // No match still gives a full count line, with both nouns in the plural, and an empty table.
    QTest::newRow("nothing matches") << "zebra"
                                     << "0 files on 0 diskettes" << QStringList();
}

void TestCatalogueWindow::typingShowsCountAndRows()
{
    QFETCH(QString, query);
    QFETCH(QString, count);
    QFETCH(QStringList, files);

    openWindow();
    find(query);
    QCOMPARE(control<QLabel>("lblCount")->text(), count);
    // Column 2 holds the file names. Both lists are sorted because the order of the rows is not
    // what this test checks.
    QStringList shown = column(2);
    shown.sort();
    files.sort();
    QCOMPARE(shown, files);
    auto* table = control<QTableView>("grdFound");
    const QStringList headers = {"Diskette", "Folder", "File", "Size", "Date", "Description"};
    for (int i = 0; i < headers.size(); ++i)
        QCOMPARE(table->model()->headerData(i, Qt::Horizontal).toString(), headers.at(i));
}

void TestCatalogueWindow::headerClickSortsThroughTheCatalogue()
{
    openWindow();
    // More files than the table shows: the count says so, in the label's grouped digits.
    find(QStringLiteral("report"));
    // The count covers all 1200 files found, while the model holds 500 rows.
    QCOMPARE(control<QLabel>("lblCount")->text(), QStringLiteral("1,200 files on 1 diskette, the first 500 shown"));
    QCOMPARE(control<QTableView>("grdFound")->model()->rowCount(), 500);

    find(QStringLiteral("doom"));
    auto* header = control<QTableView>("grdFound")->horizontalHeader();
    // Clicks the middle of a section, in the viewport's coordinates, away from the edges where a
    // press would start a resize. The viewport gets the click because it is the widget that
    // receives a header's mouse events.
    const auto clickSection = [header](int section) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2));
    };
    // The first click on a column sorts upwards and the second turns it round: 50 before 709,905,
    // then the reverse.
    clickSection(3);
    QCOMPARE(column(3), (QStringList{"50", "709,905"}));
    clickSection(3);
    QCOMPARE(column(3), (QStringList{"709,905", "50"}));
    // Moving to another column starts upwards again, although size was last sorted downwards.
    // "DOOM.EXE" comes before "DOOMFIX.COM" because "." sorts before "F".
    clickSection(2);
    QCOMPARE(column(2), (QStringList{"DOOM.EXE", "DOOMFIX.COM"}));
    // The sort asked for holds for the next words typed; the catalogue sorts beyond the 500 rows shown.
    clickSection(3);
    clickSection(3);
    find(QStringLiteral("report"));
    // The sizes found run from 0 to 1199. The largest can be relied on to come first only when the
    // sort covers all 1200 files before the list is cut to 500.
    QCOMPARE(column(3).first(), QStringLiteral("1,199"));
}

void TestCatalogueWindow::slowSearchSaysSoAndStaleAnswersAreDropped()
{
    auto held = std::make_unique<HeldCatalogue>();
    // The reference is taken before the pointer is moved into the window; the object itself does
    // not move, so the test can still answer its searches.
    HeldCatalogue& catalogue = *held;
    CatalogueWindow window(m_fixture.fakes->services, std::move(held), {});
    window.show();
    auto* box = namedChild<QLineEdit>(&window, "txtFind");
    auto* count = namedChild<QLabel>(&window, "lblCount");
    QTest::keyClicks(box, QStringLiteral("ab"));
    // One search for "a" and one for "ab": the second key did not wait for an answer to the first.
    QCOMPARE(catalogue.searches.size(), 2);
    // Typing goes on while the catalogue has not answered; after a while the count says it is searching.
    QCOMPARE(count->text(), QString());
    // The text comes after a delay, which is why the count is checked to be empty just before and
    // polled here.
    QTRY_COMPARE(count->text(), QStringLiteral("Searching\u2026"));
    // The answer to "a" comes after the one to "ab": it is not shown.
    HeldCatalogue::answer(catalogue.searches.at(1), {QStringLiteral("AB.TXT")});
    // The late answer has two files, so had it been taken the count would read 2 files and the
    // first row would be A1.TXT.
    HeldCatalogue::answer(catalogue.searches.at(0), {QStringLiteral("A1.TXT"), QStringLiteral("A2.TXT")});
    QCOMPARE(count->text(), QStringLiteral("1 file on 1 diskette"));
    QCOMPARE(namedChild<QTableView>(&window, "grdFound")->model()->index(0, 2).data().toString(),
             QStringLiteral("AB.TXT"));
    // Leaves time for a delayed "Searching" text that was still due, which must not cover the
    // count once the answer is in.
    QTest::qWait(400);
    QCOMPARE(count->text(), QStringLiteral("1 file on 1 diskette"));
}

void TestCatalogueWindow::disketteListShowsEveryDiskette()
{
    openWindow();
    auto* list = control<QTreeView>("lstDiskettes");
    QAbstractItemModel* model = list->model();
    QTRY_COMPARE(model->rowCount(), 3);
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        // Title, labels, serial and number of files, joined into one text for each row. UTILS has
        // no title, so its volume label stands in both of the first two columns.
        for (int column = 0; column < 4; ++column)
            cells.append(model->index(row, column).data().toString());
        rows.append(cells.join(QLatin1Char('|')));
    }
    // Sorted so that the comparison does not depend on the order in which the list shows the
    // diskettes.
    rows.sort();
    QCOMPARE(rows, (QStringList{"Games 1|BOOT / GAMES1|1A2B-3C4D|3", "UTILS|UTILS|no serial|2",
                                "WORK|WORK|0000-1111|1,200"}));
    QVERIFY(!model->index(0, 4).data().toString().isEmpty());
    // A search narrows the list to the diskettes of its rows; an empty box shows every one again.
    find(QStringLiteral("keen"));
    // The model fetched at the start is still the list's model: a search changes its rows, not the
    // object.
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Games 1"));
    find(QString());
    QTRY_COMPARE(model->rowCount(), 3);
}

void TestCatalogueWindow::disketteListFetchesAStretchAtATime()
{
    // The catalogue reads a stretch alone, in the order of the whole list.
    Catalogue catalogue(m_cataloguePath);
    const QList<DisketteSummary> all = catalogue.diskettes();
    QCOMPARE(catalogue.disketteCount(), std::optional<qint64>(3));
    // Offset 1 of three diskettes leaves two, though five were asked for. An offset at the very
    // end, 3, gives an empty list.
    QCOMPARE(catalogue.diskettes(1, 5).size(), 2);
    QCOMPARE(catalogue.diskettes(1, 1).first().id, all.at(1).id);
    QVERIFY(catalogue.diskettes(3, 5).isEmpty());

    // The list asks for the next stretch only once scrolled to its end, and never twice at once.
    DisketteModel model;
    QList<qint64> asked;
    // The model alone, without a window: its requests land in `asked` and the test plays the
    // catalogue's part by calling addStretch(). showAll() asks for offset 0 at once.
    model.showAll([&asked](qint64 offset) { asked.append(offset); });
    QCOMPARE(asked, QList<qint64>{0});
    // Nothing has been answered yet, so a request is open and no other may start.
    QVERIFY(!model.canFetchMore({}));
    // Two rows of a total of three: one is left, so the model can fetch again.
    model.addStretch(0, all.mid(0, 2), 3);
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(model.canFetchMore({}));
    // Two calls in a row make one request, for offset 2, the number of rows already held. The
    // second call finds the first still open.
    model.fetchMore({});
    model.fetchMore({});
    QCOMPARE(asked, (QList<qint64>{0, 2}));
    // An answer for a stretch no longer wanted is dropped.
    model.addStretch(0, all.mid(0, 2), 3);
    QCOMPARE(model.rowCount(), 2);
    model.addStretch(2, all.mid(2, 1), 3);
    QCOMPARE(model.rowCount(), 3);
    // Three rows of three: the total passed with each stretch tells the model that it has reached
    // the end.
    QVERIFY(!model.canFetchMore({}));
    QCOMPARE(model.rowOf(all.at(2).id), 2);
}

void TestCatalogueWindow::noteIsSavedAndFound()
{
    openWindow();
    QTRY_COMPARE(control<QTreeView>("lstDiskettes")->model()->rowCount(), 3);
    auto* note = control<QLineEdit>("txtNote");
    // The note belongs to the selected diskette, so the box cannot be typed in while none is
    // selected.
    QVERIFY(!note->isEnabled());
    selectDiskette(QStringLiteral("UTILS"));
    QVERIFY(note->isEnabled());
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("Box 3, shelf 2"));
    // Kept as typed: once the typing pauses, without any button.
    QTRY_COMPARE(Catalogue(m_cataloguePath).summary(m_utils)->note, QStringLiteral("Box 3, shelf 2"));
    find(QStringLiteral("shelf"));
    // The word is in the diskette's note and in neither file, yet both files of UTILS are found: a
    // note counts for each file of its diskette.
    QCOMPARE(control<QLabel>("lblCount")->text(), QStringLiteral("2 files on 1 diskette"));
    // The note shows again for its diskette.
    selectDiskette(QStringLiteral("UTILS"));
    QCOMPARE(note->text(), QStringLiteral("Box 3, shelf 2"));

    // A note typed and left at once for another diskette is kept too.
    find(QString());
    // The search for "shelf" had narrowed the list to UTILS, so the full list must be back before
    // WORK can be selected.
    QTRY_COMPARE(control<QTreeView>("lstDiskettes")->model()->rowCount(), 3);
    selectDiskette(QStringLiteral("WORK"));
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("Drawer"));
    // Leaves WORK before the pause that would save its note. The text must go to the diskette it
    // was typed for, and the box must be empty for "Games 1", which has no note.
    selectDiskette(QStringLiteral("Games 1"));
    QCOMPARE(note->text(), QString());
    QTRY_COMPARE(Catalogue(m_cataloguePath).summary(m_work)->note, QStringLiteral("Drawer"));
}

void TestCatalogueWindow::removeAsksFirst()
{
    openWindow();
    // The search narrows the list to "Games 1" and UTILS and gives a count that can be seen to
    // change once UTILS is gone.
    find(QStringLiteral("doom"));
    selectDiskette(QStringLiteral("UTILS"));
    FakeMessageBoxes& messages = m_fixture.fakes->messages;
    // The fake box answers no: the question is shown, and neither the record nor the count may
    // change.
    messages.answer = false;
    QTest::mouseClick(control<QPushButton>("cmdRemove"), Qt::LeftButton);
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(messages.shown.first().question);
    QCOMPARE(messages.shown.first().text,
             QStringLiteral("Remove the diskette \"UTILS\" and its files from the catalogue?"));
    QVERIFY(Catalogue(m_cataloguePath).summary(m_utils));
    QCOMPARE(control<QLabel>("lblCount")->text(), QStringLiteral("2 files on 2 diskettes"));

    messages.answer = true;
    QTest::mouseClick(control<QPushButton>("cmdRemove"), Qt::LeftButton);
    QCOMPARE(messages.shown.size(), 2);
    // The record is looked up in the file itself, so a row that had merely vanished from the list
    // would not pass.
    QVERIFY(!Catalogue(m_cataloguePath).summary(m_utils));
    // The search is asked again without it.
    QCOMPARE(control<QLabel>("lblCount")->text(), QStringLiteral("1 file on 1 diskette"));
    QCOMPARE(column(2), QStringList{"DOOM.EXE"});
}

void TestCatalogueWindow::exportWritesTheCatalogue()
{
    openWindow();
    const QString path = m_fixture.fakes->path(QStringLiteral("export.csv"));
    // Stands in for the file dialog and returns the path at once, so no dialog opens that the test
    // could not close.
    m_window->setExportChooser([path](QWidget*) { return path; });
    QTest::mouseClick(control<QPushButton>("cmdExport"), Qt::LeftButton);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray csv = written.readAll();
    // One line more than there are files: 1 + 3 + 2 + 1200 = 1206 line ends, the last line's
    // included.
    QCOMPARE(csv.count('\n'), 1 + 3 + 2 + 1200);
    QVERIFY(csv.contains("Doom shareware"));
    QVERIFY(m_fixture.fakes->messages.shown.isEmpty());

    // A file that cannot be written is named, and nothing else is written.
    const QString nowhere = m_fixture.fakes->path(QStringLiteral("no-such-folder/export.csv"));
    m_window->setExportChooser([nowhere](QWidget*) { return nowhere; });
    QTest::mouseClick(control<QPushButton>("cmdExport"), Qt::LeftButton);
    QCOMPARE(m_fixture.fakes->messages.shown.size(), 1);
    QVERIFY(m_fixture.fakes->messages.shown.first().text.startsWith(
        QStringLiteral("The catalogue could not be exported to ") + nowhere + QStringLiteral(": ")));
    // Cancelled: nothing happens.
    m_window->setExportChooser([](QWidget*) { return QString(); });
    // An empty path means that the user cancelled. The number of boxes stays at 1, the one from
    // the failed export above.
    QTest::mouseClick(control<QPushButton>("cmdExport"), Qt::LeftButton);
    QCOMPARE(m_fixture.fakes->messages.shown.size(), 1);
}

void TestCatalogueWindow::openedResultNotInADriveNamesTheDiskette_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QString>("message");

    // The boot label and the volume label differ and are both named, hence "labels"; UTILS has one
    // and gets "label". The note comes last, and is left out when there is none.
    QTest::newRow("labels, serial and note, by double-click")
        << "keen" << false
        << "Insert the diskette \"Games 1\" (labels BOOT / GAMES1, serial 1A2B-3C4D, Box 3, shelf 2).";
    QTest::newRow("no serial, by Enter") << "pkzip" << true
                                         << "Insert the diskette \"UTILS\" (label UTILS, no serial).";
}

void TestCatalogueWindow::openedResultNotInADriveNamesTheDiskette()
{
    QFETCH(QString, query);
    QFETCH(bool, byKey);
    QFETCH(QString, message);

    // The note is stored before the window opens, so the window reads it from the catalogue like
    // the rest of the record. The row for UTILS runs with it too, and its message must not show
    // it.
    QVERIFY(Catalogue(m_cataloguePath).setNote(m_games, QStringLiteral("Box 3, shelf 2")));
    openWindow();
    find(query);
    auto* table = control<QTableView>("grdFound");
    // Each query finds a single file, so row 0 is sure to be the one meant.
    QCOMPARE(table->model()->rowCount(), 1);
    table->setFocus();
    table->setCurrentIndex(table->model()->index(0, 2));
    if (byKey) {
        QTest::keyClick(table, Qt::Key_Return);
    } else {
        // visualRect() gives viewport coordinates, so the clicks go to the viewport and not to the
        // table.
        const QRect cell = table->visualRect(table->model()->index(0, 2));
        // A double-click is a click and then the second press, as the window system sends it.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // One box although the mouse was pressed twice: the first click must not open the result by
    // itself.
    QCOMPARE(m_fixture.fakes->messages.shown.size(), 1);
    QCOMPARE(m_fixture.fakes->messages.shown.first().text, message);
    QCOMPARE(m_fixture.fakes->messages.shown.first().title, windowTitle);
    QVERIFY(m_calls.shown.isEmpty());
}

void TestCatalogueWindow::openedResultInADriveShowsItOnTheFilesPage()
{
    // Now the hook says that "Games 1" is in b:, so opening its file must lead to the Files page
    // and not to the request to insert the diskette.
    openWindow(QLatin1Char('b'));
    find(QStringLiteral("keen"));
    auto* table = control<QTableView>("grdFound");
    table->setFocus();
    table->setCurrentIndex(table->model()->index(0, 0));
    // Key_Enter is the keypad's key; Key_Return is the main one, tried in the other tests. The
    // current cell is in the first column here, so opening works from there as well as from the
    // file name.
    QTest::keyClick(table, Qt::Key_Enter);
    QCOMPARE(m_calls.shown, QStringList{"b:|\\GAMES|KEEN.EXE"});
    QVERIFY(m_fixture.fakes->messages.shown.isEmpty());
}

void TestCatalogueWindow::filesPageShowsTheFile()
{
    // a: holds a diskette with a folder; the window starts on c:.
    FakeServices& fakes = *m_fixture.fakes;
    const QString root = fakes.path(QStringLiteral("a"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/GAMES/OLD")));
    for (const QString& name : {QStringLiteral("GAMES/ALPHA.EXE"), QStringLiteral("GAMES/OLD/KEEN.EXE"),
                                QStringLiteral("GAMES/OLD/ZORK.EXE")}) {
        // Opening for writing is enough to create an empty file; its content plays no part here.
        QFile made(root + QLatin1Char('/') + name);
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    // The drives are set before the window starts, so that it finds them when it opens.
    fakes.drives.setDrives({FakeDriveSource::makeDrive(QLatin1Char('a'), root),
                            FakeDriveSource::makeDrive(QLatin1Char('c'), fakes.path(QStringLiteral("c")))});
    m_fixture.start();
    // One call must change the drive, go two folders down and select the file. ZORK.EXE is second
    // in its folder, so a selection that merely falls on the first file would not pass.
    m_fixture.filesPage().showFile(QLatin1Char('a'), QStringLiteral("\\GAMES\\OLD"), QStringLiteral("ZORK.EXE"));
    QVERIFY(m_fixture.child<QComboBox>("drvDrive")->currentText().startsWith(QLatin1Char('a')));
    auto* files = m_fixture.child<FileListBox>("filList");
    // ALPHA.EXE lies one folder up and must not be listed, which shows that the folder was really
    // changed.
    QCOMPARE(files->names(), (QStringList{"KEEN.EXE", "ZORK.EXE"}));
    QCOMPARE(files->selectedName(), QStringLiteral("ZORK.EXE"));
    // On the drive already shown, only the folder and the file change.
    m_fixture.filesPage().showFile(QLatin1Char('a'), QStringLiteral("\\GAMES"), QStringLiteral("ALPHA.EXE"));
    QCOMPARE(files->selectedName(), QStringLiteral("ALPHA.EXE"));
    QVERIFY(fakes.messages.shown.isEmpty());
}

void TestCatalogueWindow::recordedDisketteInADriveIsShownThere()
{
    // A diskette entered in a: is recorded; the window finds its file and shows it on the Files page.
    FakeServices& fakes = *m_fixture.fakes;
    const QString root = fakes.path(QStringLiteral("a"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/TOOLS")));
    // AAA.COM comes before QUUXTOOL.EXE by name, so the check at the end cannot pass by a first
    // file being selected.
    for (const QString& name : {QStringLiteral("TOOLS/AAA.COM"), QStringLiteral("TOOLS/QUUXTOOL.EXE")}) {
        QFile made(root + QLatin1Char('/') + name);
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    fakes.drives.setDrives({FakeDriveSource::makeDrive(QLatin1Char('a'), root),
                            FakeDriveSource::makeDrive(QLatin1Char('c'), fakes.path(QStringLiteral("c")))});
    m_fixture.start();
    QSignalSpy recorded(&m_fixture.filesPage(), &FilesPage::disketteRecorded);
    pickEntry(m_fixture.child<QComboBox>("drvDrive"), QLatin1Char('a'));
    // The signal may have come during the pick, before wait() began; then the spy is no longer
    // empty and that counts as well.
    QVERIFY(recorded.wait(10000) || !recorded.isEmpty());
    // Back on c:, the diskette still in a:.
    pickEntry(m_fixture.child<QComboBox>("drvDrive"), QLatin1Char('c'));

    m_fixture.child<QAction>("selCatalogue")->trigger();
    auto* window = m_fixture.window->findChild<CatalogueWindow*>();
    QVERIFY(window);
    auto* box = namedChild<QLineEdit>(window, "txtFind");
    // "quux" occurs in none of the files that init() recorded, so the one row found must be from
    // the diskette entered in a:.
    QTest::keyClicks(box, QStringLiteral("quux"));
    auto* table = namedChild<QTableView>(window, "grdFound");
    QTRY_COMPARE(table->model()->rowCount(), 1);
    table->setFocus();
    table->setCurrentIndex(table->model()->index(0, 0));
    QTest::keyClick(table, Qt::Key_Return);
    // The Files page was left on c:, so the drive box on a: shows that opening the result changed
    // the drive. Here the program's own hooks do the work, not the ones from openWindow().
    QVERIFY(m_fixture.child<QComboBox>("drvDrive")->currentText().startsWith(QLatin1Char('a')));
    QTRY_COMPARE(m_fixture.child<FileListBox>("filList")->selectedName(), QStringLiteral("QUUXTOOL.EXE"));
    QVERIFY(fakes.messages.shown.isEmpty());
}

void TestCatalogueWindow::printLabelPrintsTheRecordsLines()
{
    openWindow();
    QTRY_COMPARE(control<QTreeView>("lstDiskettes")->model()->rowCount(), 3);
    auto* print = control<QPushButton>("cmdPrintLabel");
    // There is no label to print until a diskette is selected.
    QVERIFY(!print->isEnabled());
    selectDiskette(QStringLiteral("Games 1"));
    QTest::mouseClick(print, Qt::LeftButton);
    QCOMPARE(m_calls.printed.size(), 1);
    const std::optional<DisketteRecord> record = Catalogue(m_cataloguePath).diskette(m_games);
    QVERIFY(record);
    // The expected lines are built from the record as it is in the file and from the very input
    // the hook received, so the window must have used that same record and settings.
    QCOMPARE(m_calls.printed.first(), recordLabelLines(*record, m_calls.printedInputs.first(), QLocale()));
    QCOMPARE(m_calls.printed.first().first().text, QStringLiteral(" Games 1  ") + freeSpaceText(1213952, QLocale()));
    // Two lines come before the listing, and the listing of three files in two folders takes four.
    // Index 2 is thus its first line, which has the listing size 7 from the labelSettings hook.
    QCOMPARE(m_calls.printed.first().size(), 2 + 4);
    QCOMPARE(m_calls.printed.first().at(2).pointSize, 7);
    QCOMPARE(m_calls.printedInputs.first().fontFamily, QStringLiteral("DejaVu Sans"));
    // The hook left the title empty, so this text was filled in from the record.
    QCOMPARE(m_calls.printedInputs.first().title, QStringLiteral("Games 1"));
}

void TestCatalogueWindow::placementIsKept()
{
    openWindow();
    m_window->resize(700, 450);
    m_window->close();
    // Destroys the window, so the size can come back only from what closing it stored outside the
    // object. The second window is built on the same fake services.
    m_window.reset();
    openWindow();
    // openWindow() shows the window without placing it, so the test asks for the kept placement
    // itself.
    m_window->restorePlacement();
    QCOMPARE(m_window->size(), QSize(700, 450));
}

QTEST_MAIN(TestCatalogueWindow)
#include "TestCatalogueWindow.moc"
