/*
 * Drives a LabelSheetDialog through simulated keys and clicks and compares the widgets, the
 * preview and the choice the dialog gives back with known sheets. A test calls open() with a
 * SheetChoice, changes fields with pickStock() and typeInto(), then reads m_dialog->choice() or
 * the widgets found by child(). The calibration callback passed to the dialog records into
 * m_calibrations, so a test can tell what would have been printed and how often. The user's sheet
 * is nineUp() in most tests, and the expected positions and limits are worked out from its
 * numbers. Focus and access keys need an active window, which open() waits for before the test
 * goes on.
 */
#include "fakes/LookUp.h"
#include "printing/UserSheet.h"
#include "ui/print/LabelSheetDialog.h"
#include "ui/print/SheetPreview.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

#include <memory>

// Qt Test runs the private slots as tests, in the order they are declared. A slot whose name ends
// in _data is not a test: it fills the table for the slot of the same name without the ending,
// which then runs once for each row.
class TestLabelSheetDialog : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for a test with a
    // table, around each row.
    void init();
    void cleanup();
    void listsTheStocks();
    void showsTheChoice();
    void fieldsFollowTheStock_data();
    void fieldsFollowTheStock();
    void ranges_data();
    void ranges();
    void lengthRangesFollowTheUnit_data();
    void lengthRangesFollowTheUnit();
    void unitTurnsBackAndForth();
    void startAtFollowsTheGrid();
    void sheetThatDoesNotFitIsRefused_data();
    void sheetThatDoesNotFitIsRefused();
    void okGivesTheChoiceTyped();
    void enterAccepts();
    void cancelAndEscapeReject();
    void calibrationGetsTheChoiceShown();
    void accessKeys_data();
    void accessKeys();
    void accessKeysDoNotClash();
    void tabOrder();
    void previewPicksTheLabel();
    void fitsTheScreen_data();
    void fitsTheScreen();

private:
    void open(const SheetChoice& choice);
    // Looks in the dialog that is open now, so open() has to come first. The widgets go with their
    // dialog: a test that opens another one in a loop must look them up again.
    template <typename T> T* child(const char* name) { return namedChild<T>(m_dialog.get(), name); }
    // Picks the stock from the list as the user does, by its id.
    void pickStock(const QString& id);
    // Types into a spin box as the user does: all its text replaced by what is typed.
    void typeInto(QAbstractSpinBox* box, const QString& text);

    // Replaced by each open() and emptied by cleanup(). Closing the dialog only hides it, so
    // result() and choice() can still be read afterwards.
    std::unique_ptr<LabelSheetDialog> m_dialog;
    // One entry for each call of the dialog's calibration callback, in order, with the choice it
    // was given.
    QList<SheetChoice> m_calibrations;
};

namespace {
// A Letter sheet of nine 2.75-inch labels, in inches: the user's own.
LabelStock nineUp()
{
    // Across, the grid fills the page exactly: 0.25 + 3 x 2.75 = 8.5. Down, it ends at 0.5 + 2 x
    // 3.25 + 2.75 = 9.75 of 11, with gaps of half an inch between the rows. The tests for sheets
    // that do not fit and for clicks between labels depend on these numbers.
    LabelStock sheet;
    sheet.id = QStringLiteral("user");
    sheet.name = QStringLiteral("User sheet");
    sheet.pageSize = QSizeF(8.5, 11);
    sheet.firstLabel = QPointF(0.25, 0.5);
    sheet.labelSize = QSizeF(2.75, 2.75);
    sheet.pitchX = 2.75;
    sheet.pitchY = 3.25;
    sheet.columns = 3;
    sheet.rows = 3;
    return sheet;
}

// The stock in use and the stored user sheet are the same here. A test that starts on another
// stock replaces only the stock and still finds the nine labels under "user".
SheetChoice userChoice()
{
    SheetChoice choice;
    choice.stock = nineUp();
    choice.userSheet = nineUp();
    choice.userUnit = LengthUnit::Inches;
    choice.startAt = 4;
    // Four different numbers, none of them neutral, so that two fields swapped or one left unset
    // would show.
    choice.correction = {1.2, -0.5, 100.3, 99.8};
    return choice;
}
} // namespace

void TestLabelSheetDialog::init()
{
    // The list is a member and outlives a test, so without this the counts would include calls
    // from earlier tests or rows.
    m_calibrations.clear();
}

void TestLabelSheetDialog::cleanup()
{
    // Runs after a failed test too, so the next one does not start with an old window still
    // holding the focus.
    m_dialog.reset();
}

void TestLabelSheetDialog::open(const SheetChoice& choice)
{
    // The callback stores a copy of the choice and prints nothing. On a second open() the new
    // dialog is built before the assignment destroys the old one.
    m_dialog = std::make_unique<LabelSheetDialog>(choice, [this](const SheetChoice& c) { m_calibrations.append(c); });
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    // Focus changes and Alt shortcuts work only in the active window, so being exposed is not
    // enough for the key tests.
    QApplication::setActiveWindow(m_dialog.get());
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
}

