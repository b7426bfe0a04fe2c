#include "ui/print/PrinterTarget.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>

QPagedPaintDevice& PrinterTarget::device()
{
    return m_printer;
}

void PrinterTarget::setDocName(const QString& name)
{
    m_printer.setDocName(name);
}

void PrinterTarget::setUpFor(const LabelStock& stock)
{
    setUpPrinterFor(m_printer, stock);
}

void PrinterTarget::discard(QPainter& painter)
{
    const QPaintEngine::Type engine = painter.paintEngine()->type();
    // A preview draws on pictures that never reach paper, and Qt's preview breaks when they are aborted.
    if (engine == QPaintEngine::Picture) {
        painter.end();
        return;
    }
    const bool aborted = m_printer.abort();
    painter.end();
    // Qt's PDF engine cannot abort: the half-drawn file it leaves is taken away instead.
    if (!aborted && engine == QPaintEngine::Pdf && m_printer.outputFormat() == QPrinter::PdfFormat &&
        !m_printer.outputFileName().isEmpty())
        QFile::remove(m_printer.outputFileName());
}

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
    PrinterTarget target(printer);
    return printLabel(target, input, files, lookup, locale, sheet, output);
}

bool printCalibrationPage(QPrinter& printer, const QString& fontFamily, const SheetChoice& sheet)
{
    PrinterTarget target(printer);
    return printCalibrationPage(target, fontFamily, sheet);
}
