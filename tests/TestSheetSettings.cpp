/*
 * Checks how the chosen label sheet, start position, printer correction and user-defined sheet are
 * stored with QSettings and read back. Most tests are table driven: a _data() function fills rows,
 * and the function of the same name runs once per row. Rows of hand-written texts go through
 * readStored(), which puts them into an INI file and hands a second QSettings object to
 * readSheetSettings(). roundTrip() and writtenAsText() start from a SheetChoice instead and look
 * at what writeSheetSettings() left in the file. userKeys() and userStock() describe the same
 * sheet, so they must be changed together.
 */
#include "printing/SheetSettings.h"
#include "printing/UserSheet.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using KeyValues = std::map<QString, QString>;
// QTest passes column values through the meta-type system, so SheetChoice, the column type of
// roundTrip_data(), has to be declared before addColumn() and QFETCH name it.
Q_DECLARE_METATYPE(KeyValues)
Q_DECLARE_METATYPE(SheetChoice)

class TestSheetSettings : public QObject {
    Q_OBJECT
private slots:
    void nothingStored();
    void roundTrip_data();
    void roundTrip();
    void writtenAsText();
    void stockIds_data();
    void stockIds();
    void correction_data();
    void correction();
    void userSheet_data();
    void userSheet();
    void startAt_data();
    void startAt();

private:
    // A settings file holding the keys given in group Settings, read back by a fresh reader.
    SheetChoice readStored(const KeyValues& values);
    // One folder serves the whole run, so files outlive the row that wrote them. Tests that run
    // for several rows therefore remove their file first, and each kind of test uses its own file
    // name.
    QTemporaryDir m_dir;
};

