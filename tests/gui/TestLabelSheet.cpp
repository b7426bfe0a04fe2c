// Labels on sheets of self-adhesive labels: where each label of a stock lies, the printer correction, the
// next position, fitting the listing into one label, the preview and the calibration page, and a real PDF.
#include "fakes/FakeFileSystem.h"
#include "fakes/RecordingSurface.h"
#include "printing/CorrectedSurface.h"
#include "printing/SheetDrawing.h"
#include "printing/UserSheet.h"
#include "ui/print/PrinterTarget.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(PrinterCorrection)
Q_DECLARE_METATYPE(LabelStock)

namespace {

const QDateTime kMay14 = QDateTime(QDate(1996, 5, 14), QTime(10, 5, 12));
const QString kFont = QStringLiteral("DejaVu Sans");
constexpr double kMm = 1 / 25.4;
constexpr double kPt = 1 / 72.0;
// Layouts are sums of many figures: equal to this many inches is equal.
constexpr double kClose = 1e-9;

QLocale usEnglish()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

bool near(double a, double b)
{
    return std::abs(a - b) <= kClose;
}

bool near(QPointF a, QPointF b)
{
    return near(a.x(), b.x()) && near(a.y(), b.y());
}

bool near(QRectF a, QRectF b)
{
    return near(a.topLeft(), b.topLeft()) && near(a.bottomRight(), b.bottomRight());
}

QString rectText(QRectF r)
{
    return QStringLiteral("(%1, %2) to (%3, %4)")
        .arg(r.left(), 0, 'g', 12)
        .arg(r.top(), 0, 'g', 12)
        .arg(r.right(), 0, 'g', 12)
        .arg(r.bottom(), 0, 'g', 12);
}

// A user's own sheet: 3 by 4 labels of 2 x 1.5 inches on Letter, the first at (0.5, 1), 2.25 and 1.75 apart.
LabelStock userSheet()
{
    LabelStock stock;
    stock.id = QStringLiteral("user");
    stock.name = QStringLiteral("My sheet");
    stock.pageSize = QSizeF(8.5, 11);
    stock.firstLabel = QPointF(0.5, 1);
    stock.labelSize = QSizeF(2, 1.5);
    stock.pitchX = 2.25;
    stock.pitchY = 1.75;
    stock.columns = 3;
    stock.rows = 4;
    return stock;
}

LabelStock stockFor(const QString& id)
{
    return id == QLatin1String("user") ? userSheet() : stockById(id);
}

// The listing of a label as the job makes it: the title line, the blank line, then per file its line and,
// when described, its description.
QList<LabelLine> listing(int files, bool described, int pointSize, const QString& name = QStringLiteral("F%1.TXT"))
{
    QList<LabelLine> lines = {{QStringLiteral(" Utilities  1,213,952 bytes free"), 10}, {QString(), pointSize}};
    for (int i = 0; i < files; ++i) {
        lines.append(
            {QLatin1Char(' ') + name.arg(i, 3, 10, QLatin1Char('0')) + QStringLiteral("  1  5/14/96"), pointSize});
        if (described)
            lines.append({QStringLiteral("     Description %1").arg(i), pointSize, true});
    }
    return lines;
}

// A page whose lines are as tall as a hundredth of an inch per point, so that the room on a label is
// easy to count.
void hundredthsPerPoint(RecordingSurface& page)
{
    for (int size = 1; size <= 12; ++size)
        page.setLineHeight(size, size / 100.0);
}

// One word of a PDF as pdftotext places it, in points from the page's top-left corner.
struct PdfWord {
    QString text;
    QRectF box;
};

QList<PdfWord> pdfWords(const QString& pdf, QSizeF* pageSize = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QXmlStreamReader xml(process.readAllStandardOutput());
    QList<PdfWord> words;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes at = xml.attributes();
        if (xml.name() == QLatin1String("page") && pageSize != nullptr)
            *pageSize =
                QSizeF(at.value(QLatin1String("width")).toDouble(), at.value(QLatin1String("height")).toDouble());
        if (xml.name() != QLatin1String("word"))
            continue;
        const QPointF topLeft(at.value(QLatin1String("xMin")).toDouble(), at.value(QLatin1String("yMin")).toDouble());
        const QPointF bottomRight(at.value(QLatin1String("xMax")).toDouble(),
                                  at.value(QLatin1String("yMax")).toDouble());
        words.append({xml.readElementText().normalized(QString::NormalizationForm_KC), QRectF(topLeft, bottomRight)});
    }
    return words;
}

// A sheet of `columns` by `rows` labels of the user's, all lengths in mm.
LabelStock userSheetMm(QSizeF page, QPointF first, QSizeF label, double pitchX, double pitchY, int columns, int rows)
{
    LabelStock stock;
    stock.id = QStringLiteral("user");
    stock.name = QStringLiteral("My sheet");
    stock.pageSize = page * kMm;
    stock.firstLabel = first * kMm;
    stock.labelSize = label * kMm;
    stock.pitchX = pitchX * kMm;
    stock.pitchY = pitchY * kMm;
    stock.columns = columns;
    stock.rows = rows;
    return stock;
}

