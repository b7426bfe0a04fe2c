#include "printing/PainterPage.h"

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

namespace {

// The label's lines were drawn for 300 dpi printers, two of their pixels wide: 1/150 inch at any resolution,
// so a fine printer does not thin them to a hairline it may drop.
constexpr double kLineWidthInches = 2.0 / 300.0;

} // namespace

PainterPage::PainterPage(QPainter& painter)
    : m_painter(painter), m_dpiX(painter.device()->logicalDpiX()), m_dpiY(painter.device()->logicalDpiY()),
      m_metrics(painter.font(), painter.device())
{
    applyPen();
}

void PainterPage::setFont(const QString& family, int pointSize)
{
    QFont font(family);
    font.setPointSize(pointSize);
    m_painter.setFont(font);
    // Measured on the device itself: a printer's metrics differ from the screen's.
    m_metrics = QFontMetricsF(m_painter.font(), m_painter.device());
}

double PainterPage::lineHeight() const
{
    return m_metrics.lineSpacing() / m_dpiY;
}

void PainterPage::drawLine(QPointF from, QPointF to)
{
    m_painter.drawLine(toDevice(from), toDevice(to));
}

void PainterPage::drawText(QPointF topLeft, const QString& text)
{
    if (text.isEmpty())
        return;
    const QPointF top = toDevice(topLeft);
    m_painter.drawText(QPointF(top.x(), top.y() + m_metrics.ascent()), text);
}

double PainterPage::printableHeight() const
{
    return m_painter.device()->height() / m_dpiY;
}

bool PainterPage::newPage()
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

QPointF PainterPage::toDevice(QPointF inches) const
{
    return QPointF(inches.x() * m_dpiX, inches.y() * m_dpiY);
}

void PainterPage::applyPen()
{
    // The painter's own pen colour is the device's default drawing colour; only its width is ours.
    QPen pen = m_painter.pen();
    pen.setWidthF(kLineWidthInches * (m_dpiX + m_dpiY) / 2);
    pen.setCosmetic(false);
    m_painter.setPen(pen);
}