void TestLabelSheetDialog::pickStock(const QString& id)
{
    auto* stock = child<QComboBox>("cmbStock");
    // The list entries carry the stock id as item data, and findData() gives -1 for an id that is
    // not listed.
    const int index = stock->findData(id);
    QVERIFY2(index >= 0, qPrintable(id));
    stock->setFocus();
    // From the top of the list, down one entry at a time.
    QTest::keyClick(stock, Qt::Key_Home);
    // Each press selects the next entry, so the dialog passes through all the stocks in between.
    // Whatever it keeps for the user sheet must survive those changes as well.
    for (int i = 0; i < index; ++i)
        QTest::keyClick(stock, Qt::Key_Down);
    QCOMPARE(stock->currentIndex(), index);
}

// Takes the base class so that whole-number and decimal boxes can both be typed into.
void TestLabelSheetDialog::typeInto(QAbstractSpinBox* box, const QString& text)
{
    box->setFocus();
    // Without the selection the typed digits would be added to the text already there, "4" into
    // "3" for example.
    box->selectAll();
    QTest::keyClicks(box, text);
    // Tab leaves the box, which ends the edit as it does for a user. The focus is then on the next
    // control, so a test that goes on with the same box must set the focus again.
    QTest::keyClick(box, Qt::Key_Tab);
}

void TestLabelSheetDialog::listsTheStocks()
{
    open(SheetChoice());
    const QStringList entries = comboEntries(child<QComboBox>("cmbStock"));
    QStringList expected;
    // The names come from the same function as the stocks, so a new built-in stock needs no change
    // here. The user's sheet must stay last and plain paper first.
    for (const LabelStock& stock : builtInStocks())
        expected.append(stock.name);
    expected.append(QStringLiteral("User sheet"));
    QCOMPARE(entries, expected);
    QCOMPARE(entries.first(), QStringLiteral("Plain paper (3.5-inch outline)"));
    // Plain paper is the default, and nothing else is changed by opening and leaving.
    QCOMPARE(child<QComboBox>("cmbStock")->currentIndex(), 0);
    const SheetChoice shown = m_dialog->choice();
    QVERIFY(shown.stock.plainPaper);
    QCOMPARE(shown.startAt, 1);
    QVERIFY(shown.correction.isIdentity());
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Label Sheet"));
}

void TestLabelSheetDialog::showsTheChoice()
{
    open(userChoice());
    QCOMPARE(child<QComboBox>("cmbStock")->currentText(), QStringLiteral("User sheet"));
    QCOMPARE(child<QComboBox>("cmbUnit")->currentText(), QStringLiteral("inches"));
    QCOMPARE(child<QSpinBox>("spnStartAt")->value(), 4);
    QCOMPARE(child<QDoubleSpinBox>("spnPageWidth")->value(), 8.5);
    QCOMPARE(child<QDoubleSpinBox>("spnPageHeight")->value(), 11.0);
    QCOMPARE(child<QDoubleSpinBox>("spnLeft")->value(), 0.25);
    QCOMPARE(child<QDoubleSpinBox>("spnTop")->value(), 0.5);
    QCOMPARE(child<QDoubleSpinBox>("spnLabelWidth")->value(), 2.75);
    QCOMPARE(child<QDoubleSpinBox>("spnLabelHeight")->value(), 2.75);
    QCOMPARE(child<QDoubleSpinBox>("spnPitchX")->value(), 2.75);
    QCOMPARE(child<QDoubleSpinBox>("spnPitchY")->value(), 3.25);
    QCOMPARE(child<QSpinBox>("spnColumns")->value(), 3);
    QCOMPARE(child<QSpinBox>("spnRows")->value(), 3);
    QCOMPARE(child<QDoubleSpinBox>("spnOffsetX")->value(), 1.2);
    QCOMPARE(child<QDoubleSpinBox>("spnOffsetY")->value(), -0.5);
    QCOMPARE(child<QDoubleSpinBox>("spnScaleX")->value(), 100.3);
    QCOMPARE(child<QDoubleSpinBox>("spnScaleY")->value(), 99.8);
    // Given back as given when nothing is touched.
    const SheetChoice shown = m_dialog->choice();
    // The lengths come back in inches, the unit nineUp() is written in.
    QCOMPARE(shown.stock.id, QStringLiteral("user"));
    QCOMPARE(shown.stock.pageSize, QSizeF(8.5, 11));
    QCOMPARE(shown.stock.labelCount(), 9);
    QCOMPARE(shown.startAt, 4);
    QCOMPARE(shown.userUnit, LengthUnit::Inches);
}

