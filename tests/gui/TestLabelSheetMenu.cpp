/*
 * Opens the label sheet dialog from the main window's menu, works its widgets, and compares the
 * outcome with the dialog's own choice and with the values found in settings.conf. A test that
 * needs stored values puts them in the fake settings before m_ui.start(), so that the window comes
 * up with them. withDialog() carries the flow: it queues a handler, triggers the menu item and
 * runs the test's lambda while the dialog is open. A choice therefore passes from stored settings
 * to dialog, to the running window on OK, and back to the file on Exit, and the tests check these
 * stages separately.
 */
#include "fakes/WindowFixture.h"
#include "ui/print/LabelSheetDialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// Options > Label Sheet in the main window: the menu item, the dialog it opens, and the choice kept from
// one run to the next by File > Exit only.
class TestLabelSheetMenu : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init() before and cleanup() after each test slot, so every test works on a
    // fixture set up for it alone.
    void init();
    void cleanup();
    void itemFollowsRefresh();
    void storedChoiceShownAndExitWritesTheNewOne();
    void cancelChangesNothing();
    void closeBoxWritesNothing();
    void badStoredValuesAreNotShown();
    void printingMovesToTheNextLabel();
    void storedSheetIsPrintedOn();
    void calibrationPageFromTheDialog();

private:
    // Runs Options > Label Sheet; `use` gets the dialog while it is open and may close it, else it is cancelled.
    void withDialog(const std::function<void(LabelSheetDialog&)>& use);
    // Gives an empty string for a key that is not in the file, so comparing with a text also
    // proves that the key is there.
    QString written(const char* key) const;
    void storeUserSheet();
    // Presses Print on the Print page, the print dialog answering with a PDF file of that name.
    void print(const QString& name);

    WindowFixture m_ui;
};

// Stops short of start(), unlike a fixture that shows the window at once, because several tests
// must store settings first.
void TestLabelSheetMenu::init()
{
    m_ui.init();
}

void TestLabelSheetMenu::cleanup()
{
    m_ui.cleanup();
}

// The handler has to be queued before the action is triggered: trigger() comes back only after the
// dialog has closed. For the same reason the lambda may hold the local flag by reference.
void TestLabelSheetMenu::withDialog(const std::function<void(LabelSheetDialog&)>& use)
{
    bool opened = false;
    // The dialog is modal: it is handled from inside its own event loop.
    QTimer::singleShot(0, this, [&] {
        // The cast gives null when no label sheet dialog is the active modal window; `opened` then
        // stays false and the check at the end fails.
        auto* dialog = qobject_cast<LabelSheetDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        opened = true;
        use(*dialog);
        // A lambda that clicked OK or Cancel has already closed the dialog. In other cases, also
        // when a failed check left the lambda early, it must be closed here or trigger() would not
        // return.
        if (dialog->isVisible())
            dialog->reject();
    });
    m_ui.child<QAction>("selLabelSheet")->trigger();
    QVERIFY(opened);
}

QString TestLabelSheetMenu::written(const char* key) const
{
    // QSettings objects on the same file share their values within a process, so a value set by
    // the window shows up here even before it is synced.
    QSettings file(m_ui.fakes->path("settings.conf"), QSettings::IniFormat);
    return file.value(QStringLiteral("Settings/") + QLatin1String(key)).toString();
}

void TestLabelSheetMenu::storeUserSheet()
{
    QSettings& settings = m_ui.fakes->settings;
    // A sheet that just fits, in inches: three columns end at 0.25 + 2 * 2.75 + 2.75 = 8.5, the
    // page width, and three rows at 0.5 + 2 * 3.25 + 2.75 = 9.75 of 11. It has nine labels, so the
    // start at 4 is valid.
    const QList<std::pair<const char*, const char*>> values = {
        {"LabelStock", "user"},           {"LabelStartAt", "4"},         {"PrinterOffsetX", "1.5"},
        {"PrinterOffsetY", "-0.5"},       {"PrinterScaleX", "100.2"},    {"PrinterScaleY", "99.7"},
        {"UserSheetUnit", "in"},          {"UserSheetPageWidth", "8.5"}, {"UserSheetPageHeight", "11"},
        {"UserSheetLeft", "0.25"},        {"UserSheetTop", "0.5"},       {"UserSheetLabelWidth", "2.75"},
        {"UserSheetLabelHeight", "2.75"}, {"UserSheetPitchX", "2.75"},   {"UserSheetPitchY", "3.25"},
        {"UserSheetColumns", "3"},        {"UserSheetRows", "3"}};
    for (const auto& [key, value] : values)
        settings.setValue(QStringLiteral("Settings/") + QLatin1String(key), QString::fromLatin1(value));
    settings.sync();
}

