// The window records each diskette entered in the catalogue: the Files page's hooks, Options > Keep
// Catalogue, a save and a printed label updating the record, and a catalogue file that is damaged or
// cannot be kept.
#include "catalogue/Catalogue.h"
#include "fakes/FileBytes.h"
#include "fakes/LookUp.h"
#include "fakes/WindowFixture.h"
#include "ui/files/DescriptionBox.h"
#include "ui/files/FilesPage.h"
#include "ui/widgets/FileListBox.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

// Each test starts from a drive a: that is a plain folder with two files and a description store,
// works the real window, and then reads the catalogue file back on its own. Recording finishes
// some time after a drive is picked, so the checks wait for the disketteRecorded signal or poll.
class TestCatalogueRecording : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void enteringADisketteRecordsIt();
    void keepCatalogueTurnsRecordingOff();
    void keepCatalogueSettingIsRead_data();
    void keepCatalogueSettingIsRead();
    void savedDescriptionUpdatesTheRecord();
    void printedTitleIsRecorded();
    void damagedCatalogueIsSaidInABox();
    void catalogueThatCannotBeKeptIsANote();

private:
    template <typename T> T* child(const char* name) { return m_ui.child<T>(name); }
    QString path(const QString& name) const { return m_ui.fakes->path(name); }
    QString cataloguePath() const { return path("data/catalogue.sqlite"); }
    /// Picks a: and waits until its diskette has been recorded; the record's id.
    qint64 enterA();
    // Opens the catalogue file anew at each call, so a polled check sees what has reached the
    // file, not what the window holds in memory. Empty when the id has no record.
    std::optional<DisketteRecord> record(qint64 id) const { return Catalogue(cataloguePath()).diskette(id); }
    QString descriptionOf(qint64 id, const QString& name) const;

    WindowFixture m_ui;
};

// Qt Test runs this before each test and each data row. m_ui.init() comes first because the
// folders and drives below are reached through m_ui.fakes.
void TestCatalogueRecording::init()
{
    m_ui.init();
    QDir(path(".")).mkpath("disk/GAMES");
    QVERIFY(writeBytes(path("disk/README.TXT"), "Read me."));
    QVERIFY(writeBytes(path("disk/GAMES/DOOM.EXE"), "boom"));
    // The entry writes the folder in lower case while the folder on disk is GAMES, so finding
    // "Shoot" for DOOM.EXE also shows that case does not matter. README.TXT has no entry and stays
    // without a description.
    QVERIFY(writeBytes(path("disk/Lablix.INI"), "[Lablix]\r\na:\\games\\DOOM.EXE=Shoot\r\n"));
    m_ui.fakes->drives.setDrives(
        {FakeDriveSource::makeDrive('a', path("disk")), FakeDriveSource::makeDrive('c', path("c"))});
}

void TestCatalogueRecording::cleanup()
{
    m_ui.cleanup();
}

qint64 TestCatalogueRecording::enterA()
{
    // The spy must exist before the drive is picked, or a signal sent during the pick would be
    // missed.
    QSignalSpy recorded(&m_ui.filesPage(), &FilesPage::disketteRecorded);
    pickEntry(child<QComboBox>("drvDrive"), 'a');
    // wait() reports only signals that arrive while it runs, so a signal already caught during the
    // pick makes it time out. The isEmpty() test accepts that case, and -1 then means that nothing
    // was recorded, which fails the callers' check for id > 0.
    if (!recorded.wait(10000) && recorded.isEmpty())
        return -1;
    return recorded.first().at(1).toLongLong();
}

// Looks the file up by name alone, so the first match wins whatever its folder. The texts in
// brackets let a failed comparison tell a missing record or file from an empty description.
QString TestCatalogueRecording::descriptionOf(qint64 id, const QString& name) const
{
    const std::optional<DisketteRecord> found = record(id);
    if (!found)
        return QStringLiteral("(no record)");
    for (const CataloguedFile& file : found->files)
        if (file.name == name)
            return file.description;
    return QStringLiteral("(no file)");
}

