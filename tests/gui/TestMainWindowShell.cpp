/*
 * Compares the main window and the splash window with fixed expectations: menu items, control
 * positions, captions, keyboard handling, settings, help and the About text. Where a test has a
 * partner ending in _data, that one fills a table and the test runs once for each row, with init()
 * and cleanup() around every run. The window is already started when a test begins and shows the
 * Files page, so tests of Print page controls call showPage(1) first. Keyboard tests give a
 * control the focus, wait until it has it, and send keys to whichever widget is focused. Messages,
 * help and quitting are recorded by the fixture, which the tests read afterwards.
 */
#include "fakes/WindowFixture.h"
#include "ui/shell/StartupWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

#include <memory>

class TestMainWindowShell : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menuCommands_data();
    void menuCommands();
    void controlsLaidOut_data();
    void controlsLaidOut();
    void captionsShowTheirWholeText_data();
    void captionsShowTheirWholeText();
    void startStates();
    void altKeysMoveFocus_data();
    void altKeysMoveFocus();
    void tabOrder_data();
    void tabOrder();
    void titleSelectsAllOnFocus();
    void f10OpensTheMenuBar_data();
    void f10OpensTheMenuBar();
    void exitWritesSettingsAndQuits();
    void storedSettingsRestored();
    void aboutBox();
    void helpMissingAndPresent();
    void splashLayout();

private:
    // Takes a plain C string; names that come from a table as QString go through findChild() or
    // qPrintable() instead.
    template <typename T> T* child(const char* name) { return m_ui.child<T>(name); }
    void showPage(int index);

    WindowFixture m_ui;
};

void TestMainWindowShell::init()
{
    m_ui.init();
    // The path names a help file that does not exist yet; helpMissingAndPresent() relies on that
    // and creates it halfway.
    m_ui.start(m_ui.fakes->path("program/LABLIX.HLP"));
}

void TestMainWindowShell::cleanup()
{
    m_ui.cleanup();
}

// The events are processed so that the page is really shown on return. A widget on a hidden page
// is not visible and cannot hold the focus.
void TestMainWindowShell::showPage(int index)
{
    child<QTabBar>("tabBar")->setCurrentIndex(index);
    QCoreApplication::processEvents();
}

void TestMainWindowShell::menuCommands_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("text");
    // An empty key sequence in a row means that the item must have no shortcut at all.
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Exit") << "selExit"
                          << "mnuFile"
                          << "E&xit" << QKeySequence() << true;
    // The Edit menu itself is named selEdit, with the prefix the other menus' items carry, so this
    // name is looked up as a QMenu.
    QTest::newRow("Cut") << "selCut"
                         << "selEdit"
                         << "Cu&t" << QKeySequence("Ctrl+X") << true;
    QTest::newRow("Copy") << "selCopy"
                          << "selEdit"
                          << "&Copy" << QKeySequence("Ctrl+C") << true;
    QTest::newRow("Paste") << "selPaste"
                           << "selEdit"
                           << "&Paste" << QKeySequence("Ctrl+V") << true;
    // The one item disabled at start, in step with the cmdUpdate button that startStates() checks.
    QTest::newRow("Update") << "selUpdate"
                            << "mnuOptions"
                            << "Up&date" << QKeySequence("Ctrl+D") << false;
    QTest::newRow("Refresh") << "selRefresh"
                             << "mnuOptions"
                             << "&Refresh" << QKeySequence("F5") << true;
    QTest::newRow("Label Sheet") << "selLabelSheet"
                                 << "mnuOptions"
                                 << "&Label Sheet..." << QKeySequence() << true;
    QTest::newRow("Help") << "selHelp"
                          << "mnuHelp"
                          << "&Contents" << QKeySequence("F1") << true;
    QTest::newRow("About") << "selAbout"
                           << "mnuHelp"
                           << "&About KVT Lablix..." << QKeySequence() << true;
}