namespace {
// A user sheet unlike the default one, in mm: 216 x 279, eight 70 x 52 labels, two across.
KeyValues userKeys()
{
    // The grid leaves room on the page: across it ends at 10 + 80 + 70 = 160 of 216 mm, down at 12
    // + 3 * 60 + 52 = 244 of 279 mm. The rows of userSheet_data() are worked out from these
    // numbers.
    return {{"UserSheetUnit", "mm"},        {"UserSheetPageWidth", "216"}, {"UserSheetPageHeight", "279"},
            {"UserSheetLeft", "10"},        {"UserSheetTop", "12"},        {"UserSheetLabelWidth", "70"},
            {"UserSheetLabelHeight", "52"}, {"UserSheetPitchX", "80"},     {"UserSheetPitchY", "60"},
            {"UserSheetColumns", "2"},      {"UserSheetRows", "4"}};
}

// The sheet of userKeys() as the program holds it: LabelStock lengths are in inches, hence the
// division by 25.4.
LabelStock userStock()
{
    LabelStock sheet;
    sheet.id = QStringLiteral("user");
    sheet.name = QStringLiteral("User sheet");
    sheet.pageSize = QSizeF(216 / 25.4, 279 / 25.4);
    sheet.firstLabel = QPointF(10 / 25.4, 12 / 25.4);
    sheet.labelSize = QSizeF(70 / 25.4, 52 / 25.4);
    sheet.pitchX = 80 / 25.4;
    sheet.pitchY = 60 / 25.4;
    sheet.columns = 2;
    sheet.rows = 4;
    return sheet;
}

// Lengths go from inches to text in mm and back, so they need not return bit for bit. The
// tolerance is absolute, which also works when one side is 0, and a NaN on either side compares as
// different.
bool close(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

// Compares the id, the plain paper flag and the geometry. The name is left out, so a test that
// cares about it, such as roundTrip(), compares it separately.
bool sameSheet(const LabelStock& a, const LabelStock& b)
{
    return a.id == b.id && a.plainPaper == b.plainPaper && close(a.pageSize.width(), b.pageSize.width()) &&
           close(a.pageSize.height(), b.pageSize.height()) && close(a.firstLabel.x(), b.firstLabel.x()) &&
           close(a.firstLabel.y(), b.firstLabel.y()) && close(a.labelSize.width(), b.labelSize.width()) &&
           close(a.labelSize.height(), b.labelSize.height()) && close(a.pitchX, b.pitchX) &&
           close(a.pitchY, b.pitchY) && a.columns == b.columns && a.rows == b.rows;
}

// Text for failure messages. Numbers come out with six significant digits, so two sheets can print
// alike and still differ for sameSheet(). The plain paper flag is not shown.
QString describe(const LabelStock& s)
{
    return QStringLiteral("%1 page %2x%3 first %4,%5 label %6x%7 pitch %8,%9 grid %10x%11")
        .arg(s.id)
        .arg(s.pageSize.width())
        .arg(s.pageSize.height())
        .arg(s.firstLabel.x())
        .arg(s.firstLabel.y())
        .arg(s.labelSize.width())
        .arg(s.labelSize.height())
        .arg(s.pitchX)
        .arg(s.pitchY)
        .arg(s.columns)
        .arg(s.rows);
}
} // namespace

SheetChoice TestSheetSettings::readStored(const KeyValues& values)
{
    const QString path = m_dir.filePath(QStringLiteral("settings.conf"));
    // Keys left from the previous row would otherwise be read along with the new ones. On the
    // first call there is no file and the failed removal does not matter.
    QFile::remove(path);
    {
        // The writer lives in its own scope, so it has stored its values and is gone before the
        // reader opens the same path.
        QSettings settings(path, QSettings::IniFormat);
        for (const auto& [key, value] : values)
            settings.setValue(QStringLiteral("Settings/") + key, value);
        settings.sync();
    }
    QSettings reread(path, QSettings::IniFormat);
    return readSheetSettings(reread);
}

// With no key at all the reader must still give a complete, usable choice: plain paper from label
// 1, a correction that changes nothing, and a user sheet that passes userSheetProblem(), ready for
// the day the user picks it.
void TestSheetSettings::nothingStored()
{
    const SheetChoice choice = readStored({});
    QCOMPARE(choice.stock.id, QStringLiteral("plain"));
    QVERIFY(choice.stock.plainPaper);
    QCOMPARE(choice.startAt, 1);
    QVERIFY(choice.correction.isIdentity());
    QVERIFY(userSheetProblem(choice.userSheet).isEmpty());
    QVERIFY2(sameSheet(choice.userSheet, defaultUserSheet()), qPrintable(describe(choice.userSheet)));
    QCOMPARE(choice.userUnit, LengthUnit::Millimetres);
}

void TestSheetSettings::roundTrip_data()
{
    QTest::addColumn<SheetChoice>("choice");

    // Its userSheet has an empty id, the case for which roundTrip() expects the default user sheet
    // back.
    SheetChoice plain;
    QTest::newRow("plain paper, as at first start") << plain;

    SheetChoice corrected;
    // The values are offset x, offset y, scale x and scale y. Both ends of each range are used, -5
    // and 5 mm, 99 and 101 percent, so a limit that shut out its own end value would show here.
    corrected.correction = {-5.0, 5.0, 99.0, 101.0};
    corrected.userSheet = userStock();
    QTest::newRow("plain paper, correction at its limits, user sheet kept") << corrected;

    SheetChoice user;
    user.stock = userStock();
    user.userSheet = userStock();
    // Two columns by four rows give eight labels, so 8 is the highest start that is not clamped.
    user.startAt = 8;
    user.correction = {0.3, -1.7, 100.4, 99.9};
    QTest::newRow("user sheet in mm, last label") << user;

    // Copied from the mm row, so the id stays "user" and the correction stays the same; only
    // geometry, unit and start differ. The grid fits the page: 0.1875 + 3 * 2.75 = 8.4375 of 8.5
    // inches across, 0.5 + 2 * 3 + 2.75 = 9.25 of 11 down.
    SheetChoice inches = user;
    inches.stock.pageSize = QSizeF(8.5, 11);
    // 0.1875 needs four decimals, so a writer that rounded inches to fewer would fail this row.
    inches.stock.firstLabel = QPointF(0.1875, 0.5);
    inches.stock.labelSize = QSizeF(2.75, 2.75);
    inches.stock.pitchX = 2.75;
    inches.stock.pitchY = 3.0;
    inches.stock.columns = 3;
    inches.stock.rows = 3;
    inches.userSheet = inches.stock;
    inches.userUnit = LengthUnit::Inches;
    inches.startAt = 5;
    QTest::newRow("user sheet in inches") << inches;

    // Every built-in sheet, at its last label.
    for (const LabelStock& stock : builtInStocks()) {
        // Plain paper has its own rows above.
        if (stock.plainPaper)
            continue;
        SheetChoice builtIn;
        builtIn.stock = stock;
        builtIn.startAt = stock.labelCount();
        // The user sheet differs from the chosen stock here, so the row fails if one is stored or
        // read in place of the other.
        builtIn.userSheet = userStock();
        QTest::newRow(qPrintable(QStringLiteral("built-in ") + stock.id)) << builtIn;
    }
}

// Writes a choice, reads it with a second QSettings object and compares field by field, so a
// failure names the part that changed.
void TestSheetSettings::roundTrip()
{
    QFETCH(SheetChoice, choice);
    const QString path = m_dir.filePath(QStringLiteral("roundtrip.conf"));
    QFile::remove(path);
    {
        QSettings settings(path, QSettings::IniFormat);
        // Put in before the save, so that a writer clearing the whole group would lose it and fail
        // the last check.
        settings.setValue(QStringLiteral("Settings/DiskLabelTitle"), QStringLiteral("Kept"));
        QVERIFY(writeSheetSettings(settings, choice));
    }
    QSettings reread(path, QSettings::IniFormat);
    const SheetChoice back = readSheetSettings(reread);
    QVERIFY2(sameSheet(back.stock, choice.stock), qPrintable(describe(back.stock)));
    QCOMPARE(back.stock.name, choice.stock.name);
    QCOMPARE(back.startAt, choice.startAt);
    QCOMPARE(back.correction.offsetXMm, choice.correction.offsetXMm);
    QCOMPARE(back.correction.offsetYMm, choice.correction.offsetYMm);
    QCOMPARE(back.correction.scaleXPercent, choice.correction.scaleXPercent);
    QCOMPARE(back.correction.scaleYPercent, choice.correction.scaleYPercent);
    // A choice that was never given a user sheet cannot come back empty: the reader supplies the
    // default one.
    const LabelStock expectUser = choice.userSheet.id.isEmpty() ? defaultUserSheet() : choice.userSheet;
    QVERIFY2(sameSheet(back.userSheet, expectUser), qPrintable(describe(back.userSheet)));
    QCOMPARE(back.userUnit, choice.userUnit);
    // The other settings of the group stay.
    QCOMPARE(reread.value("Settings/DiskLabelTitle").toString(), QStringLiteral("Kept"));
}

void TestSheetSettings::writtenAsText()
{
    SheetChoice choice;
    choice.stock = userStock();
    choice.userSheet = userStock();
    choice.startAt = 3;
    // The first offset carries the kind of tail that binary arithmetic leaves, as 0.1 + 0.2 does.
    // It must be stored as "0.3", and whole values keep one decimal, as in "-1.0".
    choice.correction = {0.30000000000000004, -1.0, 100.0, 99.5};
    const QString path = m_dir.filePath(QStringLiteral("text.conf"));
    {
        QSettings settings(path, QSettings::IniFormat);
        QVERIFY(writeSheetSettings(settings, choice));
    }
    // Short texts a person can read and edit: the lengths in the user's unit, no stray digits.
    QSettings check(path, QSettings::IniFormat);
    // The lengths show the conversion back from inches: 216 / 25.4 is held as about 8.5039 and
    // must be written as "216". Keys beyond those listed would go unnoticed, since only the listed
    // ones are looked up.
    const KeyValues expected = {
        {"LabelStock", "user"},         {"LabelStartAt", "3"},         {"PrinterOffsetX", "0.3"},
        {"PrinterOffsetY", "-1.0"},     {"PrinterScaleX", "100.0"},    {"PrinterScaleY", "99.5"},
        {"UserSheetUnit", "mm"},        {"UserSheetPageWidth", "216"}, {"UserSheetPageHeight", "279"},
        {"UserSheetLeft", "10"},        {"UserSheetTop", "12"},        {"UserSheetLabelWidth", "70"},
        {"UserSheetLabelHeight", "52"}, {"UserSheetPitchX", "80"},     {"UserSheetPitchY", "60"},
        {"UserSheetColumns", "2"},      {"UserSheetRows", "4"}};
    for (const auto& [key, value] : expected)
        QCOMPARE(check.value(QStringLiteral("Settings/") + key).toString(), value);
}

void TestSheetSettings::stockIds_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expectId");
    // A null string, which stockIds() takes as "leave the key out". An empty string would be
    // stored as an empty value.
    QTest::newRow("absent") << QString() << "plain";
    QTest::newRow("plain") << "plain"
                           << "plain";
    // An id that matches no sheet falls back to plain paper. The same holds for "USER" below,
    // since ids are compared with regard to case, while blanks around an id are dropped.
    QTest::newRow("unknown sheet") << "letter-99in-1"
                                   << "plain";
    QTest::newRow("user") << "user"
                          << "user";
    QTest::newRow("user in capitals is no id") << "USER"
                                               << "plain";
    QTest::newRow("blanks around") << "  user "
                                   << "user";
    for (const LabelStock& stock : builtInStocks())
        QTest::newRow(qPrintable(QStringLiteral("built-in ") + stock.id)) << stock.id << stock.id;
}