void TestCatalogueRecording::enteringADisketteRecordsIt()
{
    m_ui.start();
    QCOMPARE(m_ui.filesPage().recordedDisketteIn('a'), std::nullopt);
    const qint64 id = enterA();
    QVERIFY(id > 0);
    QCOMPARE(m_ui.filesPage().recordedDisketteIn('a'), std::optional<qint64>(id));
    QCOMPARE(descriptionOf(id, "DOOM.EXE"), QStringLiteral("Shoot"));
    QCOMPARE(descriptionOf(id, "README.TXT"), QString());
    // The store file is the program's own, not a file of the diskette.
    QCOMPARE(record(id)->files.size(), 2);
    QVERIFY(m_ui.fakes->messages.shown.isEmpty());

    // c: is no diskette: it is not recorded, and a: keeps its record.
    pickEntry(child<QComboBox>("drvDrive"), 'c');
    QCOMPARE(Catalogue(cataloguePath()).diskettes().size(), 1);
    QCOMPARE(m_ui.filesPage().recordedDisketteIn('c'), std::nullopt);
    QCOMPARE(m_ui.filesPage().recordedDisketteIn('a'), std::optional<qint64>(id));
}

void TestCatalogueRecording::keepCatalogueTurnsRecordingOff()
{
    m_ui.start();
    auto* keep = child<QAction>("selKeepCatalogue");
    QCOMPARE(keep->text(), QStringLiteral("Keep &Catalogue"));
    QVERIFY(keep->isCheckable());
    QVERIFY(keep->isChecked());
    keep->trigger();
    QVERIFY(!keep->isChecked());
    QSignalSpy recorded(&m_ui.filesPage(), &FilesPage::disketteRecorded);
    pickEntry(child<QComboBox>("drvDrive"), 'a');
    // No signal says that a recording did not happen, so the test gives one 300 ms to turn up
    // before it counts none.
    QTest::qWait(300);
    QCOMPARE(recorded.count(), 0);
    QVERIFY(Catalogue(cataloguePath()).diskettes().isEmpty());
    // Kept for the next start by File > Exit, like the other settings.
    child<QAction>("selExit")->trigger();
    QCOMPARE(m_ui.fakes->settings.value("Settings/KeepCatalogue").toString(), QStringLiteral("0"));

    // a: is still the drive picked, so enterA() expects a recording here although the drive does
    // not change.
    keep->trigger();
    QVERIFY(enterA() > 0);
    child<QAction>("selExit")->trigger();
    QCOMPARE(m_ui.fakes->settings.value("Settings/KeepCatalogue").toString(), QStringLiteral("1"));
}

// Only "0" turns recording off. A missing value or any other text, such as "no", leaves it on.
void TestCatalogueRecording::keepCatalogueSettingIsRead_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("kept");
    QTest::newRow("absent") << QVariant() << true;
    QTest::newRow("0") << QVariant("0") << false;
    QTest::newRow("1") << QVariant("1") << true;
    QTest::newRow("anything else") << QVariant("no") << true;
}

void TestCatalogueRecording::keepCatalogueSettingIsRead()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, kept);
    // An invalid QVariant stands for the absent setting, so nothing is written for that row.
    if (stored.isValid())
        m_ui.fakes->settings.setValue("Settings/KeepCatalogue", stored);
    // Started on a:, whose diskette is entered at start: recorded or not as the setting says.
    m_ui.fakes->services.startFolder = path("disk");
    m_ui.start();
    QCOMPARE(child<QAction>("selKeepCatalogue")->isChecked(), kept);
    QTRY_COMPARE_WITH_TIMEOUT(m_ui.filesPage().recordedDisketteIn('a').has_value(), kept, (kept ? 5000 : 300));
    QCOMPARE(Catalogue(cataloguePath()).diskettes().size(), kept ? 1 : 0);
}

void TestCatalogueRecording::savedDescriptionUpdatesTheRecord()
{
    m_ui.start();
    const qint64 id = enterA();
    QVERIFY(id > 0);
    auto* files = child<FileListBox>("filList");
    const int readme = int(files->names().indexOf("README.TXT"));
    QVERIFY(readme >= 0);
    files->setSelectedIndex(readme);
    auto* box = child<DescriptionBox>("txtDesc");
    box->setFocus();
    QTest::keyClicks(box, "Read me first");
    QTest::keyClick(box, Qt::Key_Return);
    // The record is updated some time after Return, so the file is polled. README.TXT had no
    // description before, so the typed text is the whole of it.
    QTRY_COMPARE(descriptionOf(id, "README.TXT"), QStringLiteral("Read me first"));
    // The same id as before: the save changes the record in place and does not make a second one
    // for the diskette.
    QCOMPARE(m_ui.filesPage().recordedDisketteIn('a'), std::optional<qint64>(id));
}

