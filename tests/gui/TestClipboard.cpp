/*
 * Checks Cut, Copy and Paste on the description box of the Files page and the title box of the
 * Print page, and how texts of several lines are made to fit one line. Most tests work in pairs: a
 * data function fills a table, and the test of the same name sets text, selection, clipboard and
 * Update state from one row, calls run(), then compares what is left. They share m_ui, whose fake
 * clipboard stands in for the desktop's, and the two box pointers. The window is started anew
 * before each row, so no row depends on another. The order within a test matters: focus first,
 * then text and selection, since gaining the focus can change the selection.
 */
#include "fakes/WindowFixture.h"
#include "ui/files/FilesPage.h"
#include "ui/widgets/FileListBox.h"
#include "ui/widgets/OneLine.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <memory>
#include <optional>

// What the clipboard holds: nothing, or a text (which may be empty).
using ClipText = std::optional<QString>;

namespace QTest {
// Lets a failed QCOMPARE print the clipboard, keeping "no text" apart from an empty text, which
// prints as text "". QTest frees the result with delete[], so both branches must return a fresh
// heap string; a plain literal in place of qstrdup() would break that.
template <> char* toString(const ClipText& clip)
{
    return clip ? QTest::toString(QStringLiteral("text \"%1\"").arg(*clip)) : qstrdup("no text");
}
} // namespace QTest

class TestClipboard : public QObject {
    Q_OBJECT
private slots:
    // QTest calls init() and cleanup() around every data row, not just once per test function.
    void init();
    void cleanup();
    void oneLineTable_data();
    void oneLineTable();
    void commands_data();
    void commands();
    void fromEachFilesControl_data();
    void fromEachFilesControl();
    void printPageTitle_data();
    void printPageTitle();
    void printPageOtherFocus_data();
    void printPageOtherFocus();
    void otherWaysIn_data();
    void otherWaysIn();

private:
    template <typename T> T* child(const char* name) { return m_ui.child<T>(name); }
    void showPage(int index);
    // Runs Cut, Copy or Paste, by the Edit menu's command or by its key sent to the focused control.
    void run(const QString& command, bool byKey);
    bool updateEnabled();
    void focus(QWidget* widget);

    WindowFixture m_ui;
    // Both pointers are looked up again in each init(), after the window has started; they are
    // null until the first one has run.
    QLineEdit* m_desc = nullptr;
    QLineEdit* m_title = nullptr;
};

// The order is fixed: fakes first, then the file on disk, then the window, and only then the
// lookups of its controls.
void TestClipboard::init()
{
    m_ui.init();
    // A file in the folder shown at start, so that any key in the description box would enable Update.
    QFile file(m_ui.fakes->path("c/readme.txt"));
    // Opening for writing is enough to create the file. It stays empty, as only its presence in
    // the list counts.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    m_ui.start(m_ui.fakes->path("program/LABLIX.HLP"));
    // Proves the premise of the rows that expect Update to stay off: with an empty list they could
    // pass for the wrong reason.
    QCOMPARE(child<FileListBox>("filList")->count(), 1);
    m_desc = child<QLineEdit>("txtDesc");
    m_title = child<QLineEdit>("txtTitle");
}

void TestClipboard::cleanup()
{
    m_ui.cleanup();
}

// Handles the pending events before returning, so that the page change has settled when the caller
// goes on to focus a control there. A control on a hidden page cannot take the focus.
void TestClipboard::showPage(int index)
{
    child<QTabBar>("tabBar")->setCurrentIndex(index);
    QCoreApplication::processEvents();
}