void TestLabelSheetDialog::fieldsFollowTheStock_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("userFields");
    QTest::addColumn<bool>("startAtEnabled");
    QTest::addColumn<int>("startAtMax");
    // Plain paper has a single place, so the start box is disabled and its maximum is 1.
    QTest::newRow("plain paper") << "plain" << false << false << 1;
    for (const LabelStock& stock : builtInStocks())
        if (!stock.plainPaper)
            QTest::newRow(qPrintable(stock.id)) << stock.id << false << true << stock.labelCount();
    // The 9 is the 3 x 3 grid of nineUp(), which the test leaves as the user sheet.
    QTest::newRow("user sheet") << "user" << true << true << 9;
}

void TestLabelSheetDialog::fieldsFollowTheStock()
{
    QFETCH(QString, id);
    QFETCH(bool, userFields);
    QFETCH(bool, startAtEnabled);
    QFETCH(int, startAtMax);
    SheetChoice start = userChoice();
    // Starting on plain paper, with the nine-label sheet stored but not in use, makes each row
    // except "plain" a real change of stock. The start goes back to 1, the one place plain paper
    // has.
    start.stock = plainPaperStock();
    start.startAt = 1;
    open(start);
    pickStock(id);
    for (const char* name : {"cmbUnit", "spnPageWidth", "spnPageHeight", "spnLeft", "spnTop", "spnLabelWidth",
                             "spnLabelHeight", "spnPitchX", "spnPitchY", "spnColumns", "spnRows"})
        QVERIFY2(child<QWidget>(name)->isEnabled() == userFields, name);
    auto* startAt = child<QSpinBox>("spnStartAt");
    QCOMPARE(startAt->isEnabled(), startAtEnabled);
    QCOMPARE(startAt->minimum(), 1);
    QCOMPARE(startAt->maximum(), startAtMax);
    // The correction and the calibration page are for every stock.
    for (const char* name : {"spnOffsetX", "spnOffsetY", "spnScaleX", "spnScaleY", "cmdCalibrate", "cmdOK"})
        QVERIFY2(child<QWidget>(name)->isEnabled(), name);
    QCOMPARE(m_dialog->choice().stock.id, id);
}

void TestLabelSheetDialog::ranges_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    QTest::newRow("offset x") << "spnOffsetX" << -5.0 << 5.0 << 0.1 << 1;
    QTest::newRow("offset y") << "spnOffsetY" << -5.0 << 5.0 << 0.1 << 1;
    QTest::newRow("scale x") << "spnScaleX" << 99.0 << 101.0 << 0.1 << 1;
    QTest::newRow("scale y") << "spnScaleY" << 99.0 << 101.0 << 0.1 << 1;
}

void TestLabelSheetDialog::ranges()
{
    QFETCH(QString, name);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, step);
    QFETCH(int, decimals);
    open(SheetChoice());
    auto* box = child<QDoubleSpinBox>(qPrintable(name));
    QCOMPARE(box->minimum(), minimum);
    QCOMPARE(box->maximum(), maximum);
    QCOMPARE(box->singleStep(), step);
    QCOMPARE(box->decimals(), decimals);
    // The arrow keys step by a tenth and stop at the limits.
    box->setFocus();
    // Read before the key press, because the offsets and the scales start from different values
    // and the test needs only the difference.
    const double before = box->value();
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->value(), before + 0.1);
    typeInto(box, QString::number(maximum + 3));
    // Only the limit is checked: a box may refuse the keys or correct the value, and either way
    // must not pass the maximum. For an offset the text typed is 8, for a scale 104.
    QVERIFY(box->value() <= maximum);
    // typeInto() moved on with Tab, so the focus is brought back for the next keys.
    box->setFocus();
    // Page Down takes ten steps, here 10 x 0.1 = 1. From 5 to -5 needs ten presses and from 101 to
    // 99 two, so thirty also press on against the lower limit.
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(box, Qt::Key_PageDown);
    QCOMPARE(box->value(), minimum);
}

void TestLabelSheetDialog::lengthRangesFollowTheUnit_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("pageMin");
    QTest::addColumn<double>("pageMax");
    QTest::addColumn<double>("labelMin");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    // The two rows are the same limits in two units: 1 inch is 25.4 mm, 20 inches are 508 mm and
    // 0.1 inch is 2.54 mm. The step and the decimals are not converted but set for each unit.
    QTest::newRow("mm") << "mm" << 25.4 << 508.0 << 2.54 << 0.1 << 2;
    QTest::newRow("inches") << "inches" << 1.0 << 20.0 << 0.1 << 0.01 << 4;
}