// The labels of a stock as the calibration page draws them: the 3.5-inch box alone on plain paper.
QList<QRectF> labelsOf(const LabelStock& stock)
{
    QList<QRectF> labels;
    for (int position = 1; position <= (stock.plainPaper ? 1 : stock.labelCount()); ++position)
        labels.append(labelRect(stock, position));
    return labels;
}

// The lengths of the calibration page's rulers in mm, as long as they are drawn (scale in per cent), those
// across the page and those down it, each shortest first. A ruler is a line of at least 10 mm; the crosses'
// arms are 8 mm and the ticks at most 4.
std::pair<QList<int>, QList<int>> rulerLengths(const RecordingSurface& page, double scaleX = 100, double scaleY = 100)
{
    QList<int> across;
    QList<int> down;
    for (const RecordingSurface::Line& line : page.lines()) {
        const QPointF d = line.to - line.from;
        if (near(d.y(), 0) && std::abs(d.x()) >= 9 * kMm)
            across.append(int(std::lround(d.x() / kMm / scaleX * 100)));
        else if (near(d.x(), 0) && std::abs(d.y()) >= 9 * kMm)
            down.append(int(std::lround(d.y() / kMm / scaleY * 100)));
    }
    std::sort(across.begin(), across.end());
    std::sort(down.begin(), down.end());
    return {across, down};
}

} // namespace

class TestLabelSheet : public QObject {
    Q_OBJECT

private slots:
    void labelRectangles_data();
    void labelRectangles();
    void builtInSheetsHoldTheirLabels();
    void nextPosition_data();
    void nextPosition();
    void sheetWithoutColumns();
    void correctionMovesAndStretches_data();
    void correctionMovesAndStretches();
    void correctionOnPlainPaper();
    void fitting_data();
    void fitting();
    void tooWideLinesAreCut();
    void previewShowsTheWholeSheet();
    void calibrationPage_data();
    void calibrationPage();
    void rulersKeepOffTheLabels_data();
    void rulersKeepOffTheLabels();
    void previewPrinterIsTold();
    void pdfWordsInsideTheFifthLabel_data();
    void pdfWordsInsideTheFifthLabel();
};

void TestLabelSheet::labelRectangles_data()
{
    QTest::addColumn<QString>("stock");
    QTest::addColumn<int>("position");
    QTest::addColumn<QRectF>("expected");
    QTest::addColumn<double>("radius");
    const double in275 = 0.0625;
    QTest::newRow("2 3/4 in, 1: top left") << "letter-2.75in-9" << 1 << QRectF(0.125, 0.5, 2.75, 2.75) << in275;
    QTest::newRow("2 3/4 in, 3: end of the first row")
        << "letter-2.75in-9" << 3 << QRectF(5.625, 0.5, 2.75, 2.75) << in275;
    QTest::newRow("2 3/4 in, 5: the middle") << "letter-2.75in-9" << 5 << QRectF(2.875, 3.5, 2.75, 2.75) << in275;
    QTest::newRow("2 3/4 in, 7: start of the last row")
        << "letter-2.75in-9" << 7 << QRectF(0.125, 6.5, 2.75, 2.75) << in275;
    QTest::newRow("2 3/4 in, 9: bottom right") << "letter-2.75in-9" << 9 << QRectF(5.625, 6.5, 2.75, 2.75) << in275;
    QTest::newRow("2 11/16 x 2 in, 15: bottom right")
        << "letter-2.6875x2in-15" << 15 << QRectF(5.6875, 8.5, 2.6875, 2) << in275;
    QTest::newRow("70 x 52 mm, 1") << "a4-70x52mm-10" << 1 << QRectF(66 * kPt, 53 * kPt, 198.4 * kPt, 147.4 * kPt)
                                   << 5 * kPt;
    QTest::newRow("70 x 52 mm, 4: second row, right")
        << "a4-70x52mm-10" << 4 << QRectF(330 * kPt, 200 * kPt, 198.4 * kPt, 147.4 * kPt) << 5 * kPt;
    QTest::newRow("70 x 52 mm, 10: bottom right")
        << "a4-70x52mm-10" << 10 << QRectF(330 * kPt, 641 * kPt, 198.4 * kPt, 147.4 * kPt) << 5 * kPt;
    QTest::newRow("70 x 71.9 mm, 8: bottom right")
        << "a4-70x71.9mm-8" << 8 << QRectF(121.5 * kMm, 221 * kMm, 70 * kMm, 71.9 * kMm) << 2.5 * kMm;
    QTest::newRow("user sheet, 1") << "user" << 1 << QRectF(0.5, 1, 2, 1.5) << 0.0;
    QTest::newRow("user sheet, 6: second row, last column") << "user" << 6 << QRectF(5, 2.75, 2, 1.5) << 0.0;
    QTest::newRow("user sheet, 12: the last") << "user" << 12 << QRectF(5, 6.25, 2, 1.5) << 0.0;
    QTest::newRow("user sheet, 13 is out of range: 1") << "user" << 13 << QRectF(0.5, 1, 2, 1.5) << 0.0;
    QTest::newRow("user sheet, 0 is out of range: 1") << "user" << 0 << QRectF(0.5, 1, 2, 1.5) << 0.0;
}