// By key, the focused control gets the stroke, so focus() must have been called before. By menu,
// the action is triggered directly and no menu opens, so the focus is not disturbed by the call
// itself.
void TestClipboard::run(const QString& command, bool byKey)
{
    static const QHash<QString, std::pair<const char*, Qt::Key>> commands{
        {"cut", {"selCut", Qt::Key_X}}, {"copy", {"selCopy", Qt::Key_C}}, {"paste", {"selPaste", Qt::Key_V}}};
    // A misspelt command in a table fails here. QVERIFY2 returns only from run(), so the calling
    // test still goes on to its comparisons, but the row is already marked as failed.
    QVERIFY2(commands.contains(command), qPrintable(command));
    // value() returns a temporary pair; binding it to a const reference keeps it alive to the end
    // of the function.
    const auto& [action, key] = commands.value(command);
    if (byKey) {
        // The letter with Ctrl held, as the window system delivers it: first offered to the shortcuts,
        // then, if none took it, to the focused control. The Ctrl key's own press is left out, so that
        // only what the letter does is seen.
        QWidget* target = QApplication::focusWidget();
        // Press, then release. The empty text means that the event carries no character to be
        // typed, and the last argument says that it is no auto-repeat.
        QTest::simulateEvent(target, true, key, Qt::ControlModifier, QString(), false);
        QTest::simulateEvent(target, false, key, Qt::ControlModifier, QString(), false);
    } else {
        child<QAction>(action)->trigger();
    }
}

// Reads the button and the menu command together, so each test that asks for the Update state also
// checks that the two agree. A mismatch ends the program, because QVERIFY returns without a value
// and cannot be used in a function returning bool.
bool TestClipboard::updateEnabled()
{
    const bool button = child<QPushButton>("cmdUpdate")->isEnabled();
    if (button != child<QAction>("selUpdate")->isEnabled())
        qFatal("cmdUpdate and selUpdate disagree");
    return button;
}

void TestClipboard::focus(QWidget* widget)
{
    // The reason matters: a line edit selects its text by itself when focus comes by Tab or by a
    // shortcut, but not for OtherFocusReason.
    widget->setFocus(Qt::OtherFocusReason);
    // Focus may arrive only after some events, so this keeps the event loop running until it does,
    // or fails after a time limit.
    QTRY_VERIFY(widget->hasFocus());
    // The title box selects its whole text once it has the focus; let that happen first.
    QCoreApplication::processEvents();
}

// The rules for oneLine(): each line break becomes one space, other control characters vanish
// without a space, and the rest is kept. Nothing is trimmed or merged, so two breaks leave two
// spaces.
void TestClipboard::oneLineTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("plain") << "Backup of letters"
                           << "Backup of letters";
    QTest::newRow("CR LF") << "one\r\ntwo"
                           << "one two";
    QTest::newRow("CR") << "one\rtwo"
                        << "one two";
    QTest::newRow("LF") << "one\ntwo"
                        << "one two";
    // Only CR followed by LF counts as one break. In the reverse order they are two, hence two
    // spaces.
    QTest::newRow("LF CR is two breaks") << "one\n\rtwo"
                                         << "one  two";
    QTest::newRow("blank line between") << "one\r\n\r\ntwo"
                                        << "one  two";
    QTest::newRow("break at both ends") << "\r\none\n"
                                        << " one ";
    // The length 3 is needed: without it fromUtf16() stops at the NUL and the row would test just
    // "a".
    QTest::newRow("NUL") << QString::fromUtf16(u"a\u0000b", 3) << "ab";
    QTest::newRow("TAB") << "a\tb"
                         << "ab";
    QTest::newRow("other C0 and DEL") << QString::fromUtf16(u"a\u0001\u001b\u007fb") << "ab";
    // U+0085 means "next line" in Unicode, yet here it is dropped like other control characters
    // and not turned into a space.
    QTest::newRow("C1 control") << QString::fromUtf16(u"a\u0085b") << "ab";
    QTest::newRow("non-ASCII kept") << QString::fromUtf16(u"Gr\u00fc\u00dfe \u20ac")
                                    << QString::fromUtf16(u"Gr\u00fc\u00dfe \u20ac");
    // The tilde, 0x7E, is the last character before DEL, 0x7F, so this row guards the edge of the
    // range that is dropped.
    QTest::newRow("tilde kept") << "a~b"
                                << "a~b";
}

void TestClipboard::oneLineTable()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(oneLine(text), line);
}