void TestLabelSheetDialog::lengthRangesFollowTheUnit()
{
    QFETCH(QString, unit);
    QFETCH(double, pageMin);
    QFETCH(double, pageMax);
    QFETCH(double, labelMin);
    QFETCH(double, step);
    QFETCH(int, decimals);
    SheetChoice start = userChoice();
    // The dialog opens in the other unit, because choosing the entry already selected would emit
    // no change and the test would see only the state at opening.
    start.userUnit = unit == QStringLiteral("mm") ? LengthUnit::Inches : LengthUnit::Millimetres;
    open(start);
    // Turned to the unit by the user, from the other one.
    auto* units = child<QComboBox>("cmbUnit");
    units->setCurrentIndex(units->findText(unit));
    for (const char* name : {"spnPageWidth", "spnPageHeight"}) {
        auto* box = child<QDoubleSpinBox>(name);
        QCOMPARE(box->minimum(), pageMin);
        QCOMPARE(box->maximum(), pageMax);
    }
    for (const char* name : {"spnLabelWidth", "spnLabelHeight"})
        QCOMPARE(child<QDoubleSpinBox>(name)->minimum(), labelMin);
    for (const char* name : {"spnLeft", "spnTop", "spnPitchX", "spnPitchY"}) {
        QCOMPARE(child<QDoubleSpinBox>(name)->minimum(), 0.0);
        // Margins and pitches may be zero and go up to the largest page side, 508 mm or 20 inches.
        QCOMPARE(child<QDoubleSpinBox>(name)->maximum(), pageMax);
    }
    for (const char* name : {"spnPageWidth", "spnLeft", "spnLabelHeight", "spnPitchY"}) {
        QCOMPARE(child<QDoubleSpinBox>(name)->singleStep(), step);
        QCOMPARE(child<QDoubleSpinBox>(name)->decimals(), decimals);
    }
    for (const char* name : {"spnColumns", "spnRows"}) {
        QCOMPARE(child<QSpinBox>(name)->minimum(), 1);
        QCOMPARE(child<QSpinBox>(name)->maximum(), 50);
    }
    // The label is stored as 2.75 inches, and 2.75 x 25.4 = 69.85 mm.
    QCOMPARE(child<QDoubleSpinBox>("spnLabelWidth")->value(), unit == QStringLiteral("mm") ? 69.85 : 2.75);
    QCOMPARE(m_dialog->choice().userUnit, unit == QStringLiteral("mm") ? LengthUnit::Millimetres : LengthUnit::Inches);
}

void TestLabelSheetDialog::unitTurnsBackAndForth()
{
    SheetChoice start = userChoice();
    start.userSheet = defaultUserSheet(); // whole millimetres: 210 wide is 8.2677 inches, rounded
    start.stock = start.userSheet;
    start.userUnit = LengthUnit::Millimetres;
    open(start);
    auto* units = child<QComboBox>("cmbUnit");
    auto* width = child<QDoubleSpinBox>("spnPageWidth");
    QCOMPARE(width->value(), 210.0);
    units->setCurrentIndex(1);
    // 210 / 25.4 = 8.26771..., cut to the four decimals the box has for inches.
    QCOMPARE(width->value(), 8.2677);
    units->setCurrentIndex(0);
    // This alone would not reveal a rounded length, since 8.2677 x 25.4 = 209.9996 also shows as
    // 210.00. The stored width is compared next for that reason.
    QCOMPARE(width->value(), 210.0);
    // What was entered is kept as entered, not as the boxes rounded it.
    QCOMPARE(m_dialog->choice().userSheet.pageSize.width(), 210 / 25.4);
    // A length typed in inches is taken in inches.
    units->setCurrentIndex(1);
    typeInto(width, QStringLiteral("8.5"));
    QCOMPARE(m_dialog->choice().userSheet.pageSize.width(), 8.5);
    QCOMPARE(m_dialog->choice().stock.pageSize.width(), 8.5);
    // The height was not typed, so it must keep its exact value from the millimetre sheet even
    // though the width beside it was entered in inches.
    QCOMPARE(m_dialog->choice().userSheet.pageSize.height(), 297 / 25.4);
    units->setCurrentIndex(0);
    // 8.5 x 25.4 = 215.9.
    QCOMPARE(width->value(), 215.9);
}

