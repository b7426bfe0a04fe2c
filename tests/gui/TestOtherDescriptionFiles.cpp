// The Files page with descriptions other tools keep: what the box and the status line show, Update, the
// import command, and the option that keeps descript.ion in step with each save.
#include "fakes/FileBytes.h"
#include "fakes/WindowFixture.h"
#include "ui/widgets/FileListBox.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

// Each test starts from the files and drives that init() lays down, changes the fakes where it
// needs to, and only then calls m_ui.start(), so that the window meets the folder and the settings
// in their prepared state.
class TestOtherDescriptionFiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void shown_data();
    void shown();
    void import();
    void importDeclined();
    void writeInStep();
    void writeInStepFailureIsSaid();

private:
    template <typename T> T* child(const char* name) { return m_ui.child<T>(name); }
    QString aPath(const QString& name) const { return m_ui.fakes->path("a/" + name); }
    // A failed QVERIFY returns from put() alone. The failure is recorded, but init() carries on
    // with the next file.
    void put(const QString& name, const QByteArray& bytes) { QVERIFY(writeBytes(aPath(name), bytes)); }
    void select(const QString& name);
    // Picks the questions out of everything the fake message boxes were asked to show, in the
    // order shown; plain messages are left out, so a count of questions is not disturbed by them.
    QStringList questions() const
    {
        QStringList asked;
        for (const FakeMessageBoxes::Shown& shown : m_ui.fakes->messages.shown) {
            if (shown.question)
                asked.append(shown.text);
        }
        return asked;
    }
    QString statusLine() { return child<QStatusBar>("staStatus")->currentMessage(); }

    WindowFixture m_ui;
};

void TestOtherDescriptionFiles::init()
{
    m_ui.init();
    QVERIFY(QDir(m_ui.fakes->dir.path()).mkpath("a"));
    for (const char* file : {"ONE.TXT", "TWO.TXT", "THREE.TXT"})
        put(file, "x");
    // The three sources overlap on purpose: ONE.TXT is described only in descript.ion, TWO.TXT
    // only in files.bbs, and THREE.TXT both in descript.ion and in Lablix.INI with different
    // texts, which shows whose text wins.
    put("descript.ion", "ONE.TXT One from descript.ion\r\nTHREE.TXT Three from descript.ion\r\n");
    put("files.bbs", "TWO.TXT Two from files.bbs\r\n");
    put("Lablix.INI", "[Lablix]\r\na:\\THREE.TXT=Three from the store\r\n");
    m_ui.fakes->drives.setDrives({FakeDriveSource::makeDrive('a', m_ui.fakes->path("a")),
                                  FakeDriveSource::makeDrive('c', m_ui.fakes->path("c"))});
    m_ui.fakes->services.startFolder = m_ui.fakes->path("a");
}

void TestOtherDescriptionFiles::cleanup()
{
    m_ui.cleanup();
}

void TestOtherDescriptionFiles::select(const QString& name)
{
    auto* files = child<FileListBox>("filList");
    const int row = int(files->names().indexOf(name));
    QVERIFY2(row >= 0, qPrintable(name));
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualRect(files->model()->index(row, 0)).center());
    QCOMPARE(files->selectedName(), name);
}

void TestOtherDescriptionFiles::shown_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");
    QTest::newRow("descript.ion") << "ONE.TXT"
                                  << "One from descript.ion"
                                  << "Description from descript.ion";
    QTest::newRow("files.bbs") << "TWO.TXT"
                               << "Two from files.bbs"
                               << "Description from files.bbs";
    // The status line names an origin only for a description from another tool's file. A text from
    // Lablix.INI leaves it empty.
    QTest::newRow("Lablix.INI first, and nothing said") << "THREE.TXT"
                                                        << "Three from the store"
                                                        << "";
    // descript.ion is itself listed as a file here, and no source describes it, so both the box
    // and the status line must be empty.
    QTest::newRow("no description") << "descript.ion"
                                    << ""
                                    << "";
}

void TestOtherDescriptionFiles::shown()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, status);
    m_ui.start();
    // From another file's origin to this one's: the status line follows.
    select("TWO.TXT");
    // Going through ONE.TXT makes the "files.bbs" row change from one foreign origin to another:
    // TWO.TXT, ONE.TXT, then TWO.TXT again, whose status must replace the one naming descript.ion.
    select("ONE.TXT");
    select(file);
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), text);
    QCOMPARE(statusLine(), status);
    auto* update = child<QPushButton>("cmdUpdate");
    QVERIFY(!update->isEnabled());
    // Grey until the user types; Enter without a change writes nothing.
    const QByteArray store = bytesOf(aPath("Lablix.INI"));
    QTest::keyClick(child<QLineEdit>("txtDesc"), Qt::Key_Return);
    QCOMPARE(bytesOf(aPath("Lablix.INI")), store);
    // The row without a description ends here, as the steps below extend an existing text.
    if (text.isEmpty())
        return;
    // End puts the cursor behind the text, so that the "!" is appended. This key press alone,
    // which alters no text, is already expected to enable Update.
    QTest::keyClick(child<QLineEdit>("txtDesc"), Qt::Key_End);
    QVERIFY(update->isEnabled());
    QTest::keyClicks(child<QLineEdit>("txtDesc"), "!");
    QTest::mouseClick(update, Qt::LeftButton);
    // For the first row this looks for a:\ONE.TXT=One from descript.ion! and its line end: the
    // whole text moves into the store, not just the typed character.
    QVERIFY(bytesOf(aPath("Lablix.INI")).contains("a:\\" + file.toLatin1() + '=' + text.toUtf8() + "!\r\n"));
    // The description now comes from the store, so the origin shown before the save must be gone.
    QCOMPARE(statusLine(), QString());
    // Saved into the store only: the other tools' files stay as they were.
    QCOMPARE(bytesOf(aPath("descript.ion")), "ONE.TXT One from descript.ion\r\nTHREE.TXT Three from descript.ion\r\n");
}

