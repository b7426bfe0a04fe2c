/*
 * Lets the user choose the stock to print labels on, describe a sheet of their own and correct the
 * printer's offset and scale. The constructor builds the controls, fills them from the checked
 * initial choice and only then connects their signals. The user sheet lives in m_user in inches;
 * showUserSheet writes it to the boxes and userFieldChanged reads back the one box that was
 * edited. A change of stock or of a sheet figure ends in refresh, which brings the start position,
 * the preview, the problem text and the buttons into line, and choice gathers the result from the
 * controls and m_user.
 */
#include "ui/print/LabelSheetDialog.h"

#include "printing/SheetSettings.h"
#include "printing/UserSheet.h"
#include "ui/print/SheetPreview.h"
#include "ui/widgets/Controls.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Characters of a stock's name the stock box makes room for.
constexpr int stockNameShown = 28;

// The label is made without a parent; the layout it is put in hands it to the dialog or group box.
// The buddy is what the caption's marked letter moves the focus to.
QLabel* caption(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}
} // namespace

LabelSheetDialog::LabelSheetDialog(const SheetChoice& initial, CalibrationPrinter printCalibration, QWidget* parent)
    : QDialog(parent), m_printCalibration(std::move(printCalibration))
{
    const SheetChoice start = checkedChoice(initial);
    m_user = start.userSheet;
    m_unit = start.userUnit;
    m_startAt = start.startAt;
    m_stocks = builtInStocks();
    // The list takes a copy of the user sheet, which serves only for its name and id in the stock
    // box. Later edits go to m_user alone, so the figures must be read from there.
    m_stocks.append(m_user);

    setObjectName(QStringLiteral("dlgLabelSheet"));
    setWindowTitle(QStringLiteral("Label Sheet"));

    // The builders read m_stocks and m_unit, so both are set above. All the controls, picSheet
    // included, must exist before placeBoxes and chainTabOrder run, and before the first refresh
    // below.
    QFormLayout* stock = stockRows(start.stock.id);
    QGroupBox* userSheet = userSheetBox();
    QGroupBox* correction = printerCorrectionBox(start.correction);
    QDialogButtonBox* buttons = dialogButtons();
    picSheet = new SheetPreview;
    placeBoxes(stock, userSheet, correction, buttons);
    chainTabOrder();

    // Called directly, as nothing is connected yet: the first fills the user sheet's boxes, the
    // second sets the tool tip, the enabled states and the preview for the initial stock.
    showUserSheet();
    stockChanged();
    cmbStock->setFocus();

    connect(cmbStock, &QComboBox::currentIndexChanged, this, &LabelSheetDialog::stockChanged);
    connect(cmbUnit, &QComboBox::currentIndexChanged, this, &LabelSheetDialog::unitChanged);
    // Reached only when the position is changed by the user or by a click in the preview, since
    // refresh blocks this signal. So m_startAt holds what was asked for, not what a smaller sheet
    // cut it down to.
    connect(spnStartAt, &QSpinBox::valueChanged, this, [this](int value) {
        m_startAt = value;
        picSheet->setSheet(chosenStock(), value);
    });
    // A click goes through the spin box, whose own change signal then stores the position and
    // redraws the preview.
    connect(picSheet, &SheetPreview::labelClicked, spnStartAt, &QSpinBox::setValue);
    for (QDoubleSpinBox* box :
         {spnPageWidth, spnPageHeight, spnLeft, spnTop, spnLabelWidth, spnLabelHeight, spnPitchX, spnPitchY})
        connect(box, &QDoubleSpinBox::valueChanged, this, &LabelSheetDialog::userFieldChanged);
    for (QSpinBox* box : {spnColumns, spnRows})
        connect(box, &QSpinBox::valueChanged, this, &LabelSheetDialog::userFieldChanged);
    // The choice is read at the click, so the page is printed with corrections not yet accepted.
    // Without a printing routine the button does nothing.
    connect(cmdCalibrate, &QPushButton::clicked, this, [this] {
        if (m_printCalibration)
            m_printCalibration(choice());
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QFormLayout* LabelSheetDialog::stockRows(const QString& stockId)
{
    cmbStock = new QComboBox;
    cmbStock->setObjectName(QStringLiteral("cmbStock"));
    // The id goes in as the item's data, and the chosen stock is found by it rather than by its
    // row.
    for (const LabelStock& stock : std::as_const(m_stocks))
        cmbStock->addItem(stock.name, stock.id);
    // findData gives -1 for an id that is not listed; max turns that into the first row.
    cmbStock->setCurrentIndex(std::max(0, cmbStock->findData(stockId)));
    // The sheets' names are long: the box shows the first words and its list opens wide enough for all.
    cmbStock->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbStock->setMinimumContentsLength(stockNameShown);
    spnStartAt = new QSpinBox;
    spnStartAt->setObjectName(QStringLiteral("spnStartAt"));
    wheelOnlyWithFocus(cmbStock);
    wheelOnlyWithFocus(spnStartAt);
    auto* rows = new QFormLayout;
    rows->addRow(caption(QStringLiteral("&Stock:"), cmbStock), cmbStock);
    rows->addRow(caption(QStringLiteral("Start at &label:"), spnStartAt), spnStartAt);
    return rows;
}

QGroupBox* LabelSheetDialog::userSheetBox()
{
    fraUserSheet = new QGroupBox(QStringLiteral("User sheet"));
    fraUserSheet->setObjectName(QStringLiteral("fraUserSheet"));
    cmbUnit = new QComboBox;
    cmbUnit->setObjectName(QStringLiteral("cmbUnit"));
    cmbUnit->addItem(QStringLiteral("mm"));
    cmbUnit->addItem(QStringLiteral("inches"));
    // Row 0 is mm and row 1 is inches; unitChanged reads the row back by the same order.
    cmbUnit->setCurrentIndex(m_unit == LengthUnit::Inches ? 1 : 0);
    wheelOnlyWithFocus(cmbUnit);
    spnPageWidth = lengthBox(QStringLiteral("spnPageWidth"));
    spnPageHeight = lengthBox(QStringLiteral("spnPageHeight"));
    spnLeft = lengthBox(QStringLiteral("spnLeft"));
    spnTop = lengthBox(QStringLiteral("spnTop"));
    spnLabelWidth = lengthBox(QStringLiteral("spnLabelWidth"));
    spnLabelHeight = lengthBox(QStringLiteral("spnLabelHeight"));
    spnPitchX = lengthBox(QStringLiteral("spnPitchX"));
    spnPitchY = lengthBox(QStringLiteral("spnPitchY"));
    spnColumns = new QSpinBox;
    spnColumns->setObjectName(QStringLiteral("spnColumns"));
    spnRows = new QSpinBox;
    spnRows->setObjectName(QStringLiteral("spnRows"));
    // At least one column and one row, so the grid has a label to print on. Unlike the lengths,
    // these ranges do not depend on the unit and are set once.
    for (QSpinBox* box : {spnColumns, spnRows}) {
        box->setRange(1, userGridMax);
        wheelOnlyWithFocus(box);
    }
    lblProblem = new QLabel;
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setWordWrap(true);

    auto* grid = new QGridLayout(fraUserSheet);
    int row = 0;
    grid->addWidget(caption(QStringLiteral("&Unit:"), cmbUnit), row, 0);
    grid->addWidget(cmbUnit, row++, 1);
    // Puts two captioned boxes side by side in four columns. It shares row by reference and moves
    // it on after the last box, so the order of the calls is the order on screen.
    const auto addPair = [&](const QString& leftText, QWidget* leftBox, const QString& rightText, QWidget* rightBox) {
        grid->addWidget(caption(leftText, leftBox), row, 0);
        grid->addWidget(leftBox, row, 1);
        grid->addWidget(caption(rightText, rightBox), row, 2);
        grid->addWidget(rightBox, row++, 3);
    };
    addPair(QStringLiteral("Page &width:"), spnPageWidth, QStringLiteral("Page hei&ght:"), spnPageHeight);
    addPair(QStringLiteral("Left &margin:"), spnLeft, QStringLiteral("&Top margin:"), spnTop);
    addPair(QStringLiteral("Label wi&dth:"), spnLabelWidth, QStringLiteral("Label &height:"), spnLabelHeight);
    addPair(QStringLiteral("Horizontal &pitch:"), spnPitchX, QStringLiteral("&Vertical pitch:"), spnPitchY);
    addPair(QStringLiteral("&Columns:"), spnColumns, QStringLiteral("&Rows:"), spnRows);
    // The problem text spans all four columns in the row left after the unit and the five pairs,
    // row 6.
    grid->addWidget(lblProblem, row, 0, 1, 4);
    return fraUserSheet;
}

QGroupBox* LabelSheetDialog::printerCorrectionBox(const PrinterCorrection& correction)
{
    auto* box = new QGroupBox(QStringLiteral("Printer correction"));
    box->setObjectName(QStringLiteral("fraCorrection"));
    // Offsets go up to 5 mm either way and scales stay within 1 percent of 100, which is no
    // scaling. A value outside is pulled to the nearest limit: an offset of 7 shows as 5, and
    // choice returns 5.
    spnOffsetX = correctionBox(QStringLiteral("spnOffsetX"), -5, 5, correction.offsetXMm);
    spnOffsetY = correctionBox(QStringLiteral("spnOffsetY"), -5, 5, correction.offsetYMm);
    spnScaleX = correctionBox(QStringLiteral("spnScaleX"), 99, 101, correction.scaleXPercent);
    spnScaleY = correctionBox(QStringLiteral("spnScaleY"), 99, 101, correction.scaleYPercent);
    cmdCalibrate = new QPushButton(QStringLiteral("Print Cal&ibration Page"));
    cmdCalibrate->setObjectName(QStringLiteral("cmdCalibrate"));
    auto* grid = new QGridLayout(box);
    grid->addWidget(caption(QStringLiteral("Offset &x (mm):"), spnOffsetX), 0, 0);
    grid->addWidget(spnOffsetX, 0, 1);
    grid->addWidget(caption(QStringLiteral("Offset &y (mm):"), spnOffsetY), 0, 2);
    grid->addWidget(spnOffsetY, 0, 3);
    grid->addWidget(caption(QStringLiteral("Sc&ale x (%):"), spnScaleX), 1, 0);
    grid->addWidget(spnScaleX, 1, 1);
    grid->addWidget(caption(QStringLiteral("Scal&e y (%):"), spnScaleY), 1, 2);
    grid->addWidget(spnScaleY, 1, 3);
    grid->addWidget(cmdCalibrate, 2, 0, 1, 4, Qt::AlignLeft);
    return box;
}

QDialogButtonBox* LabelSheetDialog::dialogButtons()
{
    // The buttons' texts are set here: a desktop theme may otherwise give them marked letters that clash
    // with the captions'.
    auto* buttons = new QDialogButtonBox;
    cmdOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    return buttons;
}

void LabelSheetDialog::placeBoxes(QFormLayout* stock, QGroupBox* userSheet, QGroupBox* correction,
                                  QDialogButtonBox* buttons)
{
    auto* fields = new QVBoxLayout;
    fields->addLayout(stock);
    fields->addWidget(userSheet);
    fields->addWidget(correction);
    auto* body = new QHBoxLayout;
    body->addLayout(fields);
    body->addWidget(picSheet);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(buttons);
    // Holds the dialog at the size its contents ask for, so it grows and shrinks as lblProblem
    // appears and goes, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Made the default once it is in the dialog: set before, the first button of the dialog took Enter.
    cmdOK->setDefault(true);
}

// Must run after placeBoxes: Qt links two widgets in the tab order only when they are in the same
// window. A field added to the dialog needs its place in this list.
void LabelSheetDialog::chainTabOrder()
{
    const QList<QWidget*> order{cmbStock,  spnStartAt, cmbUnit,       spnPageWidth,   spnPageHeight,
                                spnLeft,   spnTop,     spnLabelWidth, spnLabelHeight, spnPitchX,
                                spnPitchY, spnColumns, spnRows,       spnOffsetX,     spnOffsetY,
                                spnScaleX, spnScaleY,  cmdCalibrate,  cmdOK,          cmdCancel};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Range, decimals and step are left out here because they depend on the unit; showUserSheet sets
// them, and must do so before the box is used.
QDoubleSpinBox* LabelSheetDialog::lengthBox(const QString& name)
{
    auto* box = new QDoubleSpinBox;
    box->setObjectName(name);
    wheelOnlyWithFocus(box);
    return box;
}

QDoubleSpinBox* LabelSheetDialog::correctionBox(const QString& name, double low, double high, double value)
{
    auto* box = new QDoubleSpinBox;
    box->setObjectName(name);
    box->setDecimals(1);
    box->setSingleStep(0.1);
    // The range comes before the value: a new box ends at 99.99 and starts at 0, so a scale of 100
    // or an offset of -1 set first would be cut. The decimals come first of all, since limits and
    // value are rounded to them.
    box->setRange(low, high);
    box->setValue(value);
    wheelOnlyWithFocus(box);
    return box;
}

bool LabelSheetDialog::userChosen() const
{
    return cmbStock->currentData().toString() == userSheetId();
}

LabelStock LabelSheetDialog::chosenStock() const
{
    // The user sheet comes from m_user, which has the current edits; the other stocks are looked
    // up by id.
    return userChosen() ? m_user : stockById(cmbStock->currentData().toString());
}

// The user sheet into its boxes, in the unit chosen; the boxes round what they show, the sheet keeps
// what was entered, so turning the unit back and forth changes nothing.
void LabelSheetDialog::showUserSheet()
{
    const int decimals = unitDecimals(m_unit);
    const double step = m_unit == LengthUnit::Millimetres ? 0.1 : 0.01;
    // Signals are blocked because a new range or value would otherwise reach userFieldChanged,
    // which would store the rounded figure. With two decimals a page width of 210 mm shows as 8.27
    // inches, and read back that would make 210.06 mm. The decimals are set before the range and
    // the value, which are rounded to them.
    const auto show = [&](QDoubleSpinBox* box, double lowInches, double highInches, double inches) {
        const QSignalBlocker blocker(box);
        box->setDecimals(decimals);
        box->setSingleStep(step);
        box->setRange(fromInches(lowInches, m_unit), fromInches(highInches, m_unit));
        box->setValue(fromInches(inches, m_unit));
    };
    show(spnPageWidth, userPageMinInches, userPageMaxInches, m_user.pageSize.width());
    show(spnPageHeight, userPageMinInches, userPageMaxInches, m_user.pageSize.height());
    show(spnLeft, 0, userPageMaxInches, m_user.firstLabel.x());
    show(spnTop, 0, userPageMaxInches, m_user.firstLabel.y());
    show(spnLabelWidth, userLabelMinInches, userPageMaxInches, m_user.labelSize.width());
    show(spnLabelHeight, userLabelMinInches, userPageMaxInches, m_user.labelSize.height());
    show(spnPitchX, 0, userPageMaxInches, m_user.pitchX);
    show(spnPitchY, 0, userPageMaxInches, m_user.pitchY);
    // Both blockers last to the end of the routine, so neither count is reported as an edit.
    const QSignalBlocker blockColumns(spnColumns), blockRows(spnRows);
    spnColumns->setValue(m_user.columns);
    spnRows->setValue(m_user.rows);
}

void LabelSheetDialog::userFieldChanged()
{
    // Only the box that changed is read back, so the others keep their unrounded lengths.
    auto* changed = sender();
    // m_unit must be the unit the boxes show at this moment, or the length is converted wrongly.
    const auto take = [&](QDoubleSpinBox* box) { return toInches(box->value(), m_unit); };
    if (changed == spnPageWidth)
        m_user.pageSize.setWidth(take(spnPageWidth));
    else if (changed == spnPageHeight)
        m_user.pageSize.setHeight(take(spnPageHeight));
    else if (changed == spnLeft)
        m_user.firstLabel.setX(take(spnLeft));
    else if (changed == spnTop)
        m_user.firstLabel.setY(take(spnTop));
    else if (changed == spnLabelWidth)
        m_user.labelSize.setWidth(take(spnLabelWidth));
    else if (changed == spnLabelHeight)
        m_user.labelSize.setHeight(take(spnLabelHeight));
    else if (changed == spnPitchX)
        m_user.pitchX = take(spnPitchX);
    else if (changed == spnPitchY)
        m_user.pitchY = take(spnPitchY);
    else if (changed == spnColumns)
        m_user.columns = spnColumns->value();
    else if (changed == spnRows)
        m_user.rows = spnRows->value();
    refresh();
}

void LabelSheetDialog::unitChanged()
{
    // The unit is switched first, then every length box is refilled in it with signals blocked. No
    // refresh is needed: the sheet itself is kept in inches and has not changed, so the preview
    // and the problem text still hold.
    m_unit = cmbUnit->currentIndex() == 1 ? LengthUnit::Inches : LengthUnit::Millimetres;
    showUserSheet();
}

void LabelSheetDialog::stockChanged()
{
    // The box may show only the name's beginning.
    cmbStock->setToolTip(cmbStock->currentText());
    // With another stock chosen the user sheet's boxes are greyed but keep their figures.
    fraUserSheet->setEnabled(userChosen());
    refresh();
}

void LabelSheetDialog::refresh()
{
    const LabelStock stock = chosenStock();
    {
        // Blocked so that cutting the position to the sheet does not overwrite m_startAt. Asked
        // for label 12, a sheet of 8 shows 8, and going back to a sheet of 30 shows 12 again.
        // Plain paper allows only 1, and max keeps the range valid for a sheet without labels.
        const QSignalBlocker blocker(spnStartAt);
        spnStartAt->setRange(1, stock.plainPaper ? 1 : std::max(1, stock.labelCount()));
        spnStartAt->setValue(m_startAt);
    }
    spnStartAt->setEnabled(!stock.plainPaper);
    // Takes the box's value, not m_startAt, since only the box is sure to be within this stock's
    // labels.
    picSheet->setSheet(stock, spnStartAt->value());
    const QString why = problem();
    lblProblem->setText(why);
    lblProblem->setVisible(!why.isEmpty());
    // A user sheet with a problem can be neither accepted nor used for a calibration page until
    // its figures are mended or another stock is chosen.
    cmdOK->setEnabled(why.isEmpty());
    cmdCalibrate->setEnabled(why.isEmpty());
}

QString LabelSheetDialog::problem() const
{
    // Faulty figures in the user sheet do not hold up a different stock.
    return userChosen() ? userSheetProblem(m_user) : QString();
}

SheetChoice LabelSheetDialog::choice() const
{
    SheetChoice result;
    result.stock = chosenStock();
    // The position as limited to the chosen stock, which may be lower than the one kept in
    // m_startAt.
    result.startAt = spnStartAt->value();
    result.correction.offsetXMm = spnOffsetX->value();
    result.correction.offsetYMm = spnOffsetY->value();
    result.correction.scaleXPercent = spnScaleX->value();
    result.correction.scaleYPercent = spnScaleY->value();
    // Taken from m_user rather than the boxes, so the lengths come back without the boxes'
    // rounding.
    result.userSheet = m_user;
    result.userUnit = m_unit;
    return result;
}
