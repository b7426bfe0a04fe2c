#include "printing/SheetDrawing.h"

#include "printing/Units.h"

#include "printing/LabelSurface.h"

#include <cmath>

namespace {

// Layouts are sums of many line heights: a line that ends exactly at the limit still fits.
constexpr double slack = 1e-9;
// The calibration page, in mm: each cross's arms, the rulers' length and their distance from the edge,
// and the ticks of each millimetre, each 5 mm and each 10 mm.
constexpr double crossArmMm = 4;
constexpr double rulerMm = 100;
constexpr double rulerEdgeMm = 10;
constexpr double tickMm = 1.5;
constexpr double halfCentimetreTickMm = 2.5;
constexpr double centimetreTickMm = 4;
constexpr int rulerNumberSize = 6;

const QString ellipsis = QStringLiteral("\u2026");

double inches(double mm)
{
    return mm / mmPerInch;
}

int effectivePosition(const LabelStock& stock, int position)
{
    return position < 1 || position > stock.labelCount() ? 1 : position;
}

// One ruler: a line of 100 mm from `start` along `along`, its ticks going off to the side `across`.
void drawRuler(LabelSurface& page, QPointF start, QPointF along, QPointF across)
{
    const double length = inches(rulerMm);
    page.drawLine(start, start + along * length);
    for (int mm = 0; mm <= int(rulerMm); ++mm) {
        const double tick = mm % 10 == 0 ? centimetreTickMm : mm % 5 == 0 ? halfCentimetreTickMm : tickMm;
        const QPointF at = start + along * inches(mm);
        page.drawLine(at, at + across * inches(tick));
        if (mm % 10 != 0)
            continue;
        // The number of millimetres just past the long tick's end.
        const QString number = QString::number(mm);
        const QPointF end = at + across * inches(centimetreTickMm + 0.5);
        const double width = page.textWidth(number);
        const double height = page.lineHeight();
        QPointF corner(end.x() - width / 2, end.y());
        if (across.y() < 0)
            corner.setY(end.y() - height);
        if (across.x() != 0)
            corner = QPointF(across.x() > 0 ? end.x() : end.x() - width, end.y() - height / 2);
        page.drawText(corner, number);
    }
}

} // namespace

QString moreFilesText(int files)
{
    return QStringLiteral("and %1 more files").arg(files);
}

QString elidedText(const LabelSurface& page, const QString& text, double width)
{
    if (page.textWidth(text) <= width + slack)
        return text;
    if (page.textWidth(ellipsis) > width + slack)
        return QString();
    // The longest beginning that fits with the ellipsis after it.
    qsizetype fits = 0;
    qsizetype tooLong = text.size();
    while (tooLong - fits > 1) {
        const qsizetype middle = (fits + tooLong) / 2;
        if (page.textWidth(text.left(middle) + ellipsis) <= width + slack)
            fits = middle;
        else
            tooLong = middle;
    }
    // Never half of a character that takes two.
    if (fits > 0 && text.at(fits - 1).isHighSurrogate())
        --fits;
    return text.left(fits) + ellipsis;
}

QString elidedTitleLine(const LabelSurface& page, const QString& text, double width)
{
    if (page.textWidth(text) <= width + slack)
        return text;
    // The free space is what a title line is for: the title gives way first. It follows the last two
    // blanks of the line, since the free-space text holds single blanks at most.
    const qsizetype split = text.lastIndexOf(QStringLiteral("  "));
    if (split > 0) {
        const QString freeSpace = text.mid(split);
        const QString title = elidedText(page, text.left(split), width - page.textWidth(freeSpace));
        if (title.size() > 1)
            return title + freeSpace;
    }
    return elidedText(page, text, width);
}

