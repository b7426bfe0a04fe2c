#pragma once

#include "printing/LabelJob.h"
#include "printing/LabelSheet.h"

#include <QRectF>

class LabelSurface;

// Room kept free inside a sheet's label: the title starts this far in from the label's corner, as on plain
// paper, and no line runs closer than this to the label's right or bottom edge.
inline constexpr double sheetLabelInset = 0.0625;
// The smallest size the listing shrinks to on a sheet's label.
inline constexpr int smallestListingSize = 5;

// How the listing of a label goes onto one label of a sheet.
struct SheetFit {
    int pointSize = 0;     // the listing's size: the chosen one, or the largest smaller one at which all fits
    qsizetype shown = 0;   // listing lines drawn (after the title and the blank line)
    int moreFiles = 0;     // files whose lines are not drawn; 0 when the whole listing fits
    bool moreLine = false; // whether the last line "and N more files" is drawn
};

/// The text of the last line of a listing cut short: "and 12 more files".
QString moreFilesText(int files);
/// text when it is at most width inches wide in the page's current font, else its longest beginning
/// that is, followed by an ellipsis; empty when not even the ellipsis fits.
QString elidedText(const LabelSurface& page, const QString& text, double width);
/// The title line cut to width: the title is cut with "…" and the free space after it kept whole, unless
/// even that leaves no room, when the whole line is cut as elidedText cuts it.
QString elidedTitleLine(const LabelSurface& page, const QString& text, double width);

/// Finds the listing's size on the label: from the size of lines (title line first, then the blank line,
/// then the files) down to 5 points, the first at which every line fits below the title line and the blank
/// line; when none does, at 5 points as many whole files (each with its description) as leave room for the
/// line "and N more files". Sets fonts on the page to measure them; draws nothing.
SheetFit fitListing(LabelSurface& page, const QString& fontFamily, const QList<LabelLine>& lines, QRectF label);
/// Draws the label at `position` of the stock's sheet: its outline at the label's edge, rounded when the
/// stock's labels are, the title line at the corner and the listing fitted to the label. Nothing is drawn
/// outside the label's rectangle; a line too wide for it is cut short with an ellipsis.
void drawSheetLabel(LabelSurface& page, const QString& fontFamily, const QList<LabelLine>& lines,
                    const LabelStock& stock, int position);
/// The preview of a sheet: every other label's outline in light grey, then the label at `position` in full.
void drawSheetPreview(LabelSurface& page, const QString& fontFamily, const QList<LabelLine>& lines,
                      const LabelStock& stock, int position);
/// The calibration page: every label's outline (the 3.5-inch box on plain paper), a cross at each label's
/// centre and a ruler along each side of the sheet (of the printable area on plain paper), in the room the
/// labels leave free and clear of them: 100 mm long where that fits, else the longest whole centimetres that
/// fit, numbered in millimetres; none on a side where not even 10 mm fits.
void drawCalibrationPage(LabelSurface& page, const QString& fontFamily, const LabelStock& stock);