void TestLabelSheetDialog::startAtFollowsTheGrid()
{
    SheetChoice start = userChoice();
    // The last of nine labels, so that any smaller grid forces the start down.
    start.startAt = 9;
    open(start);
    auto* startAt = child<QSpinBox>("spnStartAt");
    QCOMPARE(startAt->maximum(), 9);
    QCOMPARE(startAt->value(), 9);
    // Two rows of three leave 6 labels, then one column of two rows leaves 2. The shown start
    // drops with the maximum each time, from 9 to 6 to 2.
    typeInto(child<QSpinBox>("spnRows"), QStringLiteral("2"));
    QCOMPARE(startAt->maximum(), 6);
    QCOMPARE(startAt->value(), 6);
    typeInto(child<QSpinBox>("spnColumns"), QStringLiteral("1"));
    QCOMPARE(startAt->maximum(), 2);
    QCOMPARE(m_dialog->choice().startAt, 2);
    // Growing the grid again gives back the label asked for.
    typeInto(child<QSpinBox>("spnColumns"), QStringLiteral("3"));
    typeInto(child<QSpinBox>("spnRows"), QStringLiteral("3"));
    // The 9 first asked for must be remembered apart from the box, whose own value had gone down
    // to 2.
    QCOMPARE(startAt->maximum(), 9);
    QCOMPARE(startAt->value(), 9);
    // Typed beyond the last label, the box keeps to it.
    typeInto(startAt, QStringLiteral("12"));
    QVERIFY(startAt->value() <= 9);
    // Plain paper has one place; back on the sheet the position is as it was.
    typeInto(startAt, QStringLiteral("7"));
    // Going to plain paper shows 1 without forgetting the 7. On the way back pickStock() steps
    // through the built-in stocks, and their own maximums must not change it either.
    pickStock(QStringLiteral("plain"));
    QCOMPARE(startAt->value(), 1);
    QCOMPARE(m_dialog->choice().startAt, 1);
    pickStock(QStringLiteral("user"));
    QCOMPARE(startAt->value(), 7);
}

void TestLabelSheetDialog::sheetThatDoesNotFitIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    // Each row changes one field of nineUp(). Four columns would end at 0.25 + 4 x 2.75 = 11.25 on
    // a page 8.5 wide.
    QTest::newRow("a fourth column runs off the page") << "spnColumns"
                                                       << "4";
    // The grid would still fit the page, ending at 0.25 + 2 x 2.5 + 2.75 = 8, so it is the overlap
    // of the labels that must be noticed.
    QTest::newRow("pitch smaller than the label") << "spnPitchX"
                                                  << "2.5";
    // Again only an overlap: the last row ends at 0.5 + 2 x 3.25 + 3.5 = 10.5, inside the 11
    // inches, but 3.5 is more than the pitch of 3.25.
    QTest::newRow("labels taller than the pitch down") << "spnLabelHeight"
                                                       << "3.5";
    QTest::newRow("page narrower than the grid") << "spnPageWidth"
                                                 << "8";
    // 2 + 2 x 3.25 + 2.75 = 11.25, a quarter inch past the bottom of the page.
    QTest::newRow("margin pushes the grid off") << "spnTop"
                                                << "2";
}

void TestLabelSheetDialog::sheetThatDoesNotFitIsRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    open(userChoice());
    auto* problem = child<QLabel>("lblProblem");
    // The sheet as opened fits, so the message that appears below comes from the one value typed.
    QVERIFY(problem->isHidden());
    typeInto(child<QAbstractSpinBox>(qPrintable(name)), typed);
    QVERIFY(!m_dialog->problem().isEmpty());
    QVERIFY(problem->isVisible());
    QCOMPARE(problem->text(), m_dialog->problem());
    QVERIFY(!child<QPushButton>("cmdOK")->isEnabled());
    QVERIFY(!child<QPushButton>("cmdCalibrate")->isEnabled());
    // Enter does not accept it either.
    QTest::keyClick(child<QComboBox>("cmbStock"), Qt::Key_Return);
    QVERIFY(m_dialog->isVisible());
    // Rejected is also what result() gives before a dialog is closed, so it is the window still
    // being visible that shows Enter did nothing.
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    // Another stock can still be chosen; the user sheet is kept as typed for later.
    pickStock(QStringLiteral("plain"));
    QVERIFY(problem->isHidden());
    QVERIFY(child<QPushButton>("cmdOK")->isEnabled());
    QVERIFY(child<QPushButton>("cmdCalibrate")->isEnabled());
}

void TestLabelSheetDialog::okGivesTheChoiceTyped()
{
    // Opens on the default plain paper with the user sheet only stored, so the test also covers
    // changing to it.
    SheetChoice start;
    start.userSheet = nineUp();
    start.userUnit = LengthUnit::Inches;
    open(start);
    pickStock(QStringLiteral("user"));
    // Must follow the choice of stock: on plain paper the box is disabled and goes no further than
    // 1.
    typeInto(child<QSpinBox>("spnStartAt"), QStringLiteral("4"));
    typeInto(child<QDoubleSpinBox>("spnTop"), QStringLiteral("0.375"));
    typeInto(child<QDoubleSpinBox>("spnOffsetX"), QStringLiteral("-1.3"));
    typeInto(child<QDoubleSpinBox>("spnOffsetY"), QStringLiteral("2"));
    typeInto(child<QDoubleSpinBox>("spnScaleX"), QStringLiteral("100.7"));
    typeInto(child<QDoubleSpinBox>("spnScaleY"), QStringLiteral("99.1"));
    QTest::mouseClick(child<QPushButton>("cmdOK"), Qt::LeftButton);
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(!m_dialog->isVisible());
    const SheetChoice chosen = m_dialog->choice();
    QCOMPARE(chosen.stock.id, QStringLiteral("user"));
    QCOMPARE(chosen.stock.name, QStringLiteral("User sheet"));
    QVERIFY(!chosen.stock.plainPaper);
    // The top margin has to reach both the stock in use and the stored user sheet.
    QCOMPARE(chosen.stock.firstLabel, QPointF(0.25, 0.375));
    QCOMPARE(chosen.userSheet.firstLabel, QPointF(0.25, 0.375));
    QCOMPARE(chosen.startAt, 4);
    // Labels are counted along the row, so label 4 is the first of the second row: x stays 0.25
    // and y is 0.375 + 3.25 = 3.625.
    QCOMPARE(labelRect(chosen.stock, chosen.startAt), QRectF(0.25, 3.625, 2.75, 2.75));
    QCOMPARE(chosen.correction.offsetXMm, -1.3);
    QCOMPARE(chosen.correction.offsetYMm, 2.0);
    QCOMPARE(chosen.correction.scaleXPercent, 100.7);
    QCOMPARE(chosen.correction.scaleYPercent, 99.1);
    QVERIFY(m_calibrations.isEmpty());
}