void TestSheetSettings::stockIds()
{
    QFETCH(QString, stored);
    QFETCH(QString, expectId);
    // The keys of a good user sheet are stored in each row, so the result depends on the id alone
    // and a fallback to plain paper is not caused by missing sheet data.
    KeyValues values = userKeys();
    if (!stored.isNull())
        values["LabelStock"] = stored;
    const SheetChoice choice = readStored(values);
    QCOMPARE(choice.stock.id, expectId);
    // The user sheet is built from the stored keys, so it is compared with userStock(); the other
    // ids are looked up among the fixed stocks.
    if (expectId == QStringLiteral("user"))
        QVERIFY2(sameSheet(choice.stock, userStock()), qPrintable(describe(choice.stock)));
    else
        QVERIFY(sameSheet(choice.stock, stockById(expectId)));
}

// Two rules run through the rows. A finite number outside the range is pulled to the nearer limit,
// and text that gives no finite number is replaced by the value that corrects nothing, 0 for an
// offset and 100 for a scale.
void TestSheetSettings::correction_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("expected");
    QTest::newRow("offset x kept") << "PrinterOffsetX"
                                   << "1.5" << 1.5;
    QTest::newRow("offset y negative kept") << "PrinterOffsetY"
                                            << "-4.9" << -4.9;
    QTest::newRow("offset at the limit") << "PrinterOffsetX"
                                         << "-5" << -5.0;
    // 7.25 is a number, only too large, so it becomes the limit 5 and not 0.
    QTest::newRow("offset beyond the limit clamped") << "PrinterOffsetX"
                                                     << "7.25" << 5.0;
    QTest::newRow("offset far below clamped") << "PrinterOffsetY"
                                              << "-1e9" << -5.0;
    // Offsets are taken in steps of a tenth: 1.23 becomes 1.2.
    QTest::newRow("offset between steps rounded") << "PrinterOffsetX"
                                                  << "1.23" << 1.2;
    QTest::newRow("offset with blanks") << "PrinterOffsetY"
                                        << " 2.5 " << 2.5;
    QTest::newRow("offset not a number") << "PrinterOffsetX"
                                         << "abc" << 0.0;
    QTest::newRow("offset with a unit") << "PrinterOffsetX"
                                        << "2mm" << 0.0;
    QTest::newRow("offset nan") << "PrinterOffsetX"
                                << "nan" << 0.0;
    // Infinity counts as unreadable, so the result is 0 and not the limit 5 that clamping alone
    // would give.
    QTest::newRow("offset inf") << "PrinterOffsetY"
                                << "inf" << 0.0;
    QTest::newRow("offset -inf") << "PrinterOffsetY"
                                 << "-inf" << 0.0;
    // 1e400 is beyond the range of a double, so it is handled like text that is no number, unlike
    // -1e9 above, which is clamped.
    QTest::newRow("offset overflowing") << "PrinterOffsetX"
                                        << "1e400" << 0.0;
    // Numbers are read with a decimal point whatever the user's locale, so "1,5" is not taken as
    // 1.5.
    QTest::newRow("offset with a decimal comma") << "PrinterOffsetX"
                                                 << "1,5" << 0.0;
    QTest::newRow("offset empty") << "PrinterOffsetX"
                                  << "" << 0.0;
    QTest::newRow("scale x kept") << "PrinterScaleX"
                                  << "100.5" << 100.5;
    QTest::newRow("scale y at the low limit") << "PrinterScaleY"
                                              << "99" << 99.0;
    QTest::newRow("scale below clamped") << "PrinterScaleX"
                                         << "98" << 99.0;
    QTest::newRow("scale zero clamped") << "PrinterScaleY"
                                        << "0" << 99.0;
    QTest::newRow("scale above clamped") << "PrinterScaleY"
                                         << "150" << 101.0;
    // Scales are percentages: "1.0" means one percent, not full size, and is raised to 99.
    QTest::newRow("scale as a fraction clamped") << "PrinterScaleX"
                                                 << "1.0" << 99.0;
    QTest::newRow("scale not a number") << "PrinterScaleX"
                                        << "wide" << 100.0;
    QTest::newRow("scale nan") << "PrinterScaleY"
                               << "NaN" << 100.0;
    QTest::newRow("scale inf") << "PrinterScaleX"
                               << "inf" << 100.0;
}