// Every case is listed twice, once by menu and once by key, with the same expected result. Cut and
// Copy leave Update as it was; Paste turns it on, even when the text does not change.
void TestClipboard::commands_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<ClipText>("clipBefore");
    QTest::addColumn<bool>("updateBefore");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<int>("cursorAfter");
    QTest::addColumn<ClipText>("clipAfter");
    QTest::addColumn<bool>("updateAfter");

    // An empty optional, meaning no text on the clipboard. This is not the same as ClipText(""),
    // an empty text.
    const ClipText none;
    const QString nul = QString::fromUtf16(u"x\u0000y", 3);
    for (const bool byKey : {false, true}) {
        const char* way = byKey ? "key" : "menu";
        // Adds the row, named for instance "key: cut the whole text", and fills its first column.
        // The caller streams the other ten columns into the returned reference.
        auto row = [way, byKey](const char* name) -> QTestData& { return QTest::addRow("%s: %s", way, name) << byKey; };
        // Copying nothing is not ignored: "old" is replaced by an empty text.
        row("copy with no selection empties the clipboard")
            << "hello world" << 3 << 0 << ClipText("old") << false << "copy"
            << "hello world" << 3 << ClipText("") << false;
        row("copy with no selection, clipboard without text") << "hello" << 0 << 0 << none << false << "copy"
                                                              << "hello" << 0 << ClipText("") << false;
        // The cursor ends at 11 because setSelection(6, 5) leaves it at the end of the selection,
        // 6 + 5, and copying does not move it.
        row("copy a selection") << "hello world" << 6 << 5 << none << false << "copy"
                                << "hello world" << 11 << ClipText("world") << false;
        row("copy keeps Update on") << "hello world" << 0 << 5 << none << true << "copy"
                                    << "hello world" << 5 << ClipText("hello") << true;
        row("cut leaves Update off") << "hello world" << 0 << 6 << ClipText("old") << false << "cut"
                                     << "world" << 0 << ClipText("hello ") << false;
        row("cut leaves Update on") << "hello world" << 5 << 6 << none << true << "cut"
                                    << "hello" << 5 << ClipText(" world") << true;
        row("cut with no selection deletes nothing") << "hello" << 2 << 0 << ClipText("old") << false << "cut"
                                                     << "hello" << 2 << ClipText("") << false;
        row("cut the whole text") << "hello" << 0 << 5 << none << false << "cut"
                                  << "" << 0 << ClipText("hello") << false;
        // With no text to paste, the selection is still deleted: " world" goes, "hello" stays, and
        // the clipboard still has no text afterwards.
        row("paste of no text deletes the selection") << "hello world" << 5 << 6 << none << false << "paste"
                                                      << "hello" << 5 << none << true;
        row("paste of no text, no selection, still enables Update") << "hello" << 2 << 0 << none << false << "paste"
                                                                    << "hello" << 2 << none << true;
        row("paste of an empty text deletes the selection")
            << "hello world" << 0 << 6 << ClipText("") << false << "paste"
            << "world" << 0 << ClipText("") << true;
        row("paste at the cursor") << "ab" << 1 << 0 << ClipText("xy") << false << "paste"
                                   << "axyb" << 3 << ClipText("xy") << true;
        row("paste replacing a selection") << "hello world" << 6 << 5 << ClipText("there") << false << "paste"
                                           << "hello there" << 11 << ClipText("there") << true;
        row("paste into an empty box") << "" << 0 << 0 << ClipText("Letters 1999") << false << "paste"
                                       << "Letters 1999" << 12 << ClipText("Letters 1999") << true;
        // The four characters x, CR, LF, y go in as the three of "x y", so the cursor moves from 1
        // to 4. The clipboard keeps its text unmended.
        row("paste of CR LF") << "ab" << 1 << 0 << ClipText("x\r\ny") << false << "paste"
                              << "ax yb" << 4 << ClipText("x\r\ny") << true;
        row("paste of CR") << "ab" << 1 << 0 << ClipText("x\ry") << false << "paste"
                           << "ax yb" << 4 << ClipText("x\ry") << true;
        row("paste of LF") << "ab" << 1 << 0 << ClipText("x\ny") << false << "paste"
                           << "ax yb" << 4 << ClipText("x\ny") << true;
        row("paste of NUL") << "ab" << 1 << 0 << ClipText(nul) << false << "paste"
                            << "axyb" << 3 << ClipText(nul) << true;
        row("paste of TAB") << "ab" << 1 << 0 << ClipText("x\ty") << false << "paste"
                            << "axyb" << 3 << ClipText("x\ty") << true;
        // The mended text is "one two three " with 14 characters, which is where the cursor ends.
        // Its last space comes from the final LF and meets the space before "text", hence two
        // spaces in the result.
        row("paste of several lines over a selection")
            << "old text" << 0 << 3 << ClipText("one\r\ntwo\rthree\n") << false << "paste"
            << "one two three  text" << 14 << ClipText("one\r\ntwo\rthree\n") << true;
    }
}