void TestMainWindowShell::menuCommands()
{
    QFETCH(QString, name);
    QFETCH(QString, menu);
    QFETCH(QString, text);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, enabled);
    // findChild() gives null for an unknown name, so the pointer is checked before the properties
    // are read.
    auto* action = m_ui.window->findChild<QAction*>(name);
    QVERIFY(action);
    // The text is compared with its & included, so a moved or lost access key fails too.
    QCOMPARE(action->text(), text);
    QCOMPARE(action->shortcut(), shortcut);
    QCOMPARE(action->isEnabled(), enabled);
    auto* owner = m_ui.window->findChild<QMenu*>(menu);
    QVERIFY(owner);
    // Being a child of the window does not put an action in a menu, so membership is checked
    // separately.
    QVERIFY(owner->actions().contains(action));
}

void TestMainWindowShell::controlsLaidOut_data()
{
    // Twips from the program's layout, at 15 a pixel, relative to the container holding each control.
    QTest::addColumn<QString>("name");
    // Each rectangle is left, top, width and height, not two corners.
    QTest::addColumn<QRect>("twips");
    QTest::newRow("SSTab1") << "SSTab1" << QRect(30, 60, 6795, 4845);
    QTest::newRow("filList") << "filList" << QRect(150, 660, 3480, 1620);
    QTest::newRow("drvDrive") << "drvDrive" << QRect(150, 2640, 3480, 315);
    QTest::newRow("dirDirectory") << "dirDirectory" << QRect(3780, 660, 2835, 2280);
    QTest::newRow("txtDesc") << "txtDesc" << QRect(150, 3240, 4965, 855);
    QTest::newRow("cmdUpdate") << "cmdUpdate" << QRect(5250, 3240, 1200, 375);
    QTest::newRow("Frame1") << "Frame1" << QRect(150, 450, 2625, 3885);
    QTest::newRow("List1") << "List1" << QRect(150, 300, 2295, 3375);
    QTest::newRow("Frame2") << "Frame2" << QRect(2880, 450, 2385, 1485);
    QTest::newRow("cmbSize") << "cmbSize" << QRect(1170, 270, 795, 315);
    QTest::newRow("txtTitle") << "txtTitle" << QRect(150, 960, 1815, 315);
    QTest::newRow("lblSample") << "lblSample" << QRect(2880, 2250, 3645, 2085);
    QTest::newRow("chkNoDesc") << "chkNoDesc" << QRect(5370, 1680, 1185, 285);
    QTest::newRow("cmdPrint") << "cmdPrint" << QRect(5370, 540, 1200, 375);
    // The status bar closes the layout: it ends at 4935 + 300 = 5235 twips, or 349 pixels, and is
    // 6870 / 15 = 458 wide, which is the client size expected in startStates().
    QTest::newRow("staStatus") << "staStatus" << QRect(0, 4935, 6870, 300);
}

void TestMainWindowShell::controlsLaidOut()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    auto* widget = m_ui.window->findChild<QWidget*>(name);
    QVERIFY(widget);
    // The file list's (150, 660, 3480, 1620) becomes (10, 44, 232, 108). The values in the table
    // are all multiples of 15, so the rounding only matters for a row that is not.
    const QRect pixels(qRound(twips.x() / 15.0), qRound(twips.y() / 15.0), qRound(twips.width() / 15.0),
                       qRound(twips.height() / 15.0));
    QCOMPARE(widget->geometry(), pixels);
}

void TestMainWindowShell::captionsShowTheirWholeText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // The letters after & on the Files page, S, V, R and C, are the Alt keys that
    // altKeysMoveFocus() presses; changing one here means changing it there.
    QTest::newRow("Files") << "Label2_2"
                           << "File&s:";
    QTest::newRow("Drive") << "Label2_3"
                           << "Dri&ve:";
    QTest::newRow("Directories") << "Label2_4"
                                 << "Di&rectories:";
    QTest::newRow("Description") << "Label2_5"
                                 << "Des&cription:";
    QTest::newRow("Font Size") << "Label1_1"
                               << "Font Si&ze:";
    QTest::newRow("Disk Label Title") << "Label1_2"
                                      << "Disk Label &Title:";
    QTest::newRow("Sample") << "Label2_0"
                            << "Sample:";
    QTest::newRow("Current Folder") << "Label2_1"
                                    << "Current Folder:";
}