void TestOtherDescriptionFiles::import()
{
    m_ui.start();
    auto* importAction = child<QAction>("selImport");
    QVERIFY(importAction->isEnabled());
    importAction->trigger();
    // Two and not three: ONE.TXT and TWO.TXT count, while THREE.TXT is left out because the store
    // already describes it, although descript.ion has a text for it too.
    QCOMPARE(questions(),
             QStringList{"Import 2 descriptions from descript.ion, files.bbs and archives into Lablix.INI?"});
    // One save, the store's own description kept.
    QCOMPARE(bytesOf(aPath("Lablix.INI")), "[Lablix]\r\na:\\THREE.TXT=Three from the store\r\n"
                                           "a:\\ONE.TXT=One from descript.ion\r\na:\\TWO.TXT=Two from files.bbs\r\n");
    // After the import the store describes all three files, so nothing is left to bring in.
    QVERIFY(!importAction->isEnabled());
    select("TWO.TXT");
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), "Two from files.bbs");
    // TWO.TXT still stands in files.bbs as well, but its text is now read from the store, hence no
    // origin.
    QCOMPARE(statusLine(), QString());
}

void TestOtherDescriptionFiles::importDeclined()
{
    // Set before the command runs, because the fake answers the question at once with this value.
    m_ui.fakes->messages.answer = false;
    const QByteArray store = bytesOf(aPath("Lablix.INI"));
    m_ui.start();
    child<QAction>("selImport")->trigger();
    QCOMPARE(questions().size(), 1);
    QCOMPARE(bytesOf(aPath("Lablix.INI")), store);
    // Declining takes nothing away: the two descriptions can still be imported, so the command
    // stays available.
    QVERIFY(child<QAction>("selImport")->isEnabled());
    // A folder with nothing to import leaves the command grey.
    QVERIFY(QFile::remove(aPath("descript.ion")));
    QVERIFY(QFile::remove(aPath("files.bbs")));
    // The menu is not opened in the test, so its signal is emitted by hand to have the command's
    // state worked out again after the files were removed. The result may come later, hence the
    // wait.
    emit child<QMenu>("selEdit")->aboutToShow();
    QTRY_VERIFY(!child<QAction>("selImport")->isEnabled());
}

void TestOtherDescriptionFiles::writeInStep()
{
    m_ui.start();
    auto* option = child<QAction>("selWriteDescriptIon");
    QVERIFY(option->isCheckable());
    QVERIFY(!option->isChecked());
    // Triggering a checkable action toggles it, from off to on here, and the setting must be
    // stored right then, not first when the program ends.
    option->trigger();
    QCOMPARE(m_ui.fakes->settings.value("Settings/WriteDescriptIon").toString(), "1");
    select("ONE.TXT");
    auto* box = child<QLineEdit>("txtDesc");
    box->selectAll();
    QTest::keyClicks(box, "First");
    QTest::keyClick(box, Qt::Key_Return);
    // Only the line of ONE.TXT changes; the line of THREE.TXT keeps its own text even though the
    // store has a different one for that file.
    QCOMPARE(bytesOf(aPath("descript.ion")), "ONE.TXT First\r\nTHREE.TXT Three from descript.ion\r\n");
    QVERIFY(bytesOf(aPath("Lablix.INI")).contains("a:\\ONE.TXT=First\r\n"));
    // The option is kept for the next start.
    m_ui.build();
    QVERIFY(child<QAction>("selWriteDescriptIon")->isChecked());
}

void TestOtherDescriptionFiles::writeInStepFailureIsSaid()
{
    m_ui.fakes->settings.setValue("Settings/WriteDescriptIon", "1");
    QVERIFY(QFile::remove(aPath("descript.ion")));
    // A folder now takes the place of the file, so writing descript.ion must fail. Its upper-case
    // name also shows that the file is looked up without regard to case, as the message expected
    // below still speaks of descript.ion.
    QVERIFY(QDir(m_ui.fakes->path("a")).mkdir("DESCRIPT.ION"));
    m_ui.start();
    select("TWO.TXT");
    auto* box = child<QLineEdit>("txtDesc");
    // No End key is needed: the cursor is expected behind the text after the selection, so "?"
    // lands at its end.
    QTest::keyClicks(box, "?");
    QTest::keyClick(box, Qt::Key_Return);
    // The failed second write does not undo the first: the store keeps the new text, and Update
    // goes grey as after a full success, while the status line reports the part that failed.
    QVERIFY(bytesOf(aPath("Lablix.INI")).contains("a:\\TWO.TXT=Two from files.bbs?\r\n"));
    QCOMPARE(statusLine(),
             "Saved to Lablix.INI, but did not write descript.ion on a: (descript.ion is not a regular file)");
    QVERIFY(!child<QPushButton>("cmdUpdate")->isEnabled());
}

QTEST_MAIN(TestOtherDescriptionFiles)
#include "TestOtherDescriptionFiles.moc"