void TestLabelSheetDialog::enterAccepts()
{
    // Enter in any field is OK, never the calibration page.
    for (const char* name : {"cmbStock", "spnStartAt", "spnPitchX", "spnScaleY"}) {
        // Enter closes the dialog, so each field gets a new one.
        open(userChoice());
        auto* field = child<QWidget>(name);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY2(!m_dialog->isVisible(), name);
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QVERIFY(m_calibrations.isEmpty());
    }
}

void TestLabelSheetDialog::cancelAndEscapeReject()
{
    // The first round presses the Cancel button, the second the Escape key, each with a changed
    // offset in the dialog.
    for (const bool escape : {false, true}) {
        open(userChoice());
        typeInto(child<QDoubleSpinBox>("spnOffsetX"), QStringLiteral("3"));
        if (escape)
            QTest::keyClick(child<QDoubleSpinBox>("spnOffsetX"), Qt::Key_Escape);
        else
            QTest::mouseClick(child<QPushButton>("cmdCancel"), Qt::LeftButton);
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    }
}

void TestLabelSheetDialog::calibrationGetsTheChoiceShown()
{
    open(userChoice());
    typeInto(child<QDoubleSpinBox>("spnOffsetY"), QStringLiteral("0.8"));
    // Two edits make the choice differ from the one passed to open(), so handing back the old
    // choice would fail. The horizontal offset, not edited, must still be 1.2.
    typeInto(child<QSpinBox>("spnColumns"), QStringLiteral("2"));
    QTest::mouseClick(child<QPushButton>("cmdCalibrate"), Qt::LeftButton);
    QCOMPARE(m_calibrations.size(), 1);
    // A reference into the list: do not use it after the second press below, which appends to the
    // list and may move its elements.
    const SheetChoice& printed = m_calibrations.first();
    QCOMPARE(printed.stock.id, QStringLiteral("user"));
    QCOMPARE(printed.stock.columns, 2);
    QCOMPARE(printed.correction.offsetYMm, 0.8);
    QCOMPARE(printed.correction.offsetXMm, 1.2);
    // The dialog stays open for the user to correct and try again.
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    // Reached with Tab, the button takes Enter itself.
    auto* button = child<QPushButton>("cmdCalibrate");
    button->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Return);
    // A second entry with the dialog still open means that Enter went to this button and not to
    // OK.
    QCOMPARE(m_calibrations.size(), 2);
    QVERIFY(m_dialog->isVisible());
}

void TestLabelSheetDialog::accessKeys_data()
{
    // The key travels through the table as a plain int and is cast back to Qt::Key in the test.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("target");
    QTest::newRow("Alt+S stock") << int(Qt::Key_S) << "cmbStock";
    QTest::newRow("Alt+L start at label") << int(Qt::Key_L) << "spnStartAt";
    QTest::newRow("Alt+U unit") << int(Qt::Key_U) << "cmbUnit";
    QTest::newRow("Alt+W page width") << int(Qt::Key_W) << "spnPageWidth";
    QTest::newRow("Alt+G page height") << int(Qt::Key_G) << "spnPageHeight";
    QTest::newRow("Alt+M left margin") << int(Qt::Key_M) << "spnLeft";
    QTest::newRow("Alt+T top margin") << int(Qt::Key_T) << "spnTop";
    QTest::newRow("Alt+D label width") << int(Qt::Key_D) << "spnLabelWidth";
    QTest::newRow("Alt+H label height") << int(Qt::Key_H) << "spnLabelHeight";
    QTest::newRow("Alt+P horizontal pitch") << int(Qt::Key_P) << "spnPitchX";
    QTest::newRow("Alt+V vertical pitch") << int(Qt::Key_V) << "spnPitchY";
    QTest::newRow("Alt+C columns") << int(Qt::Key_C) << "spnColumns";
    QTest::newRow("Alt+R rows") << int(Qt::Key_R) << "spnRows";
    QTest::newRow("Alt+X offset x") << int(Qt::Key_X) << "spnOffsetX";
    QTest::newRow("Alt+Y offset y") << int(Qt::Key_Y) << "spnOffsetY";
    QTest::newRow("Alt+A scale x") << int(Qt::Key_A) << "spnScaleX";
    QTest::newRow("Alt+E scale y") << int(Qt::Key_E) << "spnScaleY";
}

