// A label of 200 described files printed to PDF, each figure against the plainest program that makes the
// same PDF: the same lines, on the same page, in the same fonts and places. Both sides read the same files'
// facts from disk and look up the same descriptions; the bare side then draws the lines the job drew
// (taken beforehand, already fitted and cut) with a bare QPainter, having worked out nothing.
//   "label on a sheet": on label 5 of a 2 3/4-inch sheet, the listing fitted to the label (shrunk down to 5
//     points, cut short with "and N more files", long lines cut to the label's width), one full page of the
//     sheet's size, against the bare drawing of that page. The ratio is what the job adds over the drawing:
//     making the lines and fitting them (finding the size, cutting lines) and the drawing surface.
//   "label on plain paper": the whole listing in the 3.5-inch box, running on over as many pages as it
//     takes on the printer's own paper, against the bare drawing of those same pages.
#include "BenchTiming.h"
#include "platform/FileSystem.h"
#include "printing/PainterSurface.h"
#include "printing/SheetDrawing.h"
#include "ui/print/PrinterTarget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kFiles = 200;
constexpr int kRuns = 15;
// Finding the size and cutting long lines may cost as much again as drawing what fits, not more.
constexpr double kSheetTarget = 2.0;
constexpr double kPlainTarget = 1.5;

// File facts straight from disk.
class DiskFiles : public FileSystem {
public:
    bool listFolders(const QString&, QStringList&, QString&) override { return false; }
    bool listFiles(const QString&, QStringList&, QString&) override { return false; }
    FileFacts fileFacts(const QString& path) override
    {
        const QFileInfo info(path);
        if (!info.isFile())
            return std::nullopt;
        return std::make_pair(info.size(), info.lastModified());
    }
    std::optional<qint64> freeBytes(const QString&) override { return std::nullopt; }
};

// What a drawing did, in order, on the page it was drawn on (every call goes on to that page, so the
// measuring, the fitting and the page breaks come out as in the real job), to be drawn again bare.
class RecordingSurface : public LabelSurface {
public:
    struct Step {
        enum Kind { Font, Line, Text, Outline, Faint, Page } kind;
        QRectF rect;       // inches: a line's ends, a text's top left, an outline
        QString text;      // or a font's family
        double number = 0; // a font's size, an outline's corner radius, 1 for faint
    };

    explicit RecordingSurface(LabelSurface& page) : m_page(page) {}

    void setFont(const QString& family, int pointSize) override
    {
        m_steps.append({Step::Font, {}, family, double(pointSize)});
        m_page.setFont(family, pointSize);
    }
    double lineHeight() const override { return m_page.lineHeight(); }
    void drawLine(QPointF from, QPointF to) override
    {
        m_steps.append({Step::Line, QRectF(from, to), {}, 0});
        m_page.drawLine(from, to);
    }
    void drawText(QPointF topLeft, const QString& text) override
    {
        m_steps.append({Step::Text, QRectF(topLeft, QSizeF()), text, 0});
        m_page.drawText(topLeft, text);
    }
    double textWidth(const QString& text) const override { return m_page.textWidth(text); }
    void drawRoundedRect(QRectF rect, double xRadius, double yRadius) override
    {
        m_steps.append({Step::Outline, rect, {}, xRadius});
        m_page.drawRoundedRect(rect, xRadius, yRadius);
    }
    void setFaint(bool faint) override
    {
        m_steps.append({Step::Faint, {}, {}, faint ? 1.0 : 0.0});
        m_page.setFaint(faint);
    }
    double printableHeight() const override { return m_page.printableHeight(); }
    double printableWidth() const override { return m_page.printableWidth(); }
    bool newPage() override
    {
        m_steps.append({Step::Page, {}, {}, 0});
        return m_page.newPage();
    }

    const QList<Step>& steps() const { return m_steps; }
    qsizetype count(Step::Kind kind) const
    {
        return std::count_if(m_steps.cbegin(), m_steps.cend(), [kind](const Step& s) { return s.kind == kind; });
    }

private:
    LabelSurface& m_page;
    QList<Step> m_steps;
};

