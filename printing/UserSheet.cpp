/*
 * Holds the rules for a sheet whose grid the user describes: a default, a check and the unit
 * conversion. userSheetProblem returns the message for the first rule broken, empty when there is
 * none, and checkedUserSheet uses it to choose between the given sheet and the default. The
 * sheet's own lengths are in inches throughout.
 */
#include "printing/UserSheet.h"

#include <cmath>

namespace {
// Lengths typed in millimetres, and kept as text, miss the page's edge by rounding errors: a
// thousandth of an inch is far below what a printer shows, so that still fits.
constexpr double slackInches = 0.001;

bool within(double value, double low, double high)
{
    // A NaN or infinite value fails here, and the slack applies at both ends.
    return std::isfinite(value) && value >= low - slackInches && value <= high + slackInches;
}
} // namespace

QString userSheetId()
{
    return QStringLiteral("user");
}

QString userSheetName()
{
    return QStringLiteral("User sheet");
}

LabelStock defaultUserSheet()
{
    LabelStock sheet;
    sheet.id = userSheetId();
    sheet.name = userSheetName();
    // In millimetres, the right edge comes to 20 + 100 + 70 = 190 of 210, so the grid passes
    // userSheetProblem. It has to, since checkedUserSheet returns this sheet unchecked.
    sheet.pageSize = QSizeF(210 / mmPerInch, 297 / mmPerInch);
    sheet.firstLabel = QPointF(20 / mmPerInch, 20 / mmPerInch);
    sheet.labelSize = QSizeF(70 / mmPerInch, 70 / mmPerInch);
    sheet.pitchX = 100 / mmPerInch;
    sheet.pitchY = 90 / mmPerInch;
    sheet.columns = 2;
    sheet.rows = 3;
    return sheet;
}

QString userSheetProblem(const LabelStock& sheet)
{
    const double pageW = sheet.pageSize.width(), pageH = sheet.pageSize.height();
    const double labelW = sheet.labelSize.width(), labelH = sheet.labelSize.height();
    if (!within(pageW, userPageMinInches, userPageMaxInches) || !within(pageH, userPageMinInches, userPageMaxInches))
        return QStringLiteral("The page must be 1 to 20 inches (25.4 to 508 mm) each way.");
    if (!within(labelW, userLabelMinInches, pageW) || !within(labelH, userLabelMinInches, pageH))
        return QStringLiteral("A label must be at least 0.1 inch (2.54 mm) each way and fit on the page.");
    if (!within(sheet.firstLabel.x(), 0, pageW) || !within(sheet.firstLabel.y(), 0, pageH))
        return QStringLiteral("The margins must lie on the page.");
    if (sheet.columns < 1 || sheet.columns > userGridMax || sheet.rows < 1 || sheet.rows > userGridMax)
        return QStringLiteral("Columns and rows must be 1 to %1.").arg(userGridMax);
    // Checked even for one column or row: an infinite pitch times zero would be NaN, and the edge
    // comparisons below would let it through.
    if (!within(sheet.pitchX, 0, userPageMaxInches) || !within(sheet.pitchY, 0, userPageMaxInches))
        return QStringLiteral("The pitch must be 0 to 20 inches (508 mm).");
    // With one label across (or down) the pitch that way is never used.
    if (sheet.columns > 1 && sheet.pitchX < labelW - slackInches)
        return QStringLiteral("The horizontal pitch is smaller than the label's width.");
    if (sheet.rows > 1 && sheet.pitchY < labelH - slackInches)
        return QStringLiteral("The vertical pitch is smaller than the label's height.");
    // The far edge of the last label: 3 rows have only 2 pitches between them, so the default
    // sheet ends at 20 + 2 * 90 + 70 = 270 mm.
    const double right = sheet.firstLabel.x() + (sheet.columns - 1) * sheet.pitchX + labelW;
    const double bottom = sheet.firstLabel.y() + (sheet.rows - 1) * sheet.pitchY + labelH;
    if (right > pageW + slackInches)
        return QStringLiteral("The labels run off the right edge of the page.");
    if (bottom > pageH + slackInches)
        return QStringLiteral("The labels run off the bottom edge of the page.");
    return {};
}

LabelStock checkedUserSheet(const LabelStock& sheet)
{
    if (!userSheetProblem(sheet).isEmpty())
        return defaultUserSheet();
    LabelStock checked = sheet;
    // The identity is set whatever the caller gave, since checkedChoice recognises the user sheet
    // by its id; plainPaper left true would pin the position to 1.
    checked.id = userSheetId();
    checked.name = userSheetName();
    checked.plainPaper = false;
    return checked;
}

double toInches(double value, LengthUnit unit)
{
    return unit == LengthUnit::Millimetres ? value / mmPerInch : value;
}

double fromInches(double inches, LengthUnit unit)
{
    return unit == LengthUnit::Millimetres ? inches * mmPerInch : inches;
}

int unitDecimals(LengthUnit unit)
{
    // lengthText stores two decimals more than these.
    return unit == LengthUnit::Millimetres ? 2 : 4;
}
