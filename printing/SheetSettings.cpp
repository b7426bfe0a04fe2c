/*
 * Turns a sheet choice into text values in one QSettings group and back. Reading parses each
 * value, replaces or clamps what it cannot use, and passes the result to checkedChoice; writing
 * goes through the same function first, so both directions agree on stock, user sheet and
 * position. The user sheet's lengths are inches in memory but stored in the user's unit, so the
 * unit is read before them.
 */
#include "printing/SheetSettings.h"

#include "platform/SettingsGroups.h"

#include "printing/UserSheet.h"

#include <QSettings>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
const QString keyStock = QStringLiteral("LabelStock");
const QString keyStartAt = QStringLiteral("LabelStartAt");
const QString keyOffsetX = QStringLiteral("PrinterOffsetX");
const QString keyOffsetY = QStringLiteral("PrinterOffsetY");
const QString keyScaleX = QStringLiteral("PrinterScaleX");
const QString keyScaleY = QStringLiteral("PrinterScaleY");
const QString keyUnit = QStringLiteral("UserSheetUnit");
const QString keyPageWidth = QStringLiteral("UserSheetPageWidth");
const QString keyPageHeight = QStringLiteral("UserSheetPageHeight");
const QString keyLeft = QStringLiteral("UserSheetLeft");
const QString keyTop = QStringLiteral("UserSheetTop");
const QString keyLabelWidth = QStringLiteral("UserSheetLabelWidth");
const QString keyLabelHeight = QStringLiteral("UserSheetLabelHeight");
const QString keyPitchX = QStringLiteral("UserSheetPitchX");
const QString keyPitchY = QStringLiteral("UserSheetPitchY");
const QString keyColumns = QStringLiteral("UserSheetColumns");
const QString keyRows = QStringLiteral("UserSheetRows");

const QString unitMm = QStringLiteral("mm");
const QString unitInches = QStringLiteral("in");

// These limits are whole tenths, so a value rounded to a tenth and then clamped to them still sits
// on a spin box step.
constexpr double offsetLimitMm = 5.0;
constexpr double scaleLowPercent = 99.0;
constexpr double scaleHighPercent = 101.0;

// A value the settings hold, as text: a value with a comma in it reads back as a list, which is no number.
QString readText(QSettings& settings, const QString& key)
{
    // The group is part of the key, so reading opens no group, unlike writing; with a group
    // already open on the settings this would look one level too deep.
    const QVariant value = settings.value(settingsGroup() + QLatin1Char('/') + key);
    return value.typeId() == QMetaType::QStringList ? QString() : value.toString().trimmed();
}