void TestSheetSettings::correction()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(double, expected);
    const SheetChoice choice = readStored({{key, stored}});
    const PrinterCorrection& c = choice.correction;
    // All four values are checked in each row, so a bad text for one key may not disturb the other
    // three, which were not stored and must be neutral.
    const std::map<QString, double> read = {{"PrinterOffsetX", c.offsetXMm},
                                            {"PrinterOffsetY", c.offsetYMm},
                                            {"PrinterScaleX", c.scaleXPercent},
                                            {"PrinterScaleY", c.scaleYPercent}};
    for (const auto& [name, value] : read) {
        const double want = name == key ? expected : (name.startsWith(QStringLiteral("PrinterScale")) ? 100.0 : 0.0);
        QVERIFY2(std::isfinite(value), qPrintable(name));
        QCOMPARE(value, want);
    }
}

void TestSheetSettings::userSheet_data()
{
    // Each row changes one key of a good user sheet (empty text: the key is left out) and says whether the
    // sheet is still taken as stored or put back to the default.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("kept");
    QTest::newRow("as stored") << "UserSheetRows"
                               << "4" << true;
    QTest::newRow("zero page width") << "UserSheetPageWidth"
                                     << "0" << false;
    QTest::newRow("negative page height") << "UserSheetPageHeight"
                                          << "-279" << false;
    // 600 mm is about 23.6 inches.
    QTest::newRow("page beyond 20 inches") << "UserSheetPageHeight"
                                           << "600" << false;
    QTest::newRow("zero label width") << "UserSheetLabelWidth"
                                      << "0" << false;
    QTest::newRow("negative label height") << "UserSheetLabelHeight"
                                           << "-52" << false;
    QTest::newRow("negative margin") << "UserSheetLeft"
                                     << "-1" << false;
    QTest::newRow("zero margin") << "UserSheetTop"
                                 << "0" << true;
    // Labels may touch but not overlap, so a pitch of 69.5 is refused for a label 70 wide, while a
    // pitch equal to the label height is accepted below.
    QTest::newRow("pitch across smaller than the label") << "UserSheetPitchX"
                                                         << "69.5" << false;
    QTest::newRow("pitch down smaller than the label") << "UserSheetPitchY"
                                                       << "51" << false;
    QTest::newRow("zero pitch") << "UserSheetPitchX"
                                << "0" << false;
    QTest::newRow("pitch equal to the label") << "UserSheetPitchY"
                                              << "52" << true;
    // A third column would end at 10 + 2 * 80 + 70 = 240, beyond the page width of 216. Likewise a
    // fifth row would end at 12 + 4 * 60 + 52 = 304 of 279.
    QTest::newRow("grid off the right edge") << "UserSheetColumns"
                                             << "3" << false;
    QTest::newRow("grid off the bottom edge") << "UserSheetRows"
                                              << "5" << false;
    QTest::newRow("label wider than the page") << "UserSheetLabelWidth"
                                               << "230" << false;
    // 66 + 80 + 70 = 216 is exactly the page width. The sum is made from lengths converted to
    // inches, so the check has to bear the rounding of that conversion.
    QTest::newRow("grid to the page's very edge") << "UserSheetLeft"
                                                  << "66" << true;
    QTest::newRow("zero columns") << "UserSheetColumns"
                                  << "0" << false;
    QTest::newRow("negative rows") << "UserSheetRows"
                                   << "-4" << false;
    QTest::newRow("columns not whole") << "UserSheetColumns"
                                       << "1.5" << false;
    QTest::newRow("size not a number") << "UserSheetLabelWidth"
                                       << "wide" << false;
    QTest::newRow("size nan") << "UserSheetPageWidth"
                              << "nan" << false;
    QTest::newRow("size inf") << "UserSheetPageHeight"
                              << "inf" << false;
    QTest::newRow("size with a decimal comma") << "UserSheetLabelHeight"
                                               << "52,5" << false;
    QTest::newRow("size left out") << "UserSheetPitchY"
                                   << "" << false;
    // The numbers stay as they are and change meaning: a page 216 inches wide is far beyond the
    // limit of 20.
    QTest::newRow("mm lengths read as inches") << "UserSheetUnit"
                                               << "in" << false;
    QTest::newRow("unknown unit read as mm") << "UserSheetUnit"
                                             << "furlongs" << true;
    QTest::newRow("unit in capitals") << "UserSheetUnit"
                                      << "MM" << true;
}