void TestClipboard::commands()
{
    QFETCH(bool, byKey);
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(ClipText, clipBefore);
    QFETCH(bool, updateBefore);
    QFETCH(QString, command);
    QFETCH(QString, textAfter);
    QFETCH(int, cursorAfter);
    QFETCH(ClipText, clipAfter);
    QFETCH(bool, updateAfter);

    focus(m_desc);
    m_desc->setText(text);
    // A length of 0 in the table means no selection; selStart is then the cursor position.
    if (selLength > 0)
        m_desc->setSelection(selStart, selLength);
    else
        m_desc->setCursorPosition(selStart);
    m_ui.fakes->clipboard.content = clipBefore;
    // Set after the focus and the text, so that neither step can alter the state the row starts
    // from.
    m_ui.filesPage().setUpdateEnabled(updateBefore);

    run(command, byKey);

    QCOMPARE(m_desc->text(), textAfter);
    QCOMPARE(m_desc->cursorPosition(), cursorAfter);
    QCOMPARE(m_ui.fakes->clipboard.content, clipAfter);
    QCOMPARE(updateEnabled(), updateAfter);
    QCOMPARE(QApplication::focusWidget(), m_desc);
}

// The menu commands act on the description box whichever of these Files page controls was focused
// before, and leave the focus in that box. With "world" selected, pasting "a\nb" gives "hello a
// b".
void TestClipboard::fromEachFilesControl_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<ClipText>("clipAfter");
    QTest::addColumn<bool>("updateAfter");
    for (const char* from : {"filList", "drvDrive", "dirDirectory", "txtDesc", "cmdUpdate"}) {
        QTest::addRow("%s cut", from) << from << "cut"
                                      << "hello " << ClipText("world") << false;
        QTest::addRow("%s copy", from) << from << "copy"
                                       << "hello world" << ClipText("world") << false;
        QTest::addRow("%s paste", from) << from << "paste"
                                        << "hello a b" << ClipText("a\nb") << true;
    }
}

void TestClipboard::fromEachFilesControl()
{
    QFETCH(QString, from);
    QFETCH(QString, command);
    QFETCH(QString, textAfter);
    QFETCH(ClipText, clipAfter);
    QFETCH(bool, updateAfter);

    // Looked up as a plain QWidget because the names belong to controls of different classes. A
    // wrong name gives null, which the next line catches.
    auto* start = m_ui.window->findChild<QWidget*>(from);
    QVERIFY(start);
    // A disabled control cannot take the focus, and focus() would then wait in vain.
    start->setEnabled(true);
    focus(start);
    m_ui.filesPage().setUpdateEnabled(false);
    m_desc->setText("hello world");
    m_desc->setSelection(6, 5);
    m_ui.fakes->clipboard.content = QStringLiteral("a\nb");

    run(command, false);

    QCOMPARE(QApplication::focusWidget(), m_desc);
    QCOMPARE(m_desc->text(), textAfter);
    QCOMPARE(m_ui.fakes->clipboard.content, clipAfter);
    QCOMPARE(updateEnabled(), updateAfter);
}