void TestLabelSheetMenu::itemFollowsRefresh()
{
    m_ui.start();
    const QList<QAction*> items = m_ui.child<QMenu>("mnuOptions")->actions();
    // indexOf() gives -1 when the item is not in the menu, which is ruled out before the index is
    // used.
    const qsizetype refresh = items.indexOf(m_ui.child<QAction>("selRefresh"));
    QVERIFY(refresh >= 0);
    // value() gives null past the end of the list, so a Refresh item in last place fails the
    // comparison instead of indexing out of range.
    QCOMPARE(items.value(refresh + 1), m_ui.child<QAction>("selLabelSheet"));
    withDialog([](LabelSheetDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Label Sheet"));
        QVERIFY(dialog.isModal());
        // At first start: plain paper, no correction.
        const SheetChoice shown = dialog.choice();
        QVERIFY(shown.stock.plainPaper);
        QVERIFY(shown.correction.isIdentity());
    });
}

void TestLabelSheetMenu::storedChoiceShownAndExitWritesTheNewOne()
{
    storeUserSheet();
    m_ui.start();
    withDialog([](LabelSheetDialog& dialog) {
        QCOMPARE(dialog.findChild<QComboBox*>("cmbStock")->currentText(), QStringLiteral("User sheet"));
        QCOMPARE(dialog.findChild<QSpinBox*>("spnStartAt")->value(), 4);
        QCOMPARE(dialog.findChild<QDoubleSpinBox*>("spnOffsetX")->value(), 1.5);
        QCOMPARE(dialog.findChild<QDoubleSpinBox*>("spnScaleY")->value(), 99.7);
        QCOMPARE(dialog.findChild<QComboBox*>("cmbUnit")->currentText(), QStringLiteral("inches"));
        QCOMPARE(dialog.findChild<QDoubleSpinBox*>("spnPitchY")->value(), 3.25);
        // Valid when set, as the sheet still has 3 * 3 = 9 labels. Cutting the rows to 2 below
        // leaves 3 * 2 = 6, and the start has to follow down to 6.
        dialog.findChild<QSpinBox*>("spnStartAt")->setValue(7);
        dialog.findChild<QDoubleSpinBox*>("spnOffsetY")->setValue(2.3);
        dialog.findChild<QSpinBox*>("spnRows")->setValue(2);
        QTest::mouseClick(dialog.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
    // Nothing is written before Exit.
    QCOMPARE(written("LabelStartAt"), QStringLiteral("4"));
    // Reopened, the dialog shows what was accepted.
    withDialog([](LabelSheetDialog& dialog) {
        QCOMPARE(dialog.choice().stock.rows, 2);
        QCOMPARE(dialog.findChild<QSpinBox*>("spnStartAt")->value(), 6);
    });
    m_ui.child<QAction>("selExit")->trigger();
    QCOMPARE(m_ui.quits, 1);
    QCOMPARE(written("LabelStock"), QStringLiteral("user"));
    QCOMPARE(written("LabelStartAt"), QStringLiteral("6"));
    QCOMPARE(written("PrinterOffsetY"), QStringLiteral("2.3"));
    // Not touched in the dialog, so the stored value must come through the round trip unchanged.
    QCOMPARE(written("PrinterOffsetX"), QStringLiteral("1.5"));
    QCOMPARE(written("UserSheetRows"), QStringLiteral("2"));
    QCOMPARE(written("UserSheetUnit"), QStringLiteral("in"));
    // The page width stays in the unit chosen for the sheet: 8.5 inches, not 215.9 millimetres.
    QCOMPARE(written("UserSheetPageWidth"), QStringLiteral("8.5"));
    // The four settings of old are written beside them.
    QVERIFY(!written("frmMainTop").isEmpty());
    // This key holds the state of the "No Desc." box, so 0 stands for a box that is not ticked,
    // whatever the key's name suggests.
    QCOMPARE(written("PrintDesc"), QStringLiteral("0"));
}

void TestLabelSheetMenu::cancelChangesNothing()
{
    storeUserSheet();
    m_ui.start();
    withDialog([](LabelSheetDialog& dialog) {
        auto* stock = dialog.findChild<QComboBox*>("cmbStock");
        stock->setCurrentIndex(0);
        dialog.findChild<QDoubleSpinBox*>("spnOffsetX")->setValue(-4);
        QTest::mouseClick(dialog.findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    });
    // Opening the dialog again catches a cancelled edit that was kept in memory; the values after
    // Exit catch one that reached the file.
    withDialog([](LabelSheetDialog& dialog) {
        QCOMPARE(dialog.choice().stock.id, QStringLiteral("user"));
        QCOMPARE(dialog.choice().correction.offsetXMm, 1.5);
    });
    m_ui.child<QAction>("selExit")->trigger();
    QCOMPARE(written("LabelStock"), QStringLiteral("user"));
    QCOMPARE(written("PrinterOffsetX"), QStringLiteral("1.5"));
    QCOMPARE(written("LabelStartAt"), QStringLiteral("4"));
}

// The choice is accepted with OK first, so it is the way of leaving the program that decides
// whether it is stored.
void TestLabelSheetMenu::closeBoxWritesNothing()
{
    m_ui.start();
    withDialog([](LabelSheetDialog& dialog) {
        dialog.findChild<QComboBox*>("cmbStock")
            ->setCurrentIndex(dialog.findChild<QComboBox*>("cmbStock")->count() - 1);
        dialog.findChild<QDoubleSpinBox*>("spnScaleX")->setValue(100.5);
        QTest::mouseClick(dialog.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
    m_ui.window->close();
    QCOMPARE(m_ui.quits, 0);
    QSettings file(m_ui.fakes->path("settings.conf"), QSettings::IniFormat);
    // No settings were stored in this test, so the keys must be missing altogether; contains()
    // tells that apart from an empty value.
    QVERIFY(!file.contains("Settings/LabelStock"));
    QVERIFY(!file.contains("Settings/PrinterScaleX"));
    QVERIFY(!file.contains("Settings/UserSheetPageWidth"));
}

void TestLabelSheetMenu::badStoredValuesAreNotShown()
{
    storeUserSheet();
    QSettings& settings = m_ui.fakes->settings;
    // NaN is neither below nor above a limit, so a plain range check would not stop it. The dialog
    // must show 0.0.
    settings.setValue("Settings/PrinterOffsetX", "nan");
    // Comes back as 101.0, not as the neutral 100.
    settings.setValue("Settings/PrinterScaleY", "250");
    // One inch from label to label with labels 2.75 wide would make them overlap.
    settings.setValue("Settings/UserSheetPitchX", "1");
    settings.setValue("Settings/LabelStartAt", "40");
    settings.sync();
    m_ui.start();
    withDialog([](LabelSheetDialog& dialog) {
        const SheetChoice shown = dialog.choice();
        QCOMPARE(shown.correction.offsetXMm, 0.0);
        QCOMPARE(shown.correction.scaleYPercent, 101.0);
        // The pitch smaller than the label: the default user sheet in its place, at its last label.
        QCOMPARE(shown.stock.id, QStringLiteral("user"));
        // The replaced values must form a sheet the dialog accepts, so that the user can press OK
        // without mending anything first.
        QVERIFY(dialog.problem().isEmpty());
        QCOMPARE(shown.startAt, shown.stock.labelCount());
        QVERIFY(dialog.findChild<QPushButton*>("cmdOK")->isEnabled());
    });
}

void TestLabelSheetMenu::print(const QString& name)
{
    m_ui.child<QTabBar>("tabBar")->setCurrentIndex(1);
    // Lets the page change take effect before the button is used.
    QCoreApplication::processEvents();
    // Set before the click, because the fake print dialog answers during it.
    m_ui.fakes->printDialogs.outputFile = m_ui.fakes->path(name);
    auto* button = m_ui.child<QPushButton>("cmdPrint");
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    // The size is 0 for a missing file as well as for an empty one, so this covers both.
    QVERIFY(QFileInfo(m_ui.fakes->printDialogs.outputFile).size() > 0);
}

void TestLabelSheetMenu::printingMovesToTheNextLabel()
{
    m_ui.start();
    withDialog([](LabelSheetDialog& dialog) {
        auto* stock = dialog.findChild<QComboBox*>("cmbStock");
        // Looked up by id, so the test does not depend on the order of the list.
        stock->setCurrentIndex(stock->findData(QStringLiteral("letter-2.75in-9")));
        dialog.findChild<QSpinBox*>("spnStartAt")->setValue(4);
        QTest::mouseClick(dialog.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
    print(QStringLiteral("first.pdf"));
    QCOMPARE(m_ui.fakes->printDialogs.dialogs, 1);
    // The label used, the dialog offers the next one.
    withDialog([](LabelSheetDialog& dialog) {
        QCOMPARE(dialog.choice().stock.id, QStringLiteral("letter-2.75in-9"));
        QCOMPARE(dialog.findChild<QSpinBox*>("spnStartAt")->value(), 5);
    });
    // A cancelled print uses no label.
    m_ui.fakes->printDialogs.cancel = true;
    // The window is still on the Print page from print(), so the button can be clicked directly.
    QTest::mouseClick(m_ui.child<QPushButton>("cmdPrint"), Qt::LeftButton);
    m_ui.child<QAction>("selExit")->trigger();
    QCOMPARE(written("LabelStock"), QStringLiteral("letter-2.75in-9"));
    // Still 5: the first print moved the start from 4 to 5 and the cancelled one did not move it
    // to 6.
    QCOMPARE(written("LabelStartAt"), QStringLiteral("5"));
}

// The dialog is never opened here, so the stored sheet must reach the printing code straight from
// the settings.
void TestLabelSheetMenu::storedSheetIsPrintedOn()
{
    // The last label of the sheet stored: printed on, the next start is at the first again.
    m_ui.fakes->settings.setValue("Settings/LabelStock", "letter-2.75in-9");
    m_ui.fakes->settings.setValue("Settings/LabelStartAt", "9");
    m_ui.fakes->settings.sync();
    m_ui.start();
    print(QStringLiteral("last.pdf"));
    m_ui.child<QAction>("selExit")->trigger();
    // Label 9 is the last of nine, so the start goes back to 1 instead of on to 10.
    QCOMPARE(written("LabelStartAt"), QStringLiteral("1"));
}

void TestLabelSheetMenu::calibrationPageFromTheDialog()
{
    m_ui.start();
    m_ui.fakes->printDialogs.outputFile = m_ui.fakes->path(QStringLiteral("calibration.pdf"));
    withDialog([this](LabelSheetDialog& dialog) {
        auto* stock = dialog.findChild<QComboBox*>("cmbStock");
        stock->setCurrentIndex(stock->findData(QStringLiteral("a4-70x52mm-10")));
        dialog.findChild<QDoubleSpinBox*>("spnOffsetX")->setValue(2);
        QTest::mouseClick(dialog.findChild<QPushButton*>("cmdCalibrate"), Qt::LeftButton);
        // The calibration page goes through the same print dialog as the labels, so the fake
        // counts it.
        QCOMPARE(m_ui.fakes->printDialogs.dialogs, 1);
        QVERIFY(QFileInfo(m_ui.fakes->printDialogs.outputFile).size() > 0);
        // Still open, for the correction to be typed in; cancelled, it changes nothing.
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(dialog.findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    });
    m_ui.child<QAction>("selExit")->trigger();
    // Exit writes the choice in force even if nothing was ever accepted, hence the defaults and
    // not missing keys.
    QCOMPARE(written("LabelStock"), QStringLiteral("plain"));
    QCOMPARE(written("PrinterOffsetX"), QStringLiteral("0.0"));
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below,
// after the definition.
QTEST_MAIN(TestLabelSheetMenu)
#include "TestLabelSheetMenu.moc"
