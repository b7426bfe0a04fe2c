// What becomes of a description the user edits on the Files page: an edit is saved before the user moves
// away, Esc abandons it, an unchanged text is never written, and a part of the stored value the user never
// saw is kept. Each row: the stored value, what the user does, the store's bytes afterwards.
#include "fakes/FileBytes.h"
#include "fakes/ReadOnlyFolder.h"
#include "fakes/WindowFixture.h"
#include "ui/widgets/FileListBox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

#include <memory>

namespace {
// The diskette's store holding one value for games.doc; none at all for an empty value.
QByteArray storeWith(const QByteArray& value)
{
    return value.isEmpty() ? QByteArray() : "[Lablix]\r\na:\\games.doc=" + value + "\r\n";
}

const QByteArray longValue = QByteArray(250, 'L') + "ABCDEFGHIJ" + QByteArray(40, 'z'); // 300 characters
} // namespace

class TestDescriptionEditing : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void edits_data();
    void edits();
    void menusStayReachable_data();
    void menusStayReachable();
    void pasteAndSaveInAnEmptyFolderSayNothing();

private:
    template <typename T> T* child(const char* name) { return m_ui.child<T>(name); }
    QString aPath(const QString& below = {}) const { return m_ui.fakes->path(below.isEmpty() ? "a" : "a/" + below); }
    // Runs one step of a row: "type <text>", "key <name>", "select <file>", "folder <text>", "drive <letter>",
    // "update", "refresh", "print page", "exit", "close", "protect", "unprotect", "cut" (the whole box, by the
    // menu command).
    void run(const QString& step);

    WindowFixture m_ui;
    std::unique_ptr<ReadOnlyFolder> m_readOnly;
};

void TestDescriptionEditing::init()
{
    m_ui.init();
    QDir root(m_ui.fakes->dir.path());
    QVERIFY(root.mkpath("a/sub"));
    for (const char* file : {"a/games.doc", "a/README.TXT", "a/sub/NOTE.TXT", "c/LETTER.DOC"})
        QVERIFY(writeBytes(m_ui.fakes->path(file), "x"));
    m_ui.fakes->drives.setDrives(
        {FakeDriveSource::makeDrive('a', aPath()), FakeDriveSource::makeDrive('c', m_ui.fakes->path("c"))});
    m_ui.fakes->services.startFolder = aPath();
}

void TestDescriptionEditing::cleanup()
{
    m_readOnly.reset();
    m_ui.cleanup();
}

void TestDescriptionEditing::run(const QString& step)
{
    const QString verb = step.section(' ', 0, 0);
    const QString rest = step.section(' ', 1);
    auto* box = child<QLineEdit>("txtDesc");
    if (verb == "type") {
        box->setFocus();
        box->end(false);
        QTest::keyClicks(box, rest);
    } else if (verb == "key") {
        box->setFocus();
        // A modifier alone goes down with its own flag set, as the window system reports it.
        const QKeySequence sequence = rest == "Alt"    ? QKeySequence(Qt::AltModifier | Qt::Key_Alt)
                                      : rest == "Ctrl" ? QKeySequence(Qt::ControlModifier | Qt::Key_Control)
                                                       : QKeySequence(rest);
        QVERIFY2(sequence.count() == 1, qPrintable(rest));
        QTest::keyClick(box, sequence[0].key(), sequence[0].keyboardModifiers());
    } else if (verb == "select") {
        auto* files = child<FileListBox>("filList");
        const int row = int(files->names().indexOf(rest));
        QVERIFY2(row >= 0, qPrintable(rest));
        QTest::mouseClick(files->viewport(), Qt::LeftButton, {},
                          files->visualRect(files->model()->index(row, 0)).center());
        QCOMPARE(files->selectedName(), rest);
    } else if (verb == "folder") {
        auto* folders = child<QListWidget>("dirDirectory");
        const QList<QListWidgetItem*> found = folders->findItems(rest, Qt::MatchExactly);
        QVERIFY2(found.size() == 1, qPrintable(rest));
        folders->setFocus();
        folders->setCurrentItem(found.first());
        QTest::keyClick(folders, Qt::Key_Return);
    } else if (verb == "drive") {
        auto* drives = child<QComboBox>("drvDrive");
        const int index = drives->findText(rest, Qt::MatchStartsWith);
        QVERIFY(index >= 0);
        drives->setCurrentIndex(index);
        emit drives->activated(index);
    } else if (verb == "cut") {
        box->setFocus();
        box->selectAll();
        child<QAction>("selCut")->trigger();
    } else if (verb == "update") {
        QTest::mouseClick(child<QPushButton>("cmdUpdate"), Qt::LeftButton);
    } else if (verb == "refresh") {
        child<QAction>("selRefresh")->trigger();
    } else if (verb == "print") {
        child<QTabBar>("tabBar")->setCurrentIndex(1);
    } else if (verb == "exit") {
        child<QAction>("selExit")->trigger();
        QCOMPARE(m_ui.quits, 1);
    } else if (verb == "close") {
        QVERIFY(m_ui.window->close());
    } else if (verb == "protect") {
        m_readOnly = std::make_unique<ReadOnlyFolder>(aPath());
        QVERIFY(!m_readOnly->stillWritable());
    } else if (verb == "unprotect") {
        m_readOnly.reset();
    } else {
        QFAIL(qPrintable("unknown step " + step));
    }
}