// One bad key puts the whole user sheet back to the default, not just the value concerned. The
// choice of "user" itself survives that, so printing goes on with a sheet that is valid.
void TestSheetSettings::userSheet()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(bool, kept);
    KeyValues values = userKeys();
    values["LabelStock"] = QStringLiteral("user");
    // Also expected for rows that fall back, so the default user sheet must hold at least six
    // labels for this test to pass.
    values["LabelStartAt"] = QStringLiteral("6");
    if (stored.isEmpty())
        values.erase(key);
    else
        values[key] = stored;
    const SheetChoice choice = readStored(values);
    // The chosen stock is the user sheet still: the one stored, or the default in its place.
    QVERIFY2(sameSheet(choice.stock, choice.userSheet), qPrintable(describe(choice.stock)));
    // Holds for kept and replaced sheets alike: what the reader hands out has no problem left in
    // it.
    QVERIFY(userSheetProblem(choice.stock).isEmpty());
    QCOMPARE(choice.startAt, 6);
    if (!kept) {
        QVERIFY2(sameSheet(choice.userSheet, defaultUserSheet()), qPrintable(describe(choice.userSheet)));
        return;
    }
    // Guards the test itself: if the default sheet matched the stored one, a kept sheet could not
    // be told from a replaced one.
    QVERIFY2(!sameSheet(choice.userSheet, defaultUserSheet()), qPrintable(describe(choice.userSheet)));
    // Kept as stored: written back, every length is the one read.
    const QString path = m_dir.filePath(QStringLiteral("back.conf"));
    QFile::remove(path);
    {
        QSettings settings(path, QSettings::IniFormat);
        QVERIFY(writeSheetSettings(settings, choice));
    }
    QSettings back(path, QSettings::IniFormat);
    for (const auto& [name, text] : values) {
        // The other keys of the map are no lengths or counts of the sheet, and the unit is text,
        // compared after the loop.
        if (!name.startsWith(QStringLiteral("UserSheet")) || name == QStringLiteral("UserSheetUnit"))
            continue;
        // Compared as numbers, since the text may be written in another form than it was stored.
        QCOMPARE(back.value(QStringLiteral("Settings/") + name).toString().toDouble(), text.toDouble());
    }
    // The rows stored with "MM" or "furlongs" come through here too, so the unit is written back
    // in its plain form.
    QCOMPARE(back.value(QStringLiteral("Settings/UserSheetUnit")).toString(), QStringLiteral("mm"));
}