// The title box follows the same rules for Cut, Copy and Paste, and also holds at most 50
// characters: a paste is cut to the room left, while the clipboard keeps its whole text.
void TestClipboard::printPageTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<ClipText>("clipBefore");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("titleAfter");
    QTest::addColumn<ClipText>("clipAfter");

    // Leaves room for exactly five more characters.
    const QString fortyFive(45, QLatin1Char('t'));
    QTest::newRow("copy a selection") << "Disk 7" << 0 << 4 << ClipText("old") << "copy"
                                      << "Disk 7" << ClipText("Disk");
    QTest::newRow("copy with no selection") << "Disk 7" << 2 << 0 << ClipText("old") << "copy"
                                            << "Disk 7" << ClipText("");
    QTest::newRow("cut") << "Disk 7" << 4 << 2 << ClipText("old") << "cut"
                         << "Disk" << ClipText(" 7");
    QTest::newRow("paste over a selection") << "Disk 7" << 5 << 1 << ClipText("8") << "paste"
                                            << "Disk 8" << ClipText("8");
    QTest::newRow("paste made one line") << "Disk" << 4 << 0 << ClipText(" 7\r\nGames\t") << "paste"
                                         << "Disk 7 Games" << ClipText(" 7\r\nGames\t");
    QTest::newRow("paste of no text") << "Disk 7" << 4 << 2 << ClipText() << "paste"
                                      << "Disk" << ClipText();
    QTest::newRow("paste cut at 50") << fortyFive << 45 << 0 << ClipText("0123456789") << "paste" << fortyFive + "01234"
                                     << ClipText("0123456789");
    // The text is mended first and cut second. The ten characters become "0 1 2 3", and the first
    // five of those are "0 1 2". Cutting first would keep 0, CR, LF, 1, CR and give "0 1 ".
    QTest::newRow("paste at 50 counts the mended text")
        << fortyFive << 45 << 0 << ClipText("0\r\n1\r\n2\r\n3") << "paste" << fortyFive + "0 1 2"
        << ClipText("0\r\n1\r\n2\r\n3");
    // The selection makes room before the cut: 50 - 10 leaves 40, so 10 of the 20 pasted
    // characters fit.
    QTest::newRow("paste over a selection at 50")
        << QString(50, QLatin1Char('t')) << 0 << 10 << ClipText(QString(20, QLatin1Char('n'))) << "paste"
        << QString(10, QLatin1Char('n')) + QString(40, QLatin1Char('t')) << ClipText(QString(20, QLatin1Char('n')));
}

void TestClipboard::printPageTitle()
{
    QFETCH(QString, title);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(ClipText, clipBefore);
    QFETCH(QString, command);
    QFETCH(QString, titleAfter);
    QFETCH(ClipText, clipAfter);

    m_desc->setText("description");
    // The hidden description box is filled and wholly selected, so a command that reached it by
    // mistake would show in its text or on the clipboard.
    m_desc->selectAll();
    m_ui.filesPage().setUpdateEnabled(false);
    showPage(1);
    focus(m_title);
    // Must follow focus(): the title box selects all its text on getting the focus, which would
    // overwrite the selection made below.
    m_title->setText(title);
    if (selLength > 0)
        m_title->setSelection(selStart, selLength);
    else
        m_title->setCursorPosition(selStart);
    m_ui.fakes->clipboard.content = clipBefore;

    run(command, false);

    QCOMPARE(m_title->text(), titleAfter);
    QCOMPARE(m_ui.fakes->clipboard.content, clipAfter);
    QCOMPARE(QApplication::focusWidget(), m_title);
    QCOMPARE(m_desc->text(), QStringLiteral("description"));
    // Unlike a paste into the description box, one into the title box leaves Update off.
    QVERIFY(!updateEnabled());
}