void TestDescriptionEditing::edits_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("expected"); // the value of games.doc afterwards
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("status");
    const QString notSaved = QStringLiteral("Did not save the description to a: (the diskette is write-protected)");

    // Commit on leave: whatever moves the user away saves the edit first.
    QTest::newRow("type, select another file")
        << QByteArray("Games") << QStringList{"type  v2", "select README.TXT"} << QByteArray("Games v2") << false << ""
        << "";
    QTest::newRow("type, open a folder") << QByteArray("Games") << QStringList{"type  v2", "folder sub"}
                                         << QByteArray("Games v2") << false << ""
                                         << "";
    QTest::newRow("type, change drive") << QByteArray("Games") << QStringList{"type  v2", "drive c"}
                                        << QByteArray("Games v2") << false << ""
                                        << "";
    QTest::newRow("type, refresh") << QByteArray("Games") << QStringList{"type  v2", "refresh"}
                                   << QByteArray("Games v2") << false << "Games v2"
                                   << "";
    QTest::newRow("type, Print page") << QByteArray("Games") << QStringList{"type  v2", "print page"}
                                      << QByteArray("Games v2") << false << "Games v2"
                                      << "";
    QTest::newRow("type, File > Exit") << QByteArray("Games") << QStringList{"type  v2", "exit"}
                                       << QByteArray("Games v2") << false << "Games v2"
                                       << "";
    QTest::newRow("type, close box") << QByteArray("Games") << QStringList{"type  v2", "close"}
                                     << QByteArray("Games v2") << false << "Games v2"
                                     << "";
    QTest::newRow("type for a file without one, select another")
        << QByteArray() << QStringList{"type New", "select README.TXT"} << QByteArray("New") << false << ""
        << "";
    QTest::newRow("type, Enter, select another: written once")
        << QByteArray("Games") << QStringList{"type  v2", "key Return", "select README.TXT"} << QByteArray("Games v2")
        << false << ""
        << "";

    // A cut alone offers nothing for saving: a move then writes nothing; a key after it lights Update, and
    // the move saves.
    QTest::newRow("cut, select another file: nothing written")
        << QByteArray("Games") << QStringList{"cut", "select README.TXT"} << QByteArray("Games") << false << ""
        << "";
    QTest::newRow("cut, open a folder: nothing written")
        << QByteArray("Games") << QStringList{"cut", "folder sub"} << QByteArray("Games") << false << ""
        << "";
    QTest::newRow("cut, change drive: nothing written")
        << QByteArray("Games") << QStringList{"cut", "drive c"} << QByteArray("Games") << false << ""
        << "";
    QTest::newRow("cut, Print page: nothing written")
        << QByteArray("Games") << QStringList{"cut", "print page"} << QByteArray("Games") << false << ""
        << "";
    QTest::newRow("cut, File > Exit: nothing written")
        << QByteArray("Games") << QStringList{"cut", "exit"} << QByteArray("Games") << false << ""
        << "";
    QTest::newRow("cut, then a key, then another file: saved")
        << QByteArray("Games") << QStringList{"cut", "type X", "select README.TXT"} << QByteArray("X") << false << ""
        << "";
    // A failed save's note goes once the user has gone on to another folder.
    QTest::newRow("a later folder change clears the note")
        << QByteArray("Games") << QStringList{"type  v2", "protect", "select README.TXT", "unprotect", "folder sub"}
        << QByteArray("Games") << true << ""
        << "";

    // Esc abandons the edit.
    QTest::newRow("type, Esc") << QByteArray("Games") << QStringList{"type  v2", "key Escape"} << QByteArray("Games")
                               << false << "Games"
                               << "";
    QTest::newRow("type, Esc, select another")
        << QByteArray("Games") << QStringList{"type  v2", "key Escape", "select README.TXT"} << QByteArray("Games")
        << false << ""
        << "";
    // Esc darkens Update, Ctrl+D saves nothing and darkens it again: letting go of Ctrl is no key down.
    QTest::newRow("type, Esc, Ctrl+D") << QByteArray("Games") << QStringList{"type  v2", "key Escape", "key Ctrl+D"}
                                       << QByteArray("Games") << false << "Games"
                                       << "";
    QTest::newRow("type for a file without one, Esc")
        << QByteArray() << QStringList{"type New", "key Escape", "folder sub"} << QByteArray() << false << ""
        << "";

    // A modifier pressed alone is a key down like any other; the menu bar does not take a lone Alt.
    QTest::newRow("lone Alt lights Update")
        << QByteArray("Games") << QStringList{"key Alt"} << QByteArray("Games") << true << "Games"
        << "";
    QTest::newRow("lone Ctrl lights Update")
        << QByteArray("Games") << QStringList{"key Ctrl"} << QByteArray("Games") << true << "Games"
        << "";
    QTest::newRow("lone Alt, then type and Enter")
        << QByteArray("Games") << QStringList{"key Alt", "type  v2", "key Return"} << QByteArray("Games v2") << false
        << "Games v2"
        << "";

    // Unchanged is never written: the shown text is the stored one cut.
    QTest::newRow("Enter on an unchanged ~ value") << QByteArray("Backup~old") << QStringList{"key End", "key Return"}
                                                   << QByteArray("Backup~old") << false << "Backup"
                                                   << "";
    QTest::newRow("Update on an unchanged ~ value")
        << QByteArray("Backup~old") << QStringList{"key End", "update"} << QByteArray("Backup~old") << false << "Backup"
        << "";
    QTest::newRow("select another with an unchanged ~ value")
        << QByteArray("Backup~old") << QStringList{"key End", "select README.TXT"} << QByteArray("Backup~old") << true
        << ""
        << "";
    QTest::newRow("Enter on an unchanged 300-character value")
        << longValue << QStringList{"key End", "key Return"} << longValue << false << QString(longValue.left(254))
        << "";
    QTest::newRow("Enter on an empty box for a file without one")
        << QByteArray() << QStringList{"key End", "key Return"} << QByteArray() << false << ""
        << "";

    // The part after the first '~' was never shown: an edit keeps it, unless the user types a '~'.
    QTest::newRow("edit a ~ value") << QByteArray("Backup~old") << QStringList{"type 2", "key Return"}
                                    << QByteArray("Backup2~old") << false << "Backup2"
                                    << "";
    QTest::newRow("edit a ~ value, then leave")
        << QByteArray("Backup~old") << QStringList{"type 2", "folder sub"} << QByteArray("Backup2~old") << false << ""
        << "";
    QTest::newRow("edit a ~ value with a ~ typed") << QByteArray("Backup~old") << QStringList{"type ~new", "key Return"}
                                                   << QByteArray("Backup~new") << false << "Backup~new"
                                                   << "";
    QTest::newRow("edit a value starting with ~") << QByteArray("~hidden") << QStringList{"type Shown", "key Return"}
                                                  << QByteArray("Shown~hidden") << false << "Shown"
                                                  << "";
    // Cut at 254 characters: the user cannot see the rest, so the edited text replaces the value.
    QTest::newRow("edit a 300-character value")
        << longValue << QStringList{"type !", "key Return"} << longValue.left(254) + "!" << false
        << QString(longValue.left(254) + "!") << "";

    // A commit that fails is reported as a save is; the move goes on.
    QTest::newRow("failed commit on a write-protected diskette")
        << QByteArray("Games") << QStringList{"type  v2", "protect", "select README.TXT"} << QByteArray("Games") << true
        << "" << notSaved;
    QTest::newRow("a later save clears the note")
        << QByteArray("Games") << QStringList{"type  v2",         "protect", "select README.TXT", "unprotect",
                                              "select games.doc", "type !",  "key Return"}
        << QByteArray("Games!") << false << "Games!"
        << "";
    QTest::newRow("a later unchanged Enter leaves the note")
        << QByteArray("Games")
        << QStringList{"type  v2", "protect", "select README.TXT", "unprotect", "select games.doc", "key Return"}
        << QByteArray("Games") << false << "Games" << notSaved;
}