// The page as the job sets it up, set up bare: a sheet from the paper's edge on its own page size, plain
// paper from the printable area's corner of the printer's paper.
void setUpBare(QPrinter& printer, const LabelStock& stock)
{
    printer.setFullPage(!stock.plainPaper);
    if (!stock.plainPaper) {
        printer.setPageSize(QPageSize(stock.pageSize, QPageSize::Inch));
        printer.setPageOrientation(QPageLayout::Portrait);
    }
}

// The recorded drawing with nothing between it and the painter: inches to device pixels, text placed by its
// line's top, lines 1/150 inch wide, faint outlines light grey.
bool drawBare(QPrinter& printer, const QList<RecordingSurface::Step>& steps)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const double dpiX = printer.logicalDpiX(), dpiY = printer.logicalDpiY();
    auto device = [&](QPointF inches) { return QPointF(inches.x() * dpiX, inches.y() * dpiY); };
    const QColor ink = painter.pen().color();
    QPen pen = painter.pen();
    pen.setWidthF(2.0 / 300.0 * (dpiX + dpiY) / 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    double ascent = QFontMetricsF(painter.font(), &printer).ascent();
    for (const RecordingSurface::Step& step : steps) {
        switch (step.kind) {
        case RecordingSurface::Step::Font: {
            QFont font(step.text);
            font.setPointSize(int(step.number));
            painter.setFont(font);
            ascent = QFontMetricsF(painter.font(), &printer).ascent();
            break;
        }
        case RecordingSurface::Step::Line:
            painter.drawLine(device(step.rect.topLeft()), device(step.rect.bottomRight()));
            break;
        case RecordingSurface::Step::Text: {
            const QPointF top = device(step.rect.topLeft());
            painter.drawText(QPointF(top.x(), top.y() + ascent), step.text);
            break;
        }
        case RecordingSurface::Step::Outline: {
            const QRectF rect(device(step.rect.topLeft()), device(step.rect.bottomRight()));
            if (step.number <= 0)
                painter.drawRect(rect);
            else
                painter.drawRoundedRect(rect, step.number * dpiX, step.number * dpiY, Qt::AbsoluteSize);
            break;
        }
        case RecordingSurface::Step::Faint:
            pen.setColor(step.number > 0 ? QColor(192, 192, 192) : ink);
            painter.setPen(pen);
            break;
        case RecordingSurface::Step::Page:
            if (!printer.newPage())
                return false;
            break;
        }
    }
    return painter.end();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool check = checkRequested(argc, argv);
    QTemporaryDir folder;
    QTemporaryDir output;
    if (!folder.isValid() || !output.isValid())
        return 1;

    LabelInput input;
    input.fontFamily = QStringLiteral("DejaVu Sans");
    input.listingSize = 8;
    input.title = QStringLiteral("Benchmark");
    input.folderPath = folder.path();
    input.folderText = QStringLiteral("a:\\");
    input.freeBytes = 1213952;
    QHash<QString, QString> descriptions;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("PROGRAM%1.EXE").arg(i, 3, 10, QLatin1Char('0'));
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(i * 37 % 5000, 'x')) != i * 37 % 5000)
            return 1;
        input.printList.append(name);
        descriptions.insert(name, QStringLiteral("Description of program number %1, long enough to need cutting on "
                                                 "a label of two and three quarter inches")
                                      .arg(i));
    }
    DiskFiles files;
    const DescriptionLookup lookup = [&descriptions](const QString& name) -> std::optional<QString> {
        const auto found = descriptions.constFind(name);
        return found == descriptions.constEnd() ? std::nullopt : std::optional<QString>(*found);
    };
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QString docName = labelJobName(input.title, input.folderText);

    SheetChoice sheet;
    sheet.stock = stockById(QStringLiteral("letter-2.75in-9"));
    sheet.startAt = 5;
    SheetChoice plain;
    plain.stock = plainPaperStock();
    bool failed = false;

    auto pdfPrinter = [&](QPrinter& printer, const QString& pdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output.filePath(pdf));
    };
    // What the job draws for a choice, recorded once outside the timing on a page set up as the job sets it.
    auto record = [&](const SheetChoice& choice) -> std::unique_ptr<RecordingSurface> {
        const auto lines = labelLines(input, files, lookup, locale);
        if (!lines)
            return nullptr;
        QPrinter printer(QPrinter::HighResolution);
        pdfPrinter(printer, QStringLiteral("recorded.pdf"));
        setUpPrinterFor(printer, choice.stock);
        QPainter painter;
        if (!painter.begin(&printer))
            return nullptr;
        PainterSurface page(painter);
        auto recording = std::make_unique<RecordingSurface>(page);
        bool drawn = true;
        if (choice.stock.plainPaper)
            drawn = drawLabelLines(*recording, input.fontFamily, *lines);
        else
            drawSheetLabel(*recording, input.fontFamily, *lines, choice.stock, choice.startAt);
        painter.end();
        return drawn ? std::move(recording) : nullptr;
    };
    // The job as the Print page runs it: read, made into lines, fitted where it is a sheet, drawn.
    auto job = [&](const SheetChoice& choice, const QString& pdf) {
        return [&, choice, pdf] {
            QElapsedTimer timer;
            timer.start();
            QPrinter printer(QPrinter::HighResolution);
            pdfPrinter(printer, pdf);
            if (!printLabel(printer, input, files, lookup, locale, choice, LabelOutput::Print))
                failed = true;
            return msSince(timer);
        };
    };
    // The bare side: the same facts read and descriptions looked up, the recorded drawing drawn.
    auto bare = [&](const SheetChoice& choice, const RecordingSurface& drawing, const QString& pdf) {
        return [&, choice, pdf] {
            QElapsedTimer timer;
            timer.start();
            qint64 read = 0;
            const QString prefix = input.folderPath + u'/';
            for (const QString& name : std::as_const(input.printList)) {
                const QFileInfo info(prefix + name);
                if (!info.isFile() || !info.lastModified().isValid())
                    failed = true;
                read += info.size() + descriptions.value(name).size();
            }
            QPrinter printer(QPrinter::HighResolution);
            pdfPrinter(printer, pdf);
            printer.setDocName(docName);
            setUpBare(printer, choice.stock);
            if (read <= 0 || !drawBare(printer, drawing.steps()))
                failed = true;
            return msSince(timer);
        };
    };

    const std::unique_ptr<RecordingSurface> sheetDrawing = record(sheet);
    const std::unique_ptr<RecordingSurface> plainDrawing = record(plain);
    if (!sheetDrawing || !plainDrawing) {
        std::printf("benchmark failed: the label could not be recorded\n");
        return 1;
    }
    using Step = RecordingSurface::Step;
    std::printf("label of %d described files to PDF, against the same page drawn bare (the same files read, the\n"
                "same lines drawn with a bare QPainter); medians of %d runs each, taken in turns\n",
                kFiles, kRuns);
    std::printf("on label 5 of a 2 3/4-inch sheet: %lld lines drawn, %lld page; on plain paper: %lld lines, %lld "
                "pages\n\n",
                static_cast<long long>(sheetDrawing->count(Step::Text)),
                static_cast<long long>(sheetDrawing->count(Step::Page) + 1),
                static_cast<long long>(plainDrawing->count(Step::Text)),
                static_cast<long long>(plainDrawing->count(Step::Page) + 1));

    Verdicts verdicts(check);
    const PairedTimings onSheet = alternate(kRuns, job(sheet, QStringLiteral("sheet.pdf")),
                                            bare(sheet, *sheetDrawing, QStringLiteral("sheet-bare.pdf")));
    const PairedTimings onPlain = alternate(kRuns, job(plain, QStringLiteral("plain.pdf")),
                                            bare(plain, *plainDrawing, QStringLiteral("plain-bare.pdf")));
    if (failed) {
        std::printf("benchmark failed: a label did not print\n");
        return 1;
    }
    verdicts.ratio("label on a sheet", onSheet, "the same page drawn bare", kSheetTarget);
    verdicts.ratio("label on plain paper", onPlain, "the same pages drawn bare", kPlainTarget);
    return verdicts.exitCode();
}
