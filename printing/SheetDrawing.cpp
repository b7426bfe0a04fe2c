#include "printing/SheetDrawing.h"

#include "printing/Units.h"

#include "printing/LabelSurface.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Layouts are sums of many line heights: a line that ends exactly at the limit still fits.
constexpr double slack = 1e-9;
// The calibration page, in mm: each cross's arms, the longest ruler, the room kept free at the paper's edge
// (where printers do not reach) and around each label, the ticks of each millimetre, each 5 mm and each
// 10 mm, and the gap between a long tick and its number.
constexpr double crossArmMm = 4;
constexpr int longestRulerMm = 100;
constexpr double paperEdgeMm = 4.5;
constexpr double labelClearanceMm = 0.5;
constexpr double tickMm = 1.5;
constexpr double halfCentimetreTickMm = 2.5;
constexpr double centimetreTickMm = 4;
constexpr double numberGapMm = 0.5;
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

// One ruler: a line of `mm` millimetres from `start` along `along`, its ticks going off to the side `across`,
// numbered in millimetres at each centimetre.
void drawRuler(LabelSurface& page, QPointF start, QPointF along, QPointF across, int mm)
{
    page.drawLine(start, start + along * inches(mm));
    for (int at = 0; at <= mm; ++at) {
        const double tick = at % 10 == 0 ? centimetreTickMm : at % 5 == 0 ? halfCentimetreTickMm : tickMm;
        const QPointF foot = start + along * inches(at);
        page.drawLine(foot, foot + across * inches(tick));
        if (at % 10 != 0)
            continue;
        // The number just past the long tick's end.
        const QString number = QString::number(at);
        const QPointF end = foot + across * inches(centimetreTickMm + numberGapMm);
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

// The stretches of [low, high] that no label covers on one axis, each narrowed by the room kept free: at the
// paper's edge, and beside a label.
QList<std::pair<double, double>> freeStretches(double low, double high, QList<std::pair<double, double>> covered)
{
    std::sort(covered.begin(), covered.end());
    QList<std::pair<double, double>> stretches;
    double from = low;
    bool fromEdge = true;
    const auto add = [&](double to, bool toEdge) {
        const double a = from + inches(fromEdge ? paperEdgeMm : labelClearanceMm);
        const double b = to - inches(toEdge ? paperEdgeMm : labelClearanceMm);
        if (b > a)
            stretches.append({a, b});
    };
    for (const auto& [start, end] : covered) {
        if (start > from)
            add(start, false);
        if (end > from) {
            from = end;
            fromEdge = false;
        }
    }
    if (high > from)
        add(high, true);
    return stretches;
}

// The longest stretch of [low, high] that none of the blocked ones touches.
std::pair<double, double> widestOpen(double low, double high, QList<std::pair<double, double>> blocked)
{
    std::sort(blocked.begin(), blocked.end());
    std::pair<double, double> widest{low, low};
    double from = low;
    for (const auto& [start, end] : blocked) {
        if (std::min(start, high) - from > widest.second - widest.first)
            widest = {from, std::min(start, high)};
        from = std::max(from, end);
    }
    if (high - from > widest.second - widest.first)
        widest = {from, high};
    return widest;
}

enum class RulerSide { Left, Right, Top, Bottom };

// Where one ruler goes: its line's start, the way it runs, the side its ticks go to, its length and the
// rectangle its line, ticks and numbers take.
struct RulerPlace {
    QPointF start;
    QPointF along;
    QPointF across;
    int mm = 0;
    QRectF extent;
};

// The longest whole-centimetre ruler of up to 100 mm that fits in `room` (a rectangle free of labels) along
// the room's side `side`, clear of the rulers already placed; mm is 0 when none fits.
RulerPlace placeRuler(const LabelSurface& page, QRectF room, RulerSide side, const QList<QRectF>& placed)
{
    const bool across = side == RulerSide::Top || side == RulerSide::Bottom; // the ruler runs across the page
    const double clearance = inches(labelClearanceMm);
    const double tickSpan = inches(centimetreTickMm + numberGapMm);
    for (int mm = longestRulerMm; mm >= 10; mm -= 10) {
        const double length = inches(mm);
        const double numberWidth = page.textWidth(QString::number(mm)); // the widest of its numbers
        // How far the ruler reaches into the room from its side, and past its ends (half a number).
        const double depth = tickSpan + (across ? page.lineHeight() : numberWidth);
        const double overhang = (across ? numberWidth : page.lineHeight()) / 2;
        if (depth > (across ? room.height() : room.width()))
            continue;
        QRectF band;
        switch (side) {
        case RulerSide::Top:
            band = QRectF(room.left(), room.top(), room.width(), depth);
            break;
        case RulerSide::Bottom:
            band = QRectF(room.left(), room.bottom() - depth, room.width(), depth);
            break;
        case RulerSide::Left:
            band = QRectF(room.left(), room.top(), depth, room.height());
            break;
        case RulerSide::Right:
            band = QRectF(room.right() - depth, room.top(), depth, room.height());
            break;
        }
        QList<std::pair<double, double>> blocked;
        for (const QRectF& other : placed) {
            if (!band.intersects(other.adjusted(-clearance, -clearance, clearance, clearance)))
                continue;
            blocked.append(across ? std::pair{other.left() - clearance, other.right() + clearance}
                                  : std::pair{other.top() - clearance, other.bottom() + clearance});
        }
        const auto [low, high] =
            across ? widestOpen(room.left(), room.right(), blocked) : widestOpen(room.top(), room.bottom(), blocked);
        if (length + 2 * overhang > high - low)
            continue;
        const double first = (low + high - length) / 2; // where the line begins, centred in the open stretch
        RulerPlace ruler;
        switch (side) {
        case RulerSide::Top:
            ruler = {QPointF(first, room.top()), QPointF(1, 0), QPointF(0, 1), mm, {}};
            break;
        case RulerSide::Bottom:
            ruler = {QPointF(first, room.bottom()), QPointF(1, 0), QPointF(0, -1), mm, {}};
            break;
        case RulerSide::Left:
            ruler = {QPointF(room.left(), first), QPointF(0, 1), QPointF(1, 0), mm, {}};
            break;
        case RulerSide::Right:
            ruler = {QPointF(room.right(), first), QPointF(0, 1), QPointF(-1, 0), mm, {}};
            break;
        }
        ruler.extent = across ? QRectF(first - overhang, band.top(), length + 2 * overhang, depth)
                              : QRectF(band.left(), first - overhang, depth, length + 2 * overhang);
        return ruler;
    }
    return {};
}

// The rulers of a page whose labels are `labels`: one along each side of the page, each in the room free of
// labels nearest that side where the longest fits (100 mm, or the longest whole centimetres that fit), and
// none where not even 10 mm fits. The room free of labels is the bands across the whole page between rows
// of labels and the bands down it between columns, so that nothing of a ruler touches a label.
QList<RulerPlace> planRulers(const LabelSurface& page, QSizeF area, const QList<QRectF>& labels)
{
    QList<std::pair<double, double>> rows;
    QList<std::pair<double, double>> columns;
    for (const QRectF& label : labels) {
        rows.append({label.top(), label.bottom()});
        columns.append({label.left(), label.right()});
    }
    const double edge = inches(paperEdgeMm);
    QList<QRectF> rooms;
    for (const auto& [top, bottom] : freeStretches(0, area.height(), rows))
        rooms.append(QRectF(QPointF(edge, top), QPointF(area.width() - edge, bottom)));
    for (const auto& [left, right] : freeStretches(0, area.width(), columns))
        rooms.append(QRectF(QPointF(left, edge), QPointF(right, area.height() - edge)));

    QList<RulerPlace> rulers;
    QList<QRectF> taken;
    // The rulers down the page first: they need the room's length, the rulers across make way for them.
    for (const RulerSide side : {RulerSide::Left, RulerSide::Right, RulerSide::Top, RulerSide::Bottom}) {
        RulerPlace best;
        for (const QRectF& room : std::as_const(rooms)) {
            const RulerPlace ruler = placeRuler(page, room, side, taken);
            if (ruler.mm == 0)
                continue;
            // Longer first; of equal ones, the one nearest the page's side.
            const double outward = side == RulerSide::Left    ? -ruler.start.x()
                                   : side == RulerSide::Right ? ruler.start.x()
                                   : side == RulerSide::Top   ? -ruler.start.y()
                                                              : ruler.start.y();
            const double bestOutward = side == RulerSide::Left    ? -best.start.x()
                                       : side == RulerSide::Right ? best.start.x()
                                       : side == RulerSide::Top   ? -best.start.y()
                                                                  : best.start.y();
            if (ruler.mm > best.mm || (ruler.mm == best.mm && outward > bestOutward + slack))
                best = ruler;
        }
        if (best.mm > 0) {
            rulers.append(best);
            taken.append(best.extent);
        }
    }
    return rulers;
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
    for (const RulerPlace& ruler : planRulers(page, area, labels))
        drawRuler(page, ruler.start, ruler.along, ruler.across, ruler.mm);
}
