#include "printing/PainterSurface.h"

#include <QBrush>
#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

namespace {

// The label's lines were drawn for 300 dpi printers, two of their pixels wide: 1/150 inch at any resolution,
// so a fine printer does not thin them to a hairline it may drop.
constexpr double lineWidthInches = 2.0 / 300.0;
// The other labels of a sheet in the preview: visible on screen, plainly not part of the print.
const QColor faintInk(192, 192, 192);

} // namespace

PainterSurface::PainterSurface(QPainter& painter)
    : m_painter(painter), m_dpiX(painter.device()->logicalDpiX()), m_dpiY(painter.device()->logicalDpiY()),
      m_metrics(painter.font(), painter.device()), m_ink(painter.pen().color())
{
    applyPen();
}

void PainterSurface::setFont(const QString& family, int pointSize)
{
    QFont font(family);
    font.setPointSize(pointSize);
    m_painter.setFont(font);
    // Measured on the device itself: a printer's metrics differ from the screen's.
    m_metrics = QFontMetricsF(m_painter.font(), m_painter.device());
}

double PainterSurface::lineHeight() const
{
    return m_metrics.lineSpacing() / m_dpiY;
}

void PainterSurface::drawLine(QPointF from, QPointF to)
{
    m_painter.drawLine(toDevice(from), toDevice(to));
}

void PainterSurface::drawText(QPointF topLeft, const QString& text)
{
    if (text.isEmpty())
        return;
    const QPointF top = toDevice(topLeft);
    m_painter.drawText(QPointF(top.x(), top.y() + m_metrics.ascent()), text);
}

double PainterSurface::textWidth(const QString& text) const
{
    return m_metrics.horizontalAdvance(text) / m_dpiX;
}

void PainterSurface::drawRoundedRect(QRectF rect, double xRadius, double yRadius)
{
    const QRectF device(toDevice(rect.topLeft()), toDevice(rect.bottomRight()));
    const QBrush brush = m_painter.brush();
    m_painter.setBrush(Qt::NoBrush);
    if (xRadius <= 0 || yRadius <= 0)
        m_painter.drawRect(device);
    else
        m_painter.drawRoundedRect(device, xRadius * m_dpiX, yRadius * m_dpiY, Qt::AbsoluteSize);
    m_painter.setBrush(brush);
}

void PainterSurface::setFaint(bool faint)
{
    m_faint = faint;
    applyPen();
}

double PainterSurface::printableHeight() const
{
    return m_painter.device()->height() / m_dpiY;
}

double PainterSurface::printableWidth() const
{
    return m_painter.device()->width() / m_dpiX;
}

bool PainterSurface::newPage()
{
    auto* paged = dynamic_cast<QPagedPaintDevice*>(m_painter.device());
    if (paged == nullptr || !paged->newPage())
        return false;
    // Some engines start the new page with a fresh state; keep drawing as before.
    const QFont font = m_painter.font();
    m_painter.setFont(font);
    applyPen();
    return true;
}

QPointF PainterSurface::toDevice(QPointF inches) const
{
    return QPointF(inches.x() * m_dpiX, inches.y() * m_dpiY);
}

void PainterSurface::applyPen()
{
    // The painter's own pen colour is the device's default drawing colour; only its width is ours.
    QPen pen = m_painter.pen();
    pen.setColor(m_faint ? faintInk : m_ink);
    pen.setWidthF(lineWidthInches * (m_dpiX + m_dpiY) / 2);
    pen.setCosmetic(false);
    m_painter.setPen(pen);
}