void TestCatalogueRecording::printedTitleIsRecorded()
{
    m_ui.start();
    const qint64 id = enterA();
    QVERIFY(id > 0);
    QTemporaryDir out;
    // Sends the print to a PDF in a temporary folder, which is deleted with `out` at the end of
    // the test.
    m_ui.fakes->printDialogs.outputFile = out.filePath("label.pdf");
    auto* title = child<QLineEdit>("txtTitle");
    title->setText("Games 1996");
    QTest::mouseClick(child<QPushButton>("cmdPrint"), Qt::LeftButton);
    QTRY_COMPARE(record(id)->labelTitle, QStringLiteral("Games 1996"));
    // A cancelled print is none.
    m_ui.fakes->printDialogs.cancel = true;
    title->setText("Not printed");
    QTest::mouseClick(child<QPushButton>("cmdPrint"), Qt::LeftButton);
    // The title must stay as it was, which no signal announces, so a late update gets 200 ms to
    // show itself.
    QTest::qWait(200);
    QCOMPARE(record(id)->labelTitle, QStringLiteral("Games 1996"));
}

void TestCatalogueRecording::damagedCatalogueIsSaidInABox()
{
    QDir(path(".")).mkpath("data");
    // 16 bytes repeated 500 times: 8000 bytes of text, so the file is there and not empty, but is
    // no catalogue.
    QVERIFY(writeBytes(cataloguePath(), QByteArray("Not a database.\n").repeated(500)));
    m_ui.start();
    // The diskette is still recorded, now in the new catalogue that replaces the damaged one.
    QVERIFY(enterA() > 0);
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QCOMPARE(m_ui.fakes->messages.shown.first().text, "The catalogue file was damaged. It was kept as " +
                                                          cataloguePath() + ".broken and a new catalogue was started.");
    QCOMPARE(m_ui.fakes->messages.shown.first().title, QStringLiteral("KVT Lablix"));
    QVERIFY(QFile::exists(cataloguePath() + ".broken"));
}

void TestCatalogueRecording::catalogueThatCannotBeKeptIsANote()
{
    // The catalogue's file is taken by a folder: no catalogue can be opened there.
    QDir(path(".")).mkpath("data/catalogue.sqlite/held");
    // mkpath made the inner folder too, so the one in the file's place is not empty and removing
    // it as an empty folder would fail.
    m_ui.start();
    QSignalSpy recorded(&m_ui.filesPage(), &FilesPage::disketteRecorded);
    pickEntry(child<QComboBox>("drvDrive"), 'a');
    auto* status = child<QStatusBar>("staStatus");
    QTRY_VERIFY(status->currentMessage().startsWith("The catalogue cannot be kept: "));
    QVERIFY(m_ui.fakes->messages.shown.isEmpty());
    // Said once a run, and the program goes on: the diskette's descriptions are still saved.
    status->clearMessage();
    // The status bar was just cleared, so entering a: a second time would show the note again if
    // it were given for each diskette.
    pickEntry(child<QComboBox>("drvDrive"), 'c');
    pickEntry(child<QComboBox>("drvDrive"), 'a');
    QTest::qWait(200);
    QCOMPARE(status->currentMessage(), QString());
    auto* files = child<FileListBox>("filList");
    files->setSelectedIndex(int(files->names().indexOf("README.TXT")));
    auto* box = child<DescriptionBox>("txtDesc");
    box->setFocus();
    QTest::keyClicks(box, "Still kept");
    QTest::keyClick(box, Qt::Key_Return);
    // The file lies in the root, so its key is "a:\" and the name. The description goes to the
    // diskette's own store and does not need the catalogue.
    QVERIFY(bytesOf(path("disk/Lablix.INI")).contains("a:\\README.TXT=Still kept"));
    QCOMPARE(recorded.count(), 0);
    QCOMPARE(m_ui.filesPage().recordedDisketteIn('a'), std::nullopt);
}

QTEST_MAIN(TestCatalogueRecording)
#include "TestCatalogueRecording.moc"