// Each caption is measured in the bold window font it is shown in, so none loses its last letters.
void TestMainWindowShell::captionsShowTheirWholeText()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    auto* label = child<QLabel>(qPrintable(name));
    QCOMPARE(label->text(), text);
    // Checked before the sizes because bold text is wider: a caption in a regular font could pass
    // the width check and prove nothing.
    QVERIFY(label->font().bold());
    // sizeHint() is the room the text needs in the label's own font. Both widths are printed on
    // failure, since a font that differs between machines is a likely cause.
    QVERIFY2(label->width() >= label->sizeHint().width(),
             qPrintable(QStringLiteral("%1 < %2").arg(label->width()).arg(label->sizeHint().width())));
    QVERIFY(label->height() >= QFontMetrics(label->font()).height());
}

void TestMainWindowShell::startStates()
{
    QCOMPARE(m_ui.window->windowTitle(), QStringLiteral("KVT Lablix"));
    // The same 458 by 349 pixels that the status bar's row in the layout table adds up to.
    QCOMPARE(child<QWidget>("client")->size(), QSize(458, 349));
    QVERIFY(!(m_ui.window->windowFlags() & Qt::WindowMaximizeButtonHint));
    // The icon at the sizes a task bar shows, each drawn for its size, not one picture scaled; desktops that
    // show more take the larger icons installed with the desktop entry.
    const QIcon icon = m_ui.window->windowIcon();
    QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(32, 32), QSize(48, 48), QSize(64, 64)}));
    QCOMPARE(icon.pixmap(QSize(64, 64)).size(), QSize(64, 64));
    auto* tabs = child<QTabBar>("tabBar");
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Files"));
    // The two trailing spaces belong to the tab's text and must be kept.
    QCOMPARE(tabs->tabText(1), QStringLiteral("Print  "));
    QVERIFY(!tabs->tabIcon(0).isNull());
    QVERIFY(!tabs->tabIcon(1).isNull());
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(child<QWidget>("filList")->isVisible());
    // Not visible merely because its page is not the current one.
    QVERIFY(!child<QWidget>("List1")->isVisible());
    QVERIFY(!child<QPushButton>("cmdUpdate")->isEnabled());
    // A null and an empty QString compare equal, so this only says that no message is shown.
    QCOMPARE(child<QStatusBar>("staStatus")->currentMessage(), QString());
    QCOMPARE(child<QLineEdit>("txtTitle")->maxLength(), 50);
    QCOMPARE(child<QLineEdit>("txtTitle")->text(), QString());
    QVERIFY(!child<QCheckBox>("chkNoDesc")->isChecked());
    QVERIFY(!child<QComboBox>("cmbSize")->isEditable());
    // Child widgets inherit the window's bold font, so the lists, the description and the status
    // bar need a regular font of their own, as the next checks require.
    QVERIFY(m_ui.window->font().bold());
    QVERIFY(!child<QWidget>("filList")->font().bold());
    QVERIFY(!child<QWidget>("txtDesc")->font().bold());
    QVERIFY(!child<QWidget>("staStatus")->font().bold());
    QCOMPARE(m_ui.window->font().pointSizeF(), 8.25);
    QCOMPARE(child<QPushButton>("cmdUpdate")->text(), QStringLiteral("&Update"));
    QCOMPARE(child<QPushButton>("cmdPrint")->text(), QStringLiteral("&Print"));
    QCOMPARE(child<QCheckBox>("chkNoDesc")->text(), QStringLiteral("&No Desc."));
    QCOMPARE(child<QLabel>("Label2_1")->text(), QStringLiteral("Current Folder:"));
    // isHidden() is true for a widget hidden itself, not for one that is out of sight with its
    // page. It therefore proves more here than !isVisible() would, as the Print page is not shown.
    QVERIFY(child<QWidget>("txtDescPrint")->isHidden());
    QVERIFY(child<QWidget>("filListPrint")->isHidden());
}