void TestLabelSheetDialog::accessKeys()
{
    QFETCH(int, key);
    QFETCH(QString, target);
    open(userChoice());
    // From a control elsewhere in the dialog.
    QWidget* from = target == QStringLiteral("spnScaleY") ? child<QWidget>("cmbStock") : child<QWidget>("spnScaleY");
    // Starting on the target itself would pass even with a dead shortcut, as the focus would
    // already be there. The row for spnScaleY therefore starts from the stock list.
    from->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), from);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), target);
}

// Collects the marked letters of the labels and the buttons into one map, since they share the Alt
// keys of the window. The total of 18 is the 17 fields listed in accessKeys_data() and the
// calibration button, so a new field with a letter changes both.
void TestLabelSheetDialog::accessKeysDoNotClash()
{
    open(userChoice());
    // Every marked letter of a caption or a button, with what it leads to.
    QMap<QChar, QStringList> letters;
    // Gives the letter after the first '&' in lower case, so that "&Top" and "&top" count as the
    // same key. Text without a mark, or with the '&' at its very end, gives a null QChar, which
    // the callers skip.
    const auto marked = [](const QString& text) {
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
    };
    for (QLabel* label : m_dialog->findChildren<QLabel*>()) {
        const QChar letter = marked(label->text());
        if (letter.isNull())
            continue;
        // A label cannot take the focus itself: its shortcut moves the focus to its buddy, so a
        // marked letter without one would lead nowhere.
        QVERIFY2(label->buddy(), qPrintable(label->text()));
        letters[letter].append(label->text());
    }
    for (QAbstractButton* button : m_dialog->findChildren<QAbstractButton*>()) {
        const QChar letter = marked(button->text());
        if (!letter.isNull())
            letters[letter].append(button->text());
    }
    // The map joins captions with the same letter in one list, and a failure prints them all.
    for (auto it = letters.cbegin(); it != letters.cend(); ++it)
        QVERIFY2(it.value().size() == 1, qPrintable(it.value().join(QStringLiteral(", "))));
    // Every field has its caption with a letter, and the button its own.
    QCOMPARE(letters.size(), 18);
    QCOMPARE(child<QPushButton>("cmdCalibrate")->text().remove(QLatin1Char('&')),
             QStringLiteral("Print Calibration Page"));
}

void TestLabelSheetDialog::tabOrder()
{
    open(userChoice());
    // The order has 20 controls, and the first is named again at the end to check that Tab comes
    // round to it.
    const QStringList expected = {
        "cmbStock",      "spnStartAt",     "cmbUnit",   "spnPageWidth", "spnPageHeight", "spnLeft",   "spnTop",
        "spnLabelWidth", "spnLabelHeight", "spnPitchX", "spnPitchY",    "spnColumns",    "spnRows",   "spnOffsetX",
        "spnOffsetY",    "spnScaleX",      "spnScaleY", "cmdCalibrate", "cmdOK",         "cmdCancel", "cmbStock"};
    QTRY_VERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), expected.first());
    for (qsizetype i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        QVERIFY(now);
        // A spin box's focus is on its text field.
        QWidget* control = qobject_cast<QLineEdit*>(now) && now->parentWidget() ? now->parentWidget() : now;
        QCOMPARE(control->objectName(), expected.at(i));
    }
}