void TestSheetSettings::startAt_data()
{
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("in range") << "user"
                              << "5" << 5;
    QTest::newRow("last label") << "user"
                                << "8" << 8;
    QTest::newRow("beyond the last clamped") << "user"
                                             << "9" << 8;
    // 2000000000 still fits a 32-bit int, so it is clamped to the last label. The next row's
    // 99999999999 does not fit, counts as unreadable and gives 1.
    QTest::newRow("far beyond clamped") << "user"
                                        << "2000000000" << 8;
    QTest::newRow("beyond any integer") << "user"
                                        << "99999999999" << 1;
    QTest::newRow("zero") << "user"
                          << "0" << 1;
    QTest::newRow("negative") << "user"
                              << "-3" << 1;
    QTest::newRow("not whole") << "user"
                               << "4.5" << 1;
    QTest::newRow("not a number") << "user"
                                  << "four" << 1;
    QTest::newRow("absent") << "user"
                            << "" << 1;
    // The limit comes from the stock in use, not from the stored user sheet, which would allow 5.
    QTest::newRow("plain paper has one place") << "plain"
                                               << "5" << 1;
    QTest::newRow("unknown stock is plain paper") << "nonesuch"
                                                  << "5" << 1;
}

void TestSheetSettings::startAt()
{
    QFETCH(QString, stock);
    QFETCH(QString, stored);
    QFETCH(int, expected);
    KeyValues values = userKeys();
    values["LabelStock"] = stock;
    // The empty text of the "absent" row means that the key is not stored at all.
    if (!stored.isEmpty())
        values["LabelStartAt"] = stored;
    QCOMPARE(readStored(values).startAt, expected);
}

// The test class is defined in a source file, so its moc output has to be included after it for
// the slots to be known.
QTEST_MAIN(TestSheetSettings)
#include "TestSheetSettings.moc"
