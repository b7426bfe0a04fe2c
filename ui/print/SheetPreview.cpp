/*
 * Draws a scaled picture of a label sheet and turns a left click on it into a label position.
 * Painting and hit testing share one mapping from inches to pixels, worked out anew from the
 * widget's size, so a click finds the label seen there. A click is only reported by signal: the
 * highlight moves when setSheet is called with the new position.
 */
#include "ui/print/SheetPreview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
// Plain paper has no size of its own: the outline is shown on a Letter page.
const QSizeF plainPaper(8.5, 11);
constexpr int margin = 4;
} // namespace

SheetPreview::SheetPreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("picSheet"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setMinimumWidth(sizeHint().width());
}

QSize SheetPreview::sizeHint() const
{
    return {170, 220};
}

void SheetPreview::setSheet(const LabelStock& stock, int position)
{
    m_stock = stock;
    m_position = position;
    update();
}

QSizeF SheetPreview::paperSize() const
{
    // The scale is a division by this size, so a stock with an empty one falls back to the plain
    // page.
    if (m_stock.plainPaper || !m_stock.pageSize.isValid() || m_stock.pageSize.isEmpty())
        return plainPaper;
    return m_stock.pageSize;
}

QRectF SheetPreview::paperRect() const
{
    const QSizeF paper = paperSize();
    const QRectF room = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    if (room.width() <= 0 || room.height() <= 0)
        return {};
    // The smaller ratio keeps the whole page inside. A widget of 170 by 220 leaves 162 by 212; for
    // 8.5 by 11 that is min(19.06, 19.27), so the page is 162 wide and about 210 high.
    const double scale = std::min(room.width() / paper.width(), room.height() / paper.height());
    const QSizeF size = paper * scale;
    return QRectF(QPointF(room.center().x() - size.width() / 2, room.top()), size);
}

QRectF SheetPreview::toWidget(const QRectF& inches) const
{
    const QRectF paper = paperRect();
    // Without room the paper is empty and the scale 0, so labels have no area and labelAt finds
    // none.
    const double scale = paper.width() / paperSize().width();
    return QRectF(paper.topLeft() + inches.topLeft() * scale, inches.size() * scale);
}

int SheetPreview::labelAt(QPointF point) const
{
    if (m_stock.plainPaper)
        return 0;
    for (int position = 1; position <= m_stock.labelCount(); ++position)
        if (toWidget(labelRect(m_stock, position)).contains(point))
            return position;
    return 0;
}

void SheetPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF paper = paperRect();
    if (paper.isEmpty())
        return;
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(paper);
    const double scale = paper.width() / paperSize().width();
    const int count = m_stock.plainPaper ? 1 : m_stock.labelCount();
    for (int position = 1; position <= count; ++position) {
        const QRectF label = toWidget(labelRect(m_stock, position));
        // Plain paper's single outline is filled whatever m_position holds; on a sheet, a position
        // outside 1 to labelCount fills none.
        const bool chosen = position == m_position || m_stock.plainPaper;
        painter.setPen(QPen(chosen ? QColor(Qt::black) : QColor(160, 160, 160), 1));
        painter.setBrush(chosen ? palette().color(QPalette::Highlight) : QColor(Qt::white));
        const double radius = m_stock.cornerRadius * scale;
        painter.drawRoundedRect(label, radius, radius);
    }
}

void SheetPreview::mousePressEvent(QMouseEvent* event)
{
    // Another button or a miss gives 0 and goes to the base class, which ignores the event so that
    // the parent can have it.
    const int position = event->button() == Qt::LeftButton ? labelAt(event->position()) : 0;
    if (position > 0)
        emit labelClicked(position);
    else
        QWidget::mousePressEvent(event);
}
