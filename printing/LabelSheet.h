#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// What a label is printed on: plain paper (the 3.5-inch outline at the printable area's corner, the
// listing going on below it) or a sheet of self-adhesive labels. A sheet's lengths are inches from the
// paper's own top-left corner, since sheets are measured from the paper's edge, not the printer's margin.
struct LabelStock {
    QString id;              // kept in the settings: "plain", a built-in sheet's id, or "user"
    QString name;            // as the dialog lists it
    bool plainPaper = false; // true only for the plain-paper stock; the rest below is then unused
    QSizeF pageSize;         // the paper, inches
    QPointF firstLabel;      // top-left corner of label 1, inches from the paper's corner
    QSizeF labelSize;        // one label, inches
    double pitchX = 0;       // from one label's left edge to the next one's across, inches
    double pitchY = 0;       // from one label's top edge to the next one's down, inches
    int columns = 1;
    int rows = 1;
    double cornerRadius = 0; // inches; 0 for square corners
    int labelCount() const { return columns * rows; }
};

// The user's correction for a printer that feeds off-centre or stretches the page: every drawing of
// every stock goes to (x * scaleX + offsetX, y * scaleY + offsetY).
struct PrinterCorrection {
    double offsetXMm = 0; // -5.0 to +5.0, steps of 0.1
    double offsetYMm = 0;
    double scaleXPercent = 100; // 99.0 to 101.0, steps of 0.1
    double scaleYPercent = 100;
    bool isIdentity() const { return offsetXMm == 0 && offsetYMm == 0 && scaleXPercent == 100 && scaleYPercent == 100; }
};

const LabelStock& plainPaperStock();

// The unit the user sheet's lengths are shown and kept in; the stock itself always holds inches.
enum class LengthUnit { Millimetres, Inches };

// What the label sheet dialog sets and the settings keep: the stock, where on it to print, the correction.
struct SheetChoice {
    LabelStock stock = plainPaperStock(); // plain paper unless the user picked a sheet
    int startAt = 1;                      // label to print at, 1 to stock.labelCount(), across then down
    PrinterCorrection correction;
    // The user's own sheet as last entered, kept while another stock is chosen (id "user"; empty until
    // the user or the settings give one), and the unit its lengths are shown in.
    LabelStock userSheet;
    LengthUnit userUnit = LengthUnit::Millimetres;
};

/// Plain paper first, then the built-in sheets.
const QList<LabelStock>& builtInStocks();
/// The plain-paper stock (the first of builtInStocks()).
const LabelStock& plainPaperStock();
/// The built-in stock with that id; plain paper when there is none.
const LabelStock& stockById(const QString& id);

/// The rectangle of label `position` (1 = top left, numbered across then down), inches from the paper's
/// corner; positions out of range are taken as 1.
QRectF labelRect(const LabelStock& stock, int position);
/// The position suggested after printing at `position`: the next one, wrapping to 1 after the last.
int nextPosition(const LabelStock& stock, int position);