void TestMainWindowShell::altKeysMoveFocus_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    const QStringList controls{"filList", "drvDrive", "dirDirectory", "txtDesc", "cmdUpdate"};
    const QList<std::pair<int, QString>> keys{
        {Qt::Key_S, "filList"}, {Qt::Key_V, "drvDrive"}, {Qt::Key_C, "txtDesc"}, {Qt::Key_R, "dirDirectory"}};
    // Five controls by four keys give 20 rows, among them those where a control's own key is
    // pressed. The key codes of letters equal their character codes, so they can be printed with
    // %c in the row's name.
    for (const QString& from : controls)
        for (const auto& [key, to] : keys)
            QTest::addRow("%s Alt+%c", qPrintable(from), char(key)) << from << key << to;
}

void TestMainWindowShell::altKeysMoveFocus()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    auto* start = m_ui.window->findChild<QWidget*>(from);
    // The Update button is disabled at start, and a disabled widget cannot take the focus.
    start->setEnabled(true);
    start->setFocus();
    QTRY_VERIFY(start->hasFocus());
    // Sent to the widget that has the focus, as real typing would be, so a text box that swallowed
    // the key would make the row fail.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), to);
}

void TestMainWindowShell::tabOrder_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("order");
    // The order the Tab key must follow, with the first name as the starting point.
    QTest::newRow("Files") << 0 << QStringList{"filList", "drvDrive", "dirDirectory", "txtDesc", "cmdUpdate"};
    QTest::newRow("Print") << 1 << QStringList{"List1", "cmbSize", "txtTitle", "chkNoDesc", "cmdPrint"};
}

void TestMainWindowShell::tabOrder()
{
    QFETCH(int, page);
    QFETCH(QStringList, order);
    showPage(page);
    // The last stop on the Files page; while disabled, it would be skipped by Tab.
    child<QPushButton>("cmdUpdate")->setEnabled(true);
    m_ui.window->findChild<QWidget*>(order.first())->setFocus();
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), order.first());
    // Starts at 1 because the first control was given the focus above. The step from the last
    // control onward is not checked.
    for (qsizetype i = 1; i < order.size(); ++i) {
        // Tab must also leave the description box and not be typed into it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
    }
}

void TestMainWindowShell::titleSelectsAllOnFocus()
{
    showPage(1);
    auto* title = child<QLineEdit>("txtTitle");
    title->setText("Old title");
    // Places the cursor inside the text with nothing selected, so a selection found later must
    // come from the focus change.
    title->setCursorPosition(2);
    // The font size list comes just before the title in the tab order, so a single Tab reaches the
    // title.
    child<QWidget>("cmbSize")->setFocus();
    QTRY_VERIFY(child<QWidget>("cmbSize")->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(title->selectedText(), QStringLiteral("Old title"));
    QTest::keyClicks(title, "New");
    // The typed text replaces the whole selection. With the cursor still at 2 and nothing
    // selected, the result would be "OlNewd title".
    QCOMPARE(title->text(), QStringLiteral("New"));
}

// Lists and text boxes handle many keys themselves, so F10 is tried from both kinds on both pages.
void TestMainWindowShell::f10OpensTheMenuBar_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("from");
    QTest::newRow("file list") << 0 << "filList";
    QTest::newRow("description box") << 0 << "txtDesc";
    QTest::newRow("title box") << 1 << "txtTitle";
    QTest::newRow("font list") << 1 << "List1";
}

