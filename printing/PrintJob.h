#pragma once

#include "printing/LabelJob.h"
#include "printing/LabelSheet.h"

class QPrinter;

// What a job on a sheet draws: the label alone, for paper, or the whole sheet around it, for the preview.
enum class LabelOutput { Print, Preview };

/// Prints the label on a printer already set up by the print dialog (a real printer, a PDF file or a
/// preview). Nothing reaches the printer when a file of the print list has vanished; a job that fails
/// once drawing has begun is aborted, and a PDF file it had begun is removed. True when the whole label
/// went to the printer.
bool printLabel(QPrinter& printer, const LabelInput& input, FileSystem& files, const DescriptionLookup& lookup,
                const QLocale& locale);
/// The same on the stock of `sheet`, at its position, through its printer correction. On a sheet of labels
/// the printer takes the sheet's paper, upright, measured from the paper's corner; plain paper prints as
/// above, the correction applied.
bool printLabel(QPrinter& printer, const LabelInput& input, FileSystem& files, const DescriptionLookup& lookup,
                const QLocale& locale, const SheetChoice& sheet, LabelOutput output);
/// Prints the calibration page of the stock of `sheet` through its correction; true when it was printed.
bool printCalibrationPage(QPrinter& printer, const QString& fontFamily, const SheetChoice& sheet);
/// Sets the printer to the stock's paper, upright and measured from the paper's corner; plain paper leaves
/// the paper as it is and measures from the printable area's corner.
void setUpPrinterFor(QPrinter& printer, const LabelStock& stock);
/// Whether the printer is one the print preview draws on (its pages are pictures on the screen).
bool isPreviewPrinter(QPrinter& printer);