void TestLabelSheet::labelRectangles()
{
    QFETCH(QString, stock);
    QFETCH(int, position);
    QFETCH(QRectF, expected);
    QFETCH(double, radius);
    const LabelStock sheet = stockFor(stock);
    QCOMPARE(sheet.id, stock);
    QVERIFY2(near(labelRect(sheet, position), expected), qPrintable(rectText(labelRect(sheet, position))));

    // Drawn there: the outline at the label's edge, rounded as the stock's labels are, the title at its corner.
    RecordingSurface page;
    drawSheetLabel(page, kFont, listing(1, false, 8), sheet, position);
    QCOMPARE(page.outlines().size(), 1);
    const RecordingSurface::Outline outline = page.outlines().first();
    QVERIFY2(near(outline.rect, expected), qPrintable(rectText(outline.rect)));
    QVERIFY(near(outline.xRadius, radius) && near(outline.yRadius, radius));
    QVERIFY(!outline.faint);
    QVERIFY(page.lines().isEmpty());
    QCOMPARE(page.texts().size(), 2);
    QVERIFY(near(page.texts().at(0).topLeft, expected.topLeft() + QPointF(0.0625, 0.0625)));
    QCOMPARE(page.texts().at(0).pointSize, 10);
    // The file's line 1/16 inch in, as the title, below the title line (10 points) and the blank line (8).
    QVERIFY(near(page.texts().at(1).topLeft, expected.topLeft() + QPointF(0.0625, 0.0625 + 0.2 + 0.16)));
}

void TestLabelSheet::builtInSheetsHoldTheirLabels()
{
    QCOMPARE(builtInStocks().first().id, QStringLiteral("plain"));
    QVERIFY(builtInStocks().size() >= 3);
    for (const LabelStock& stock : builtInStocks()) {
        QCOMPARE(&stockById(stock.id), &stock);
        if (stock.plainPaper)
            continue;
        QVERIFY2(!stock.name.isEmpty(), qPrintable(stock.id));
        // Every label on the paper, none reaching into the next one by more than a point of rounding.
        const QRectF paper(QPointF(0, 0), stock.pageSize);
        for (int position = 1; position <= stock.labelCount(); ++position) {
            const QRectF label = labelRect(stock, position);
            QVERIFY2(paper.contains(label), qPrintable(stock.id + QStringLiteral(" %1").arg(position)));
        }
        QVERIFY2(stock.pitchX >= stock.labelSize.width() - kPt && stock.pitchY >= stock.labelSize.height() - kPt,
                 qPrintable(stock.id));
        QVERIFY2(stock.cornerRadius < stock.labelSize.width() / 4, qPrintable(stock.id));
    }
    QCOMPARE(stockById(QStringLiteral("letter-2.75in-9")).labelCount(), 9);
    QCOMPARE(stockById(QStringLiteral("letter-2.75in-9")).pageSize, QSizeF(8.5, 11));
    QCOMPARE(stockById(QStringLiteral("a4-70x52mm-10")).labelCount(), 10);
    QVERIFY(near(stockById(QStringLiteral("a4-70x52mm-10")).pageSize.width(), 210 * kMm));
    QVERIFY(near(stockById(QStringLiteral("a4-70x52mm-10")).pageSize.height(), 297 * kMm));
    QVERIFY(stockById(QStringLiteral("no such sheet")).plainPaper);
}

void TestLabelSheet::nextPosition_data()
{
    QTest::addColumn<QString>("stock");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("next");
    QTest::newRow("1 to 2") << "letter-2.75in-9" << 1 << 2;
    QTest::newRow("8 to 9") << "letter-2.75in-9" << 8 << 9;
    QTest::newRow("the last wraps to 1") << "letter-2.75in-9" << 9 << 1;
    QTest::newRow("10 of 10 wraps") << "a4-70x52mm-10" << 10 << 1;
    QTest::newRow("9 of 10 does not") << "a4-70x52mm-10" << 9 << 10;
    QTest::newRow("user sheet, 12 of 12 wraps") << "user" << 12 << 1;
    QTest::newRow("out of range: 1") << "user" << 40 << 1;
}

void TestLabelSheet::nextPosition()
{
    QFETCH(QString, stock);
    QFETCH(int, position);
    QFETCH(int, next);
    QCOMPARE(::nextPosition(stockFor(stock), position), next);
}