void TestLabelSheetDialog::previewPicksTheLabel()
{
    open(userChoice());
    auto* preview = child<SheetPreview>("picSheet");
    const QRectF paper = preview->paperRect();
    // Checked first because the width is divided by below.
    QVERIFY(!paper.isEmpty());
    // The Letter page drawn upright, whole.
    QVERIFY(std::abs(paper.height() / paper.width() - 11 / 8.5) < 0.01);
    // The paper rectangle is in the widget's own coordinates, the same that mouseClick() and
    // labelAt() take.
    QVERIFY(QRectF(preview->rect()).contains(paper));
    // Pixels for one inch of the page, from its width of 8.5 inches.
    const double scale = paper.width() / 8.5;
    // Turns a place on the page in inches into a point of the widget. With paper 170 pixels wide
    // the scale is 20, and (4.375, 5.125) lies 87.5 right of and 102.5 below the paper's corner.
    const auto at = [&](double x, double y) { return (paper.topLeft() + QPointF(x, y) * scale).toPoint(); };
    auto* startAt = child<QSpinBox>("spnStartAt");
    // The middle of label 5, then of label 9; between labels, nothing.
    QTest::mouseClick(preview, Qt::LeftButton, {}, at(4.375, 5.125));
    // Label 5 is in the middle of the grid: its centre is 0.25 + 2.75 + 1.375 = 4.375 across and
    // 0.5 + 3.25 + 1.375 = 5.125 down.
    QCOMPARE(startAt->value(), 5);
    // Drawn filled in, the other labels left white.
    const QImage drawn = preview->grab().toImage();
    // The picture's pixels are the screen's: at twice the scale, two to a point each way.
    const auto pixel = [&](QPoint point) {
        return drawn.pixelColor((QPointF(point) * drawn.devicePixelRatio()).toPoint());
    };
    QCOMPARE(pixel(at(4.375, 5.125)), preview->palette().color(QPalette::Highlight));
    // A point near the centre of label 1, which is not the chosen label.
    QCOMPARE(pixel(at(1.6, 1.9)), QColor(Qt::white));
    QTest::mouseClick(preview, Qt::LeftButton, {}, at(7.1, 8.4));
    QCOMPARE(startAt->value(), 9);
    // The first row ends at 3.25 and the second begins at 3.75, so 3.5 down is in the gap.
    // labelAt() gives 0 there, and the click that follows must leave the start at 9.
    QCOMPARE(preview->labelAt(at(1.6, 3.5)), 0);
    QTest::mouseClick(preview, Qt::LeftButton, {}, at(1.6, 3.5));
    QCOMPARE(startAt->value(), 9);
    QCOMPARE(m_dialog->choice().startAt, 9);
    // A grid changed in the fields is the grid clicked on.
    typeInto(child<QSpinBox>("spnColumns"), QStringLiteral("1"));
    // With one column the labels end at 3 inches across, so the old place of label 5 is bare
    // paper. The second row now holds label 2 instead of label 4.
    QCOMPARE(preview->labelAt(at(4.375, 5.125)), 0);
    QCOMPARE(preview->labelAt(at(1.6, 5.125)), 2);
    // Plain paper has no labels to pick.
    pickStock(QStringLiteral("plain"));
    QCOMPARE(preview->labelAt(at(1.6, 1.6)), 0);
}

void TestLabelSheetDialog::fitsTheScreen_data()
{
    QTest::addColumn<QString>("stock");
    QTest::addColumn<bool>("problem"); // the user sheet's labels made to run off the page
    QTest::newRow("plain paper") << "plain" << false;
    QTest::newRow("the longest built-in name") << "letter-2.6875x2in-15" << false;
    QTest::newRow("user sheet") << "user" << false;
    QTest::newRow("user sheet with its problem shown") << "user" << true;
}

// However large the screen's pixels are (the same test runs at twice the scale), the whole dialog, its
// buttons included, lies inside the screen it opens on.
void TestLabelSheetDialog::fitsTheScreen()
{
    QFETCH(QString, stock);
    QFETCH(bool, problem);
    open(userChoice());
    pickStock(stock);
    if (problem) {
        // Nine columns would reach 0.25 + 9 x 2.75 = 25 inches, which brings up the message, and
        // its text needs room in the dialog too.
        typeInto(child<QSpinBox>("spnColumns"), QStringLiteral("9"));
        QVERIFY(child<QLabel>("lblProblem")->isVisible());
    }
    // Lets waiting layout and resize events take effect, so that the sizes measured are those
    // after the change of stock or the message.
    QCoreApplication::processEvents();
    const QRect screen = m_dialog->screen()->availableGeometry();
    // frameGeometry() counts the title bar and borders, and availableGeometry() leaves out what
    // the desktop keeps for itself, such as a task bar.
    const QRect dialog = m_dialog->frameGeometry();
    QVERIFY2(screen.contains(dialog), qPrintable(QStringLiteral("%1 x %2 at %3, %4 on a screen of %5 x %6")
                                                     .arg(dialog.width())
                                                     .arg(dialog.height())
                                                     .arg(dialog.x())
                                                     .arg(dialog.y())
                                                     .arg(screen.width())
                                                     .arg(screen.height())));
    for (const char* name : {"cmdOK", "cmdCancel", "cmdCalibrate", "picSheet"}) {
        auto* widget = child<QWidget>(name);
        // A widget's position is relative to its parent, so it is mapped to the screen's
        // coordinates before the two rectangles are compared.
        const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        QVERIFY2(widget->isVisible() && screen.contains(global), name);
    }
}

// Supplies main() with the QApplication the widgets need. The .moc file is included below because
// the Q_OBJECT class is declared in this source file, and its generated code needs that
// declaration above it.
QTEST_MAIN(TestLabelSheetDialog)
#include "TestLabelSheetDialog.moc"