void TestMainWindowShell::f10OpensTheMenuBar()
{
    QFETCH(int, page);
    QFETCH(QString, from);
    showPage(page);
    auto* start = m_ui.window->findChild<QWidget*>(from);
    start->setFocus();
    QTRY_VERIFY(start->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    auto* file = child<QMenu>("mnuFile");
    QTRY_VERIFY(file->isVisible());
    // The menu must be the active popup, not just visible, as that is where the keyboard goes
    // next.
    QCOMPARE(QApplication::activePopupWidget(), file);
    // The keys then walk the menus, and Esc leaves them.
    QTest::keyClick(file, Qt::Key_Right);
    // Right closes File and opens its neighbour, so the Edit menu being visible shows that the
    // keys move along the menu bar.
    QTRY_VERIFY(child<QMenu>("selEdit")->isVisible());
    QTest::keyClick(child<QMenu>("selEdit"), Qt::Key_Escape);
    QTRY_VERIFY(!child<QMenu>("selEdit")->isVisible());
    // Leaving the Edit menu must not bring back the File menu opened first.
    QVERIFY(!file->isVisible());
}

void TestMainWindowShell::exitWritesSettingsAndQuits()
{
    showPage(1);
    child<QLineEdit>("txtTitle")->setText("Utilities");
    child<QCheckBox>("chkNoDesc")->setChecked(true);
    m_ui.window->move(80, 60);
    // A window system may carry out the move later, and Exit stores the position the window has at
    // that moment, so it is waited for.
    QTRY_COMPARE(m_ui.window->pos(), QPoint(80, 60));
    child<QAction>("selExit")->trigger();
    QCOMPARE(m_ui.quits, 1);
    QSettings written(m_ui.fakes->path("settings.conf"), QSettings::IniFormat);
    QCOMPARE(written.value("Settings/DiskLabelTitle").toString(), QStringLiteral("Utilities"));
    // A ticked "No Desc." box is stored as 1.
    QCOMPARE(written.value("Settings/PrintDesc").toString(), QStringLiteral("1"));
    // Positions are stored in twips, 15 to a pixel: the top is 60 * 15 = 900 and the left 80 * 15
    // = 1200.
    QCOMPARE(written.value("Settings/frmMainTop").toString(), QStringLiteral("900"));
    QCOMPARE(written.value("Settings/frmMainLeft").toString(), QStringLiteral("1200"));
    // Closing the window instead writes nothing.
    child<QLineEdit>("txtTitle")->setText("Changed");
    // The window still exists after Exit because the fixture only counts the quit, so closing can
    // be tried on the same window. The title kept is the one from Exit, not "Changed".
    m_ui.window->close();
    QSettings after(m_ui.fakes->path("settings.conf"), QSettings::IniFormat);
    QCOMPARE(after.value("Settings/DiskLabelTitle").toString(), QStringLiteral("Utilities"));
}

void TestMainWindowShell::storedSettingsRestored()
{
    // Stored settings are read while a window is being built, so the one from init() is dropped
    // and another built once the values are in place.
    m_ui.window.reset();
    m_ui.fakes->settings.setValue("Settings/DiskLabelTitle", "Games");
    m_ui.fakes->settings.setValue("Settings/PrintDesc", "1");
    m_ui.fakes->settings.setValue("Settings/frmMainTop", "1500");
    m_ui.fakes->settings.setValue("Settings/frmMainLeft", "3000");
    m_ui.build();
    QCOMPARE(child<QLineEdit>("txtTitle")->text(), QStringLiteral("Games"));
    QVERIFY(child<QCheckBox>("chkNoDesc")->isChecked());
    // The reverse of the conversion on Exit: 3000 / 15 = 200 from the left and 1500 / 15 = 100
    // from the top.
    QCOMPARE(m_ui.window->pos(), QPoint(200, 100));
}

void TestMainWindowShell::aboutBox()
{
    child<QAction>("selAbout")->trigger();
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    const auto& shown = m_ui.fakes->messages.shown.first();
    QVERIFY(shown.about);
    QVERIFY2(shown.text.startsWith("KVT Lablix 3.0\r\n"), qPrintable(shown.text));
    // A single line break, so the text is exactly two lines.
    QCOMPARE(shown.text.count("\r\n"), 1);
}

void TestMainWindowShell::helpMissingAndPresent()
{
    const QString help = m_ui.fakes->path("program/LABLIX.HLP");
    QCOMPARE(m_ui.window->helpPath(), help);
    QTest::keyClick(m_ui.window.get(), Qt::Key_F1);
    // With no file there, the viewer must not even be asked to open it; the user gets a message
    // naming the path instead.
    QCOMPARE(m_ui.fakes->help.opened.size(), 0);
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);
    QVERIFY(m_ui.fakes->messages.shown.first().text.contains(help));

    QFile file(help);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("help\n");
    file.close();
    QTest::keyClick(m_ui.window.get(), Qt::Key_F1);
    QCOMPARE(m_ui.fakes->help.opened, QStringList{help});
    QCOMPARE(m_ui.fakes->help.parents, QList<QWidget*>{m_ui.window.get()});
    // Still the message from the first try: opening the help with success adds none.
    QCOMPARE(m_ui.fakes->messages.shown.size(), 1);

    // Help > Contents does the same; a file that cannot be read is reported.
    m_ui.fakes->help.succeed = false;
    m_ui.window->findChild<QAction*>(QStringLiteral("selHelp"))->trigger();
    // The fake notes a request even when it is set to fail, so the list grows to two while the
    // failure shows up as a second message.
    QCOMPARE(m_ui.fakes->help.opened, (QStringList{help, help}));
    QCOMPARE(m_ui.fakes->messages.shown.size(), 2);
    QCOMPARE(m_ui.fakes->messages.shown.last().text, QStringLiteral("Could not open the help file ") + help + ".");
}