void TestLabelSheet::sheetWithoutColumns()
{
    // Only the settings and the dialog keep a sheet's grid sane; the geometry must not fall over either way.
    LabelStock sheet = stockFor(QStringLiteral("user"));
    sheet.columns = 0;
    QCOMPARE(labelRect(sheet, 3), QRectF(sheet.firstLabel, sheet.labelSize));
    QCOMPARE(::nextPosition(sheet, 1), 1);
}

void TestLabelSheet::correctionMovesAndStretches_data()
{
    QTest::addColumn<PrinterCorrection>("correction");
    QTest::addColumn<QString>("stock");
    QTest::newRow("1 mm right, 2.5 mm up") << PrinterCorrection{1.0, -2.5, 100, 100} << "letter-2.75in-9";
    QTest::newRow("the most: 5 mm left and down") << PrinterCorrection{-5.0, 5.0, 100, 100} << "a4-70x52mm-10";
    QTest::newRow("stretched across, shrunk down") << PrinterCorrection{0, 0, 101.0, 99.0} << "letter-2.75in-9";
    QTest::newRow("moved and stretched") << PrinterCorrection{0.3, 4.9, 99.5, 100.7} << "user";
}

void TestLabelSheet::correctionMovesAndStretches()
{
    QFETCH(PrinterCorrection, correction);
    QFETCH(QString, stock);
    const LabelStock sheet = stockFor(stock);
    const double scaleX = correction.scaleXPercent / 100;
    const double scaleY = correction.scaleYPercent / 100;
    const QPointF offset(correction.offsetXMm * kMm, correction.offsetYMm * kMm);
    auto corrected = [&](QPointF p) { return QPointF(p.x() * scaleX, p.y() * scaleY) + offset; };

    RecordingSurface page;
    CorrectedSurface correctedPage(page, correction);
    drawSheetLabel(correctedPage, kFont, listing(3, true, 8), sheet, 5);

    const QRectF label = labelRect(sheet, 5);
    QCOMPARE(page.outlines().size(), 1);
    QVERIFY2(near(page.outlines().first().rect, QRectF(corrected(label.topLeft()), corrected(label.bottomRight()))),
             qPrintable(rectText(page.outlines().first().rect)));
    QVERIFY(near(page.outlines().first().xRadius, sheet.cornerRadius * scaleX));
    QVERIFY(near(page.outlines().first().yRadius, sheet.cornerRadius * scaleY));
    // The title moves with the label's corner; the lines under it keep their own height, one real line
    // apart, and start at the label's corrected left edge.
    const QList<RecordingSurface::Text>& texts = page.texts();
    QCOMPARE(texts.size(), 1 + 6);
    QVERIFY(near(texts.at(0).topLeft, corrected(label.topLeft() + QPointF(0.0625, 0.0625))));
    QVERIFY(near(texts.at(1).topLeft.y() - texts.at(0).topLeft.y(), 0.2 + 0.16));
    for (qsizetype i = 1; i < texts.size(); ++i) {
        QVERIFY(near(texts.at(i).topLeft.x(), corrected(label.topLeft() + QPointF(0.0625, 0)).x()));
        QCOMPARE(texts.at(i).pointSize, 8);
        if (i > 1)
            QVERIFY(near(texts.at(i).topLeft.y() - texts.at(i - 1).topLeft.y(), 0.16));
    }
}

void TestLabelSheet::correctionOnPlainPaper()
{
    // The 3.5-inch box's corners move and stretch like any other drawing.
    const PrinterCorrection correction{2.0, -1.0, 101.0, 99.0};
    RecordingSurface page;
    CorrectedSurface correctedPage(page, correction);
    QVERIFY(drawLabelLines(correctedPage, kFont, listing(1, false, 8)));
    const QPointF offset(2 * kMm, -1 * kMm);
    const QList<QPointF> corners = {offset, QPointF(3.5 * 1.01, 0) + offset, QPointF(3.5 * 1.01, 3.5 * 0.99) + offset,
                                    QPointF(0, 3.5 * 0.99) + offset};
    QCOMPARE(page.lines().size(), 4);
    for (int i = 0; i < 4; ++i) {
        QVERIFY(near(page.lines().at(i).from, corners.at(i)));
        QVERIFY(near(page.lines().at(i).to, corners.at((i + 1) % 4)));
    }
    QVERIFY(near(page.texts().first().topLeft, QPointF(0.0625 * 1.01, 0.0625 * 0.99) + offset));
    // A page break comes where the corrected lines would leave the page: 10 inches less the shift, in the
    // label's own inches.
    QVERIFY(near(correctedPage.printableHeight(), (10 + 1 * kMm) / 0.99));
}