SheetFit fitListing(LabelSurface& page, const QString& fontFamily, const QList<LabelLine>& lines, QRectF label)
{
    SheetFit fit;
    if (lines.size() < 2)
        return fit;
    page.setFont(fontFamily, lines.at(0).pointSize);
    const double top = label.top() + sheetLabelInset + page.lineHeight();
    const double bottom = label.bottom() - sheetLabelInset;
    const qsizetype listing = lines.size() - 2;
    const int chosen = lines.at(1).pointSize;
    const int smallest = std::min(chosen, smallestListingSize);
    for (int size = chosen; size >= smallest; --size) {
        page.setFont(fontFamily, size);
        fit.pointSize = size;
        // The blank line and every file's lines.
        if (top + double(listing + 1) * page.lineHeight() <= bottom + slack) {
            fit.shown = listing;
            return fit;
        }
    }

    // At the smallest size: whole files, as many as leave room for the last line.
    const double height = page.lineHeight();
    const qsizetype rows = height > 0 && bottom > top ? qsizetype(std::floor((bottom - top) / height + slack)) : 0;
    const qsizetype room = rows - 2; // less the blank line and the last line
    int files = 0;
    int filesShown = 0;
    bool full = false;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (lines.at(i).description)
            continue;
        ++files;
        qsizetype end = i + 1;
        while (end < lines.size() && lines.at(end).description)
            ++end;
        if (!full && end - 2 <= room) {
            fit.shown = end - 2;
            ++filesShown;
        } else {
            full = true;
        }
    }
    fit.moreFiles = files - filesShown;
    fit.moreLine = rows >= 2;
    return fit;
}

void drawSheetLabel(LabelSurface& page, const QString& fontFamily, const QList<LabelLine>& lines,
                    const LabelStock& stock, int position)
{
    const QRectF label = labelRect(stock, effectivePosition(stock, position));
    page.drawRoundedRect(label, stock.cornerRadius, stock.cornerRadius);
    if (lines.isEmpty())
        return;
    const SheetFit fit = fitListing(page, fontFamily, lines, label);
    const double right = label.right() - sheetLabelInset;
    const double bottom = label.bottom() - sheetLabelInset;

    page.setFont(fontFamily, lines.at(0).pointSize);
    const QPointF title(label.left() + sheetLabelInset, label.top() + sheetLabelInset);
    double y = title.y() + page.lineHeight();
    if (y > bottom + slack)
        return; // a label too small even for its title
    page.drawText(title, elidedTitleLine(page, lines.at(0).text, right - title.x()));
    if (lines.size() < 2)
        return;

    page.setFont(fontFamily, fit.pointSize);
    const double height = page.lineHeight();
    y += height; // the blank line
    // The listing keeps the title's distance from the label's left edge: a label's edge is cut, not drawn,
    // and a blank alone would leave the text a fraction of a millimetre from it.
    const double left = title.x();
    for (qsizetype i = 0; i < fit.shown; ++i) {
        page.drawText(QPointF(left, y), elidedText(page, lines.at(2 + i).text, right - left));
        y += height;
    }
    if (fit.moreFiles > 0 && fit.moreLine)
        page.drawText(QPointF(left, y),
                      elidedText(page, QLatin1Char(' ') + moreFilesText(fit.moreFiles), right - left));
}

void drawSheetPreview(LabelSurface& page, const QString& fontFamily, const QList<LabelLine>& lines,
                      const LabelStock& stock, int position)
{
    const int chosen = effectivePosition(stock, position);
    page.setFaint(true);
    for (int other = 1; other <= stock.labelCount(); ++other)
        if (other != chosen)
            page.drawRoundedRect(labelRect(stock, other), stock.cornerRadius, stock.cornerRadius);
    page.setFaint(false);
    drawSheetLabel(page, fontFamily, lines, stock, chosen);
}

void drawCalibrationPage(LabelSurface& page, const QString& fontFamily, const LabelStock& stock)
{
    QList<QRectF> labels;
    QSizeF area;
    if (stock.plainPaper) {
        labels.append(labelRect(stock, 1));
        area = QSizeF(page.printableWidth(), page.printableHeight());
    } else {
        for (int position = 1; position <= stock.labelCount(); ++position)
            labels.append(labelRect(stock, position));
        area = stock.pageSize;
    }
    const double radius = stock.plainPaper ? 0 : stock.cornerRadius;
    const double arm = inches(crossArmMm);
    for (const QRectF& label : labels) {
        page.drawRoundedRect(label, radius, radius);
        const QPointF centre = label.center();
        page.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
        page.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
    }

    page.setFont(fontFamily, rulerNumberSize);
    const double edge = inches(rulerEdgeMm);
    const double length = inches(rulerMm);
    const double left = (area.width() - length) / 2;
    const double top = (area.height() - length) / 2;
    drawRuler(page, QPointF(left, edge), QPointF(1, 0), QPointF(0, 1));
    drawRuler(page, QPointF(left, area.height() - edge), QPointF(1, 0), QPointF(0, -1));
    drawRuler(page, QPointF(edge, top), QPointF(0, 1), QPointF(1, 0));
    drawRuler(page, QPointF(area.width() - edge, top), QPointF(0, 1), QPointF(-1, 0));
}