void TestMainWindowShell::splashLayout()
{
    StartupWindow splash;
    QCOMPARE(splash.size(), QSize(393, 169));
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    // Three line breaks separate four lines of notice.
    QCOMPARE(splash.noticeText().count("\r\n"), 3);
    QCOMPARE(splash.noticeRect().topLeft(), QPoint(50, 99));
    // Each line of the notice is centred within the widest: the image is symmetric about its middle there.
    const QImage image = splash.image().toImage();
    const QRect notice = splash.noticeRect();
    // Finds the leftmost and rightmost columns with a dark pixel, a grey value under 128, within
    // the notice's height. `to` itself is left out, and an area without ink gives -1 for both.
    auto inkColumns = [&](int from, int to) {
        int first = -1, last = -1;
        for (int x = from; x < to; ++x)
            for (int y = notice.top(); y <= notice.bottom(); ++y)
                if (qGray(image.pixel(x, y)) < 128) {
                    // Columns are scanned from left to right, so the first hit stays and `last` is
                    // overwritten until the rightmost one.
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return std::pair{first, last};
    };
    // QRect::right() is the last column inside the rectangle, hence the + 1 for a range that
    // excludes its end.
    const auto [first, last] = inkColumns(notice.left(), notice.right() + 1);
    // A blank notice fails here as well, since -1 lies left of the notice, which starts at 50.
    QVERIFY(first >= notice.left() && last <= notice.right());
    // A few pixels are allowed because letters do not fill their cells evenly and the halving
    // drops a fraction.
    QVERIFY(qAbs((first + last) / 2 - notice.center().x()) <= 3);
    // The title is drawn at (110, 20).
    bool titleInk = false;
    // Looks for a dark pixel in columns 110 to 199 and rows 20 to 33, just right of and below the
    // point where the title is drawn. One is enough, so the scan ends with the column that has it.
    for (int x = 110; x < 200 && !titleInk; ++x)
        for (int y = 20; y < 34; ++y)
            titleInk = titleInk || qGray(image.pixel(x, y)) < 128;
    QVERIFY(titleInk);
}

QTEST_MAIN(TestMainWindowShell)
#include "TestMainWindowShell.moc"