void TestLabelSheet::fitting_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("described");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("filesShown");
    QTest::addColumn<int>("more");
    // On a 2 3/4-inch label with lines of a hundredth of an inch per point: below the title line (0.1 inch)
    // there are 2.525 inches, 25 lines at 10 points, 31 at 8, 50 at 5 (the blank line among them).
    QTest::newRow("5 files: the chosen size") << 5 << false << 10 << 10 << 5 << 0;
    QTest::newRow("5 described files: the chosen size") << 5 << true << 7 << 7 << 5 << 0;
    QTest::newRow("24 files just fit at 10 points") << 24 << false << 10 << 10 << 24 << 0;
    QTest::newRow("30 files: 8 points") << 30 << false << 10 << 8 << 30 << 0;
    QTest::newRow("45 files from 6 points: 5 points") << 45 << false << 6 << 5 << 45 << 0;
    QTest::newRow("49 files fill 5 points") << 49 << false << 10 << 5 << 49 << 0;
    QTest::newRow("50 files: 48 and the last line") << 50 << false << 10 << 5 << 48 << 2;
    QTest::newRow("200 files: 48 and the last line") << 200 << false << 10 << 5 << 48 << 152;
    QTest::newRow("200 described files: whole files only") << 200 << true << 6 << 5 << 24 << 176;
    QTest::newRow("30 described files") << 30 << true << 10 << 5 << 24 << 6;
}

void TestLabelSheet::fitting()
{
    QFETCH(int, files);
    QFETCH(bool, described);
    QFETCH(int, chosen);
    QFETCH(int, size);
    QFETCH(int, filesShown);
    QFETCH(int, more);
    const LabelStock& sheet = stockById(QStringLiteral("letter-2.75in-9"));
    const QList<LabelLine> lines = listing(files, described, chosen);
    RecordingSurface page;
    hundredthsPerPoint(page);

    const SheetFit fit = fitListing(page, kFont, lines, labelRect(sheet, 2));
    QCOMPARE(fit.pointSize, size);
    QCOMPARE(fit.moreFiles, more);
    QCOMPARE(fit.shown, qsizetype(filesShown * (described ? 2 : 1)));

    drawSheetLabel(page, kFont, lines, sheet, 2);
    const QList<RecordingSurface::Text>& texts = page.texts();
    QCOMPARE(texts.size(), 1 + fit.shown + (more > 0 ? 1 : 0));
    QCOMPARE(texts.first().pointSize, 10);
    for (qsizetype i = 1; i < texts.size(); ++i)
        QCOMPARE(texts.at(i).pointSize, size);
    if (more > 0) {
        QCOMPARE(texts.last().text, QStringLiteral(" and %1 more files").arg(more));
        // Cut after a whole file: the line before the last is the last shown file's own or its description.
        QCOMPARE(texts.at(texts.size() - 2).text, lines.at(1 + texts.size() - 2).text);
        QVERIFY(described == texts.at(texts.size() - 2).text.startsWith(QLatin1String("     ")));
    } else {
        QCOMPARE(texts.last().text, lines.last().text);
    }

    // Nothing outside the label's rectangle; every line, the title's and the listing's, 1/16 inch in from
    // its left edge.
    const QRectF label = labelRect(sheet, 2);
    for (const RecordingSurface::Text& text : texts) {
        QVERIFY2(near(text.topLeft.x(), label.left() + 0.0625), qPrintable(text.text));
        const QRectF box(text.topLeft, QSizeF(text.text.size() * text.pointSize / 144.0, text.pointSize / 100.0));
        QVERIFY2(label.contains(box), qPrintable(text.text + QLatin1Char(' ') + rectText(box)));
    }
}

void TestLabelSheet::tooWideLinesAreCut()
{
    // Long names at 10 points: 2.75 inches hold 39 characters of 10 points; the line keeps 1/16 inch
    // from the label's right edge.
    const LabelStock& sheet = stockById(QStringLiteral("letter-2.75in-9"));
    QList<LabelLine> lines = listing(2, true, 10, QStringLiteral("A RATHER LONG FILE NAME NUMBER %1.TEXT"));
    lines[0].text = QStringLiteral(" A title of fifty characters, the most a title has  1,213,952 bytes free");
    RecordingSurface page;
    hundredthsPerPoint(page);
    drawSheetLabel(page, kFont, lines, sheet, 1);

    const QRectF label = labelRect(sheet, 1);
    QCOMPARE(page.texts().size(), lines.size() - 1);
    for (qsizetype i = 0; i < page.texts().size(); ++i) {
        const RecordingSurface::Text& text = page.texts().at(i);
        const QString& full = lines.at(i == 0 ? 0 : i + 1).text;
        const double room = label.right() - 0.0625 - text.topLeft.x();
        const double width = text.text.size() * text.pointSize / 144.0;
        QVERIFY2(width <= room + kClose, qPrintable(text.text));
        if (full.size() * text.pointSize / 144.0 <= room) {
            QCOMPARE(text.text, full); // short enough: whole
            continue;
        }
        if (i == 0) {
            // The title gives way, the free space stays whole.
            const QString freeSpace = QStringLiteral("  1,213,952 bytes free");
            QVERIFY2(text.text.endsWith(QChar(0x2026) + freeSpace), qPrintable(text.text));
            QVERIFY(full.startsWith(text.text.chopped(freeSpace.size() + 1)));
            QVERIFY(width + text.pointSize / 144.0 > room);
            continue;
        }
        // As much of the line as fits, then the ellipsis: one character more would not fit.
        QVERIFY2(text.text.endsWith(QChar(0x2026)), qPrintable(text.text));
        QVERIFY(full.startsWith(text.text.chopped(1)));
        QVERIFY(width + text.pointSize / 144.0 > room);
    }
    QCOMPARE(elidedText(page, QStringLiteral("abc"), 0.001), QString());
    // No room for the free space beside any of the title: the line is cut as a whole.
    page.setFont(kFont, 10);
    const QString narrow = elidedTitleLine(page, lines.at(0).text, 1.0);
    QVERIFY2(narrow.endsWith(QChar(0x2026)) && lines.at(0).text.startsWith(narrow.chopped(1)), qPrintable(narrow));
}