std::optional<double> readNumber(QSettings& settings, const QString& key)
{
    bool ok = false;
    const double value = readText(settings, key).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> readWhole(QSettings& settings, const QString& key)
{
    bool ok = false;
    // toInt refuses a fraction, so "2.5" gives nothing rather than 2.
    const int value = readText(settings, key).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// The spin boxes' steps are tenths; a value between two steps is taken as the nearer one.
double tenths(double value)
{
    return std::round(value * 10) / 10;
}

double readCorrection(QSettings& settings, const QString& key, double low, double high, double fallback)
{
    const std::optional<double> value = readNumber(settings, key);
    if (!value)
        return fallback;
    // With the offset limits, 7.32 is rounded to 7.3 and then clamped to 5. The fallback above is
    // returned as given, so it must lie within the limits itself.
    return std::clamp(tenths(*value), low, high);
}

std::optional<LabelStock> readUserSheet(QSettings& settings, LengthUnit unit)
{
    const std::optional<double> pageW = readNumber(settings, keyPageWidth), pageH = readNumber(settings, keyPageHeight),
                                left = readNumber(settings, keyLeft), top = readNumber(settings, keyTop),
                                labelW = readNumber(settings, keyLabelWidth),
                                labelH = readNumber(settings, keyLabelHeight), pitchX = readNumber(settings, keyPitchX),
                                pitchY = readNumber(settings, keyPitchY);
    const std::optional<int> columns = readWhole(settings, keyColumns), rows = readWhole(settings, keyRows);
    // All ten values or none: a single missing or unreadable one drops the sheet, so stored and
    // default sizes are never mixed.
    if (!pageW || !pageH || !left || !top || !labelW || !labelH || !pitchX || !pitchY || !columns || !rows)
        return std::nullopt;
    LabelStock sheet;
    sheet.id = userSheetId();
    sheet.name = userSheetName();
    sheet.pageSize = QSizeF(toInches(*pageW, unit), toInches(*pageH, unit));
    sheet.firstLabel = QPointF(toInches(*left, unit), toInches(*top, unit));
    sheet.labelSize = QSizeF(toInches(*labelW, unit), toInches(*labelH, unit));
    sheet.pitchX = toInches(*pitchX, unit);
    sheet.pitchY = toInches(*pitchY, unit);
    sheet.columns = *columns;
    sheet.rows = *rows;
    if (!userSheetProblem(sheet).isEmpty())
        return std::nullopt;
    return sheet;
}

// A length in the unit it is shown in, as short as it goes: 70 mm is "70", not "70.00000000000001".
QString lengthText(double inches, LengthUnit unit)
{
    const double value = fromInches(inches, unit);
    // Two decimals beyond unitDecimals: four for millimetres, six for inches. 70.00000000000001
    // times 10000 rounds to 700000 and divides back to 70; the 'g' format then leaves out trailing
    // zeros.
    const double scale = std::pow(10.0, unitDecimals(unit) + 2);
    return QString::number(std::round(value * scale) / scale, 'g', 12);
}
} // namespace

LabelStock choiceUserSheet(const SheetChoice& choice)
{
    // When the user sheet is the chosen stock, the copy in stock wins over the one in userSheet,
    // so a change made there is kept.
    if (choice.stock.id == userSheetId())
        return checkedUserSheet(choice.stock);
    return checkedUserSheet(choice.userSheet);
}

SheetChoice checkedChoice(SheetChoice choice)
{
    // The order matters: the stock may be a copy of the checked user sheet, and the position is
    // limited by that stock's label count. On a stock of 6 labels, 9 becomes 6 and 0 becomes 1.
    choice.userSheet = choiceUserSheet(choice);
    choice.stock = choice.stock.id == userSheetId() ? choice.userSheet : stockById(choice.stock.id);
    choice.startAt = choice.stock.plainPaper ? 1 : std::clamp(choice.startAt, 1, choice.stock.labelCount());
    return choice;
}

SheetChoice readSheetSettings(QSettings& settings)
{
    SheetChoice choice;
    const QString unitText = readText(settings, keyUnit);
    // Anything but "in", in upper or lower case, counts as millimetres, a missing key included.
    choice.userUnit =
        unitText.compare(unitInches, Qt::CaseInsensitive) == 0 ? LengthUnit::Inches : LengthUnit::Millimetres;
    // Read whichever stock is chosen, so the user sheet's sizes survive while another stock is in
    // use.
    choice.userSheet = readUserSheet(settings, choice.userUnit).value_or(defaultUserSheet());

    const QString id = readText(settings, keyStock);
    choice.stock = id == userSheetId() ? choice.userSheet : stockById(id);
    choice.startAt = readWhole(settings, keyStartAt).value_or(1);

    choice.correction.offsetXMm = readCorrection(settings, keyOffsetX, -offsetLimitMm, offsetLimitMm, 0);
    choice.correction.offsetYMm = readCorrection(settings, keyOffsetY, -offsetLimitMm, offsetLimitMm, 0);
    choice.correction.scaleXPercent = readCorrection(settings, keyScaleX, scaleLowPercent, scaleHighPercent, 100);
    choice.correction.scaleYPercent = readCorrection(settings, keyScaleY, scaleLowPercent, scaleHighPercent, 100);
    return checkedChoice(choice);
}

bool writeSheetSettings(QSettings& settings, const SheetChoice& choice)
{
    const SheetChoice checked = checkedChoice(choice);
    const LabelStock& user = checked.userSheet;
    const LengthUnit unit = checked.userUnit;
    const auto correctionText = [](double value) { return QString::number(tenths(value), 'f', 1); };
    settings.beginGroup(settingsGroup());
    settings.setValue(keyStock, checked.stock.id);
    settings.setValue(keyStartAt, QString::number(checked.startAt));
    settings.setValue(keyOffsetX, correctionText(checked.correction.offsetXMm));
    settings.setValue(keyOffsetY, correctionText(checked.correction.offsetYMm));
    settings.setValue(keyScaleX, correctionText(checked.correction.scaleXPercent));
    settings.setValue(keyScaleY, correctionText(checked.correction.scaleYPercent));
    settings.setValue(keyUnit, unit == LengthUnit::Inches ? unitInches : unitMm);
    // The lengths go out in the unit just stored under keyUnit; if the two disagreed, 70 mm would
    // read back as 70 inches.
    settings.setValue(keyPageWidth, lengthText(user.pageSize.width(), unit));
    settings.setValue(keyPageHeight, lengthText(user.pageSize.height(), unit));
    settings.setValue(keyLeft, lengthText(user.firstLabel.x(), unit));
    settings.setValue(keyTop, lengthText(user.firstLabel.y(), unit));
    settings.setValue(keyLabelWidth, lengthText(user.labelSize.width(), unit));
    settings.setValue(keyLabelHeight, lengthText(user.labelSize.height(), unit));
    settings.setValue(keyPitchX, lengthText(user.pitchX, unit));
    settings.setValue(keyPitchY, lengthText(user.pitchY, unit));
    settings.setValue(keyColumns, QString::number(user.columns));
    settings.setValue(keyRows, QString::number(user.rows));
    settings.endGroup();
    // setValue may only change the copy in memory, so the status is asked after sync, when a
    // failed write to disk can show.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
