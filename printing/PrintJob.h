#pragma once

#include "printing/LabelJob.h"
#include "printing/LabelSheet.h"

class QPagedPaintDevice;
class QPainter;

// What a job on a sheet draws: the label alone, for paper, or the whole sheet around it, for the preview.
enum class LabelOutput { Print, Preview };

// The device a label job draws on, with what only the device's owner knows: how to name the job, how to
// set its paper up for a stock, and how to throw away a job that failed half-way. A printer from the print
// dialog is one; a PDF writer is another, for a program without widgets.
class PrintTarget {
public:
    virtual ~PrintTarget() = default;
    /// The device the painter begins on.
    virtual QPagedPaintDevice& device() = 0;
    /// Names the job, so a queue lists it and a PDF file carries it as its title.
    virtual void setDocName(const QString& name) = 0;
    /// Sets the paper up for the stock: a sheet's own paper, upright, measured from the paper's corner;
    /// plain paper keeps the paper as it is and measures from the printable area's corner.
    virtual void setUpFor(const LabelStock& stock) = 0;
    /// Ends a job whose drawing failed after the painter began: nothing of it may reach paper or stay on
    /// disk. The painter is ended when this returns.
    virtual void discard(QPainter& painter) = 0;
};

/// Prints the label on the target. Nothing reaches the target when a file of the print list has vanished;
/// a job that fails once drawing has begun is discarded. True when the whole label was drawn.
bool printLabel(PrintTarget& target, const LabelInput& input, FileSystem& files, const DescriptionLookup& lookup,
                const QLocale& locale, const SheetChoice& sheet, LabelOutput output);
/// Prints lines read beforehand (labelLines()), as printLabel() does once it has read them: a job whose
/// reading was done by a drive's worker draws here without going to the drive again.
bool printLabelLines(PrintTarget& target, const LabelInput& input, const QList<LabelLine>& lines,
                     const SheetChoice& sheet, LabelOutput output);
/// Prints the calibration page of the stock of `sheet` through its correction; true when it was printed.
bool printCalibrationPage(PrintTarget& target, const QString& fontFamily, const SheetChoice& sheet);