void TestLabelSheet::previewShowsTheWholeSheet()
{
    const LabelStock& sheet = stockById(QStringLiteral("letter-2.75in-9"));
    RecordingSurface page;
    drawSheetPreview(page, kFont, listing(3, false, 8), sheet, 5);

    QCOMPARE(page.outlines().size(), 9);
    QList<int> faint;
    for (int position = 1; position <= 9; ++position) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < page.outlines().size(); ++i)
            if (near(page.outlines().at(i).rect, labelRect(sheet, position)))
                found = i;
        QVERIFY2(found >= 0, qPrintable(QString::number(position)));
        if (page.outlines().at(found).faint)
            faint.append(position);
    }
    QCOMPARE(faint, (QList<int>{1, 2, 3, 4, 6, 7, 8, 9}));
    // The printed label in full, in its place.
    QCOMPARE(page.texts().size(), 4);
    for (const RecordingSurface::Text& text : page.texts())
        QVERIFY(labelRect(sheet, 5).contains(text.topLeft));

    // What paper gets: the chosen label alone.
    RecordingSurface paper;
    drawSheetLabel(paper, kFont, listing(3, false, 8), sheet, 5);
    QCOMPARE(paper.outlines().size(), 1);
    QCOMPARE(paper.texts(), page.texts());
}

void TestLabelSheet::calibrationPage_data()
{
    QTest::addColumn<QString>("stock");
    QTest::addColumn<PrinterCorrection>("correction");
    QTest::addColumn<QList<int>>("across"); // the rulers' lengths in mm, shortest first
    QTest::addColumn<QList<int>>("down");
    QTest::newRow("2 3/4 in sheet") << "letter-2.75in-9" << PrinterCorrection() << QList<int>{100, 100}
                                    << QList<int>{30, 30};
    QTest::newRow("70 x 52 mm sheet, moved and stretched")
        << "a4-70x52mm-10" << PrinterCorrection{1.5, -0.5, 101, 99} << QList<int>{100, 100} << QList<int>{100, 100};
    QTest::newRow("plain paper") << "plain" << PrinterCorrection() << QList<int>{100, 100} << QList<int>{100, 100};
}

void TestLabelSheet::calibrationPage()
{
    QFETCH(QString, stock);
    QFETCH(PrinterCorrection, correction);
    QFETCH(QList<int>, across);
    QFETCH(QList<int>, down);
    const LabelStock sheet = stockFor(stock);
    RecordingSurface page(10.5, 8.0);
    CorrectedSurface correctedPage(page, correction);
    drawCalibrationPage(correctedPage, kFont, sheet);
    auto corrected = [&](QPointF p) { return correctedPage.map(p); };

    // Every label's outline, and a cross at its centre.
    const int labels = sheet.plainPaper ? 1 : sheet.labelCount();
    QCOMPARE(page.outlines().size(), labels);
    for (int position = 1; position <= labels; ++position) {
        const QRectF label = labelRect(sheet, position);
        QVERIFY(near(page.outlines().at(position - 1).rect,
                     QRectF(corrected(label.topLeft()), corrected(label.bottomRight()))));
        const QPointF centre = corrected(label.center());
        int arms = 0;
        for (const RecordingSurface::Line& line : page.lines())
            if (near((line.from + line.to) / 2, centre))
                ++arms;
        QCOMPARE(arms, 2);
    }

    // The rulers, as long as corrected: a line and a tick at each millimetre, numbered at each centimetre.
    const auto [drawnAcross, drawnDown] = rulerLengths(page, correction.scaleXPercent, correction.scaleYPercent);
    QCOMPARE(drawnAcross, across);
    QCOMPARE(drawnDown, down);
    qsizetype ticks = 0;
    qsizetype numbers = 0;
    for (const int mm : across + down) {
        ticks += mm + 1;
        numbers += mm / 10 + 1;
    }
    QCOMPARE(page.lines().size(), labels * 2 + (across.size() + down.size()) + ticks);
    QCOMPARE(page.texts().size(), numbers);
    for (const RecordingSurface::Text& text : page.texts())
        QCOMPARE(text.pointSize, 6);
}