// With the focus on a Print page control other than the title box, the commands must do nothing.
// Both Update states are tried, to show that it is neither turned on nor turned off.
void TestClipboard::printPageOtherFocus_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("updateBefore");
    for (const char* from : {"List1", "cmbSize", "chkNoDesc", "cmdPrint"})
        for (const char* command : {"cut", "copy", "paste"})
            for (const bool update : {false, true})
                QTest::addRow("%s %s, Update %s", from, command, update ? "on" : "off") << from << command << update;
}

void TestClipboard::printPageOtherFocus()
{
    QFETCH(QString, from);
    QFETCH(QString, command);
    QFETCH(bool, updateBefore);

    m_desc->setText("hello world");
    m_desc->setSelection(0, 5);
    showPage(1);
    // Set once the page is shown: leaving the Files page saved the box's text, which turned Update off.
    m_ui.filesPage().setUpdateEnabled(updateBefore);
    m_title->setText("Disk 7");
    // Both boxes now hold a selection, and the clipboard gets a text found in neither, so a cut,
    // copy or paste that reached either box would be noticed.
    m_title->selectAll();
    auto* start = m_ui.window->findChild<QWidget*>(from);
    QVERIFY(start);
    start->setEnabled(true);
    focus(start);
    m_ui.fakes->clipboard.content = QStringLiteral("pasted");

    run(command, false);

    QCOMPARE(QApplication::focusWidget(), start);
    QCOMPARE(m_desc->text(), QStringLiteral("hello world"));
    QCOMPARE(m_title->text(), QStringLiteral("Disk 7"));
    QCOMPARE(m_ui.fakes->clipboard.content, ClipText("pasted"));
    QCOMPARE(updateEnabled(), updateBefore);
}

// Text can enter the box without the Paste command; these three ways must mend it by the same
// rules.
void TestClipboard::otherWaysIn_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    const QString nul = QString::fromUtf16(u"x\u0000y", 3);
    for (const char* way : {"insert", "drop", "line edit paste"}) {
        QTest::addRow("%s CR LF", way) << way << "one\r\ntwo"
                                       << "one two";
        // The first LF becomes a space, the TAB vanishes and the last LF becomes a space, giving
        // "one two ".
        QTest::addRow("%s LF and TAB", way) << way << "one\n\ttwo\n"
                                            << "one two ";
        QTest::addRow("%s NUL", way) << way << nul << "xy";
        QTest::addRow("%s plain", way) << way << "plain"
                                       << "plain";
    }
}

void TestClipboard::otherWaysIn()
{
    QFETCH(QString, way);
    QFETCH(QString, text);
    QFETCH(QString, line);

    focus(m_desc);
    m_desc->clear();
    if (way == "insert") {
        m_desc->insert(text);
    } else if (way == "drop") {
        // The drag events hold only a pointer to this object, so it has to outlive all three of
        // them.
        QMimeData data;
        data.setText(text);
        // A drop arrives after the drag has entered and moved over the box.
        QDragEnterEvent enter(QPoint(2, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_desc, &enter);
        // A box that refuses the drag would never be sent a drop, so the test stops here in that
        // case.
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(QPoint(2, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_desc, &move);
        QDropEvent drop(QPointF(2, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_desc, &drop);
        QVERIFY(drop.isAccepted());
    } else {
        // The line edit's own paste, as its context menu runs it, reads the desktop clipboard itself.
        QGuiApplication::clipboard()->setText(text);
        // If the text does not come back as it was set, the row could say nothing about the box,
        // so it is skipped rather than failed.
        if (QGuiApplication::clipboard()->text() != text)
            QSKIP("no desktop clipboard here");
        m_desc->paste();
    }
    QCOMPARE(m_desc->text(), line);
    // Counted in the mended text: "one\r\ntwo" has 8 characters but its line has 7, so the cursor
    // must be at 7.
    QCOMPARE(m_desc->cursorPosition(), line.size());
    // Text typed after it lands after it: the cursor was kept at the end of the mended text.
    QTest::keyClicks(m_desc, "!");
    QCOMPARE(m_desc->text(), line + "!");
}

// Creates a QApplication, which widgets need. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestClipboard)
#include "TestClipboard.moc"