void TestDescriptionEditing::edits()
{
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, expected);
    QFETCH(bool, update);
    QFETCH(QString, box);
    QFETCH(QString, status);
    if (steps.contains("protect")) {
        QVERIFY(QDir().mkpath(m_ui.fakes->path("probe")));
        if (ReadOnlyFolder(m_ui.fakes->path("probe")).stillWritable())
            QSKIP("a folder cannot be made read-only for this user here");
    }
    if (!stored.isEmpty())
        QVERIFY(writeBytes(aPath("Lablix.INI"), storeWith(stored)));
    m_ui.start();
    QCOMPARE(child<FileListBox>("filList")->selectedName(), QStringLiteral("games.doc"));
    QCOMPARE(child<QPushButton>("cmdUpdate")->isEnabled(), false);
    for (const QString& step : std::as_const(steps)) {
        run(step);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(bytesOf(aPath("Lablix.INI")), storeWith(expected));
    QCOMPARE(child<QPushButton>("cmdUpdate")->isEnabled(), update);
    QCOMPARE(child<QAction>("selUpdate")->isEnabled(), update);
    QCOMPARE(child<QLineEdit>("txtDesc")->text(), box);
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), status);
}

void TestDescriptionEditing::menusStayReachable_data()
{
    QTest::addColumn<QStringList>("keys"); // pressed in the description box, in turn
    QTest::addColumn<QString>("menu");
    QTest::newRow("Alt+F") << QStringList{"Alt+F"} << "mnuFile";
    QTest::newRow("Alt+O after a lone Alt") << QStringList{"Alt", "Alt+O"} << "mnuOptions";
    QTest::newRow("F10 after a lone Alt") << QStringList{"Alt", "F10"} << "mnuFile";
}