void TestLabelSheet::rulersKeepOffTheLabels_data()
{
    QTest::addColumn<LabelStock>("stock");
    QTest::addColumn<QList<int>>("across"); // the rulers' lengths in mm, shortest first
    QTest::addColumn<QList<int>>("down");
    const QList<int> full{100, 100};
    // The built-in sheets. The 2 3/4 in sheet leaves 44 mm below its labels and nothing beside them: only
    // 30 mm fit down the page. The 15-label sheet leaves 12.7 mm above and below, and 2.4 mm between its
    // columns: no ruler fits down it. The 8-label A4 sheet is free between its columns only, 34.5 mm wide.
    QTest::newRow("plain paper") << plainPaperStock() << full << full;
    QTest::newRow("2 3/4 in, 9 to Letter") << stockById("letter-2.75in-9") << full << QList<int>{30, 30};
    QTest::newRow("2 11/16 x 2 in, 15 to Letter") << stockById("letter-2.6875x2in-15") << full << QList<int>{};
    QTest::newRow("70 x 52 mm, 10 to A4") << stockById("a4-70x52mm-10") << full << full;
    QTest::newRow("70 x 71.9 mm, 8 to A4") << stockById("a4-70x71.9mm-8") << QList<int>{30, 30} << full;
    // User sheets.
    QTest::newRow("user, 3 by 4 on Letter") << userSheet() << full << full;
    QTest::newRow("user, one column, the right of the page free")
        << userSheetMm({210, 297}, {10, 10}, {60, 90}, 0, 95, 1, 3) << full << full;
    // 35 mm free below the label, 5 mm beside it: the rulers across make way for those down the page.
    QTest::newRow("user, small paper, free below the label only")
        << userSheetMm({120, 150}, {10, 10}, {100, 100}, 0, 0, 1, 1) << QList<int>{90, 90} << QList<int>{30, 30};
    QTest::newRow("user, labels to within 6 mm of the edges")
        << userSheetMm({215.9, 279.4}, {6.35, 6.35}, {203.2, 266.7}, 0, 0, 1, 1) << QList<int>{} << QList<int>{};
}

// Nothing of a ruler, no line, tick or number, touches a label or runs off the page.
void TestLabelSheet::rulersKeepOffTheLabels()
{
    QFETCH(LabelStock, stock);
    QFETCH(QList<int>, across);
    QFETCH(QList<int>, down);
    QVERIFY(stock.id != userSheetId() || userSheetProblem(stock).isEmpty());
    RecordingSurface page(10.5, 8.0);
    drawCalibrationPage(page, kFont, stock);
    const QList<QRectF> labels = labelsOf(stock);
    const QRectF paper(QPointF(0, 0), stock.plainPaper ? QSizeF(8.0, 10.5) : stock.pageSize);
    constexpr double halfLine = 1 / 300.0; // lines are 1/150 inch wide
    const auto crosses = [&](QRectF drawn) {
        return std::any_of(labels.cbegin(), labels.cend(), [&](QRectF label) { return label.intersects(drawn); });
    };

    const auto [drawnAcross, drawnDown] = rulerLengths(page);
    QCOMPARE(drawnAcross, across);
    QCOMPARE(drawnDown, down);
    qsizetype rulerLines = 0;
    for (const RecordingSurface::Line& line : page.lines()) {
        const QRectF drawn = QRectF(line.from, line.to).normalized().adjusted(-halfLine, -halfLine, halfLine, halfLine);
        // A cross's arm, at the centre of its label.
        const bool arm = std::any_of(labels.cbegin(), labels.cend(), [&](QRectF label) {
            return near((line.from + line.to) / 2, label.center()) &&
                   near(QLineF(line.from, line.to).length(), 8 * kMm);
        });
        if (arm)
            continue;
        ++rulerLines;
        QVERIFY2(!crosses(drawn), qPrintable(rectText(drawn)));
        QVERIFY2(paper.contains(drawn), qPrintable(rectText(drawn)));
    }
    QCOMPARE(rulerLines, page.lines().size() - 2 * labels.size());
    for (const RecordingSurface::Text& text : page.texts()) {
        // The recording page's texts: half the point size wide a character, a fiftieth of an inch tall a point.
        const QRectF drawn(text.topLeft, QSizeF(text.text.size() * text.pointSize / 144.0, text.pointSize / 50.0));
        QVERIFY2(!crosses(drawn), qPrintable(text.text + ' ' + rectText(drawn)));
        QVERIFY2(paper.contains(drawn), qPrintable(text.text + ' ' + rectText(drawn)));
    }
    // Each ruler numbered up to its length, so that the page tells how long it is.
    for (const int mm : across + down)
        QVERIFY(std::any_of(page.texts().cbegin(), page.texts().cend(),
                            [&](const RecordingSurface::Text& t) { return t.text == QString::number(mm); }));
}

