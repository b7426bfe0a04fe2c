#include "printing/PrintJob.h"

#include "printing/PainterPage.h"

#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>

bool printLabel(QPrinter& printer, const LabelInput& input, FileSystem& files, const DescriptionLookup& lookup,
                const QLocale& locale)
{
    // Read before the printer is started, so that a vanished file sends not even a blank page.
    const auto lines = labelLines(input, files, lookup, locale);
    if (!lines)
        return false;

    // Named after the label, so a queue lists it and a PDF file carries it as its title.
    printer.setDocName(labelJobName(input.title, input.folderText));
    // Positions are measured from the printable area's corner, not the paper's.
    printer.setFullPage(false);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    PainterPage page(painter);
    if (!drawLabelLines(page, input.fontFamily, *lines)) {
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
