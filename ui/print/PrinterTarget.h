#pragma once

#include "printing/PrintJob.h"

class QPrinter;

// A printer set up by the print dialog (a real printer, a PDF file or a preview) as a label job's target.
class PrinterTarget : public PrintTarget {
public:
    explicit PrinterTarget(QPrinter& printer) : m_printer(printer) {}
    QPagedPaintDevice& device() override;
    void setDocName(const QString& name) override;
    void setUpFor(const LabelStock& stock) override;
    /// Aborts the job; a preview's pictures are just ended, and a PDF file begun is removed.
    void discard(QPainter& painter) override;

private:
    QPrinter& m_printer;
};

/// Prints the label on plain paper; see printLabel(PrintTarget&, ...).
bool printLabel(QPrinter& printer, const LabelInput& input, FileSystem& files, const DescriptionLookup& lookup,
                const QLocale& locale);
/// Prints the label on the stock of `sheet`, at its position, through its printer correction.
bool printLabel(QPrinter& printer, const LabelInput& input, FileSystem& files, const DescriptionLookup& lookup,
                const QLocale& locale, const SheetChoice& sheet, LabelOutput output);
/// Prints the calibration page of the stock of `sheet` through its correction; true when it was printed.
bool printCalibrationPage(QPrinter& printer, const QString& fontFamily, const SheetChoice& sheet);
/// Sets the printer to the stock's paper, upright and measured from the paper's corner; plain paper leaves
/// the paper as it is and measures from the printable area's corner.
void setUpPrinterFor(QPrinter& printer, const LabelStock& stock);
/// Whether the printer is one the print preview draws on (its pages are pictures on the screen).
bool isPreviewPrinter(QPrinter& printer);