void TestLabelSheet::previewPrinterIsTold()
{
    // The real preview draws on its own kind of printer; a PDF printer is a real print.
    QPrinter printer(QPrinter::HighResolution);
    QVERIFY(!isPreviewPrinter(printer));
    QPrintPreviewWidget preview(&printer);
    int previews = 0;
    bool toldPreview = false;
    QSizeF paper;
    connect(&preview, &QPrintPreviewWidget::paintRequested, this, [&](QPrinter* target) {
        ++previews;
        toldPreview = isPreviewPrinter(*target);
        // A sheet's preview is on the sheet's paper, measured from its corner.
        setUpPrinterFor(*target, stockById(QStringLiteral("a4-70x52mm-10")));
        QPainter painter(target);
        painter.drawLine(0, 0, 100, 100);
        paper = target->pageLayout().fullRect(QPageLayout::Millimeter).size();
    });
    preview.updatePreview();
    QCOMPARE(previews, 1);
    QVERIFY(toldPreview);
    QCOMPARE(preview.pageCount(), 1);
    QCOMPARE(paper.toSize(), QSize(210, 297));
    QVERIFY(printer.fullPage());
}

void TestLabelSheet::pdfWordsInsideTheFifthLabel_data()
{
    QTest::addColumn<QString>("stock");
    QTest::addColumn<int>("files");
    QTest::addColumn<PrinterCorrection>("correction");
    QTest::addColumn<bool>("cut");
    QTest::newRow("2 3/4 in, 5 files") << "letter-2.75in-9" << 5 << PrinterCorrection() << false;
    QTest::newRow("2 3/4 in, 200 files") << "letter-2.75in-9" << 200 << PrinterCorrection() << true;
    QTest::newRow("70 x 52 mm, 30 files") << "a4-70x52mm-10" << 30 << PrinterCorrection() << true;
    QTest::newRow("2 3/4 in, 30 files, corrected")
        << "letter-2.75in-9" << 30 << PrinterCorrection{2, -3, 99, 101} << true;
}

void TestLabelSheet::pdfWordsInsideTheFifthLabel()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QFETCH(QString, stock);
    QFETCH(int, files);
    QFETCH(PrinterCorrection, correction);
    QFETCH(bool, cut);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LabelInput input;
    input.fontFamily = kFont;
    input.listingSize = 8;
    input.title = QStringLiteral("Utilities");
    input.folderPath = dir.path();
    input.freeBytes = 1213952;
    for (int i = 0; i < files; ++i) {
        input.printList.append(QStringLiteral("FILE%1.TXT").arg(i, 3, 10, QLatin1Char('0')));
        QFile file(dir.filePath(input.printList.last()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("0123456789"), 10);
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(kMay14, QFileDevice::FileModificationTime));
    }
    SheetChoice choice;
    choice.stock = stockById(stock);
    choice.startAt = 5;
    choice.correction = correction;
    const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    FakeFileSystem fileSystem;
    QVERIFY(printLabel(
        printer, input, fileSystem,
        [](const QString& name) -> std::optional<QString> { return QStringLiteral("About ") + name; }, usEnglish(),
        choice, LabelOutput::Print));

    QSizeF paper;
    const QList<PdfWord> words = pdfWords(pdf, &paper);
    // The sheet's own paper, upright.
    QCOMPARE(paper.toSize(), (choice.stock.pageSize * 72).toSize());
    RecordingSurface unused;
    const CorrectedSurface toPage(unused, correction);
    const QRectF label = labelRect(choice.stock, 5);
    const QRectF inPoints(toPage.map(label.topLeft()) * 72, toPage.map(label.bottomRight()) * 72);
    QVERIFY(words.size() > 8);
    // No word nearer the label's left edge than the 1/16 inch the title keeps (a glyph's side bearing may put
    // its ink a little further in, never nearer).
    const double leftInset = toPage.map(label.topLeft() + QPointF(0.0625, 0)).x() * 72 - inPoints.left();
    for (const PdfWord& word : words)
        QVERIFY2(word.box.left() >= inPoints.left() + leftInset - 0.3,
                 qPrintable(word.text + QStringLiteral(" at ") + QString::number(word.box.left() - inPoints.left())));
    for (const PdfWord& word : words)
        QVERIFY2(inPoints.contains(word.box), qPrintable(word.text + QLatin1Char(' ') + rectText(word.box) +
                                                         QStringLiteral(" outside ") + rectText(inPoints)));
    QCOMPARE(words.first().text, QStringLiteral("Utilities"));
    QStringList texts;
    for (const PdfWord& word : words)
        texts.append(word.text);
    const QString all = texts.join(QLatin1Char(' '));
    QVERIFY2(all.contains(QLatin1String(" more files")) == cut, qPrintable(all.right(60)));
    QVERIFY(all.contains(QLatin1String("FILE000.TXT 10 5/14/96 10:05:12 AM About FILE000.TXT")));
}

QTEST_MAIN(TestLabelSheet)
#include "TestLabelSheet.moc"
