#include "printing/PrintJob.h"

#include "printing/PainterPage.h"

#include <QPainter>
#include <QPrinter>

bool printLabel(QPrinter& printer, const LabelInput& input, FileSystem& files, const DescriptionLookup& lookup,
                const QLocale& locale) {
    // Read before the printer is started, so that a vanished file sends not even a blank page.
    const auto lines = labelLines(input, files, lookup, locale);
    if (!lines)
        return false;

    // Positions are measured from the printable area's corner, not the paper's.
    printer.setFullPage(false);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    PainterPage page(painter);
    if (!drawLabelLines(page, input.fontFamily, *lines)) {
        printer.abort();
        painter.end();
        return false;
    }
    return painter.end();
}
