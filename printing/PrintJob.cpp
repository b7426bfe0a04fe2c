#include "printing/PrintJob.h"

#include "printing/CorrectedPage.h"
#include "printing/PainterPage.h"
#include "printing/SheetDrawing.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>

#include <functional>
#include <optional>

namespace {

// Begins the printer, draws through the correction and ends the job; a drawing that fails is aborted.
bool paintJob(QPrinter& printer, const PrinterCorrection& correction, const std::function<bool(LabelPage&)>& draw)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    PainterPage device(painter);
    // Without a correction the drawing goes straight to the device, exactly as it always has.
    std::optional<CorrectedPage> corrected;
    if (!correction.isIdentity())
        corrected.emplace(device, correction);
    LabelPage& page = corrected ? static_cast<LabelPage&>(*corrected) : device;
    if (!draw(page)) {
        const QPaintEngine::Type engine = painter.paintEngine()->type();
        // A preview draws on pictures that never reach paper, and Qt's preview breaks when they are aborted.
        if (engine == QPaintEngine::Picture) {
            painter.end();
            return false;
        }
        const bool aborted = printer.abort();
        painter.end();
        // Qt's PDF engine cannot abort: the half-drawn file it leaves is taken away instead.
        if (!aborted && engine == QPaintEngine::Pdf && printer.outputFormat() == QPrinter::PdfFormat &&
            !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
        return false;
    }
    return painter.end();
}

} // namespace

void setUpPrinterFor(QPrinter& printer, const LabelStock& stock)
{
    if (stock.plainPaper) {
        // Positions are measured from the printable area's corner, not the paper's.
        printer.setFullPage(false);
        return;
    }
    // A sheet is measured from the paper's edge, and the labels are where the sheet has them.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(stock.pageSize, QPageSize::Inch));
    printer.setPageOrientation(QPageLayout::Portrait);
}

bool isPreviewPrinter(QPrinter& printer)
{
    const QPaintEngine* engine = printer.paintEngine();
    return engine != nullptr && engine->type() == QPaintEngine::Picture;
}

bool printLabel(QPrinter& printer, const LabelInput& input, FileSystem& files, const DescriptionLookup& lookup,
                const QLocale& locale)
{
    return printLabel(printer, input, files, lookup, locale, SheetChoice(), LabelOutput::Print);
}

bool printLabel(QPrinter& printer, const LabelInput& input, FileSystem& files, const DescriptionLookup& lookup,
                const QLocale& locale, const SheetChoice& sheet, LabelOutput output)
{
    // Read before the printer is started, so that a vanished file sends not even a blank page.
    const auto lines = labelLines(input, files, lookup, locale);
    if (!lines)
        return false;

    // Named after the label, so a queue lists it and a PDF file carries it as its title.
    printer.setDocName(labelJobName(input.title, input.folderText));
    setUpPrinterFor(printer, sheet.stock);
    return paintJob(printer, sheet.correction, [&](LabelPage& page) {
        if (sheet.stock.plainPaper)
            return drawLabelLines(page, input.fontFamily, *lines);
        if (output == LabelOutput::Preview)
            drawSheetPreview(page, input.fontFamily, *lines, sheet.stock, sheet.startAt);
        else
            drawSheetLabel(page, input.fontFamily, *lines, sheet.stock, sheet.startAt);
        return true;
    });
}

bool printCalibrationPage(QPrinter& printer, const QString& fontFamily, const SheetChoice& sheet)
{
    printer.setDocName(QStringLiteral("KVT Lablix calibration page"));
    setUpPrinterFor(printer, sheet.stock);
    return paintJob(printer, sheet.correction, [&](LabelPage& page) {
        drawCalibrationPage(page, fontFamily, sheet.stock);
        return true;
    });
}
