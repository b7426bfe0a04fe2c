#include "printing/PrintJob.h"

#include "printing/CorrectedSurface.h"
#include "printing/PainterSurface.h"
#include "printing/SheetDrawing.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <functional>
#include <optional>

namespace {

// Begins on the target, draws through the correction and ends the job; a drawing that fails is discarded.
bool paintJob(PrintTarget& target, const PrinterCorrection& correction, const std::function<bool(LabelSurface&)>& draw)
{
    QPainter painter;
    if (!painter.begin(&target.device()))
        return false;
    PainterSurface device(painter);
    // Without a correction the drawing goes straight to the device, exactly as it always has.
    std::optional<CorrectedSurface> corrected;
    if (!correction.isIdentity())
        corrected.emplace(device, correction);
    LabelSurface& surface = corrected ? static_cast<LabelSurface&>(*corrected) : device;
    if (!draw(surface)) {
        target.discard(painter);
        return false;
    }
    return painter.end();
}

} // namespace

bool printLabel(PrintTarget& target, const LabelInput& input, FileSystem& files, const DescriptionLookup& lookup,
                const QLocale& locale, const SheetChoice& sheet, LabelOutput output)
{
    // Read before the device is started, so that a vanished file sends not even a blank page.
    const auto lines = labelLines(input, files, lookup, locale);
    if (!lines)
        return false;
    return printLabelLines(target, input, *lines, sheet, output);
}

bool printLabelLines(PrintTarget& target, const LabelInput& input, const QList<LabelLine>& lines,
                     const SheetChoice& sheet, LabelOutput output)
{
    target.setDocName(labelJobName(input.title, input.folderText));
    target.setUpFor(sheet.stock);
    return paintJob(target, sheet.correction, [&](LabelSurface& surface) {
        if (sheet.stock.plainPaper)
            return drawLabelLines(surface, input.fontFamily, lines);
        if (output == LabelOutput::Preview)
            drawSheetPreview(surface, input.fontFamily, lines, sheet.stock, sheet.startAt);
        else
            drawSheetLabel(surface, input.fontFamily, lines, sheet.stock, sheet.startAt);
        return true;
    });
}

bool printCalibrationPage(PrintTarget& target, const QString& fontFamily, const SheetChoice& sheet)
{
    target.setDocName(QStringLiteral("KVT Lablix calibration page"));
    target.setUpFor(sheet.stock);
    return paintJob(target, sheet.correction, [&](LabelSurface& surface) {
        drawCalibrationPage(surface, fontFamily, sheet.stock);
        return true;
    });
}