// A lone Alt stays in the box, and the menus still open from it by their keys.
void TestDescriptionEditing::menusStayReachable()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, menu);
    m_ui.start();
    auto* box = child<QLineEdit>("txtDesc");
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    for (const QString& key : std::as_const(keys)) {
        QVERIFY2(QApplication::focusWidget() == box, qPrintable(key));
        if (key == "Alt")
            QTest::keyClick(box, Qt::Key_Alt, Qt::AltModifier);
        else
            QTest::keySequence(box, QKeySequence(key));
    }
    auto* opened = child<QMenu>(qPrintable(menu));
    QTRY_VERIFY(opened->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), opened);
    QTest::keyClick(opened, Qt::Key_Escape);
    QTRY_VERIFY(!opened->isVisible());
}

void TestDescriptionEditing::pasteAndSaveInAnEmptyFolderSayNothing()
{
    QVERIFY(QDir(aPath()).mkpath(QStringLiteral("empty")));
    m_ui.start();
    run(QStringLiteral("folder empty"));
    QCOMPARE(child<FileListBox>("filList")->count(), 0);
    // With no file there is nothing to describe: a paste offers nothing, and Ctrl+D has nothing to save.
    m_ui.fakes->clipboard.content = QStringLiteral("pasted");
    child<QLineEdit>("txtDesc")->setFocus();
    child<QAction>("selPaste")->trigger();
    QCOMPARE(child<QPushButton>("cmdUpdate")->isEnabled(), false);
    child<QAction>("selUpdate")->trigger();
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), QString());
    QCOMPARE(child<QPushButton>("cmdUpdate")->isEnabled(), false);
    QVERIFY(!QFile::exists(aPath("Lablix.INI")));
    QVERIFY(!QFile::exists(aPath("empty/Lablix.INI")));
}

QTEST_MAIN(TestDescriptionEditing)
#include "TestDescriptionEditing.moc"
