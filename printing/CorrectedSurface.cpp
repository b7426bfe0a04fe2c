/*
 * Scales and shifts positions on their way to the wrapped page and undoes that for measurements
 * coming back, so layout code works in one set of units throughout. The page is held by reference
 * and must outlive this object.
 */
#include "printing/CorrectedSurface.h"

#include "printing/Units.h"

// Percentages become factors and millimetres become inches. Neither scale may be 0, since the
// measuring methods divide by them.
CorrectedSurface::CorrectedSurface(LabelSurface& page, const PrinterCorrection& correction)
    : m_page(page), m_scaleX(correction.scaleXPercent / 100.0), m_scaleY(correction.scaleYPercent / 100.0),
      m_offsetX(correction.offsetXMm / mmPerInch), m_offsetY(correction.offsetYMm / mmPerInch)
{
}

QPointF CorrectedSurface::map(QPointF point) const
{
    // The offset is added after scaling, so it is not stretched itself: x = 2 at 102 % with a 0.1
    // inch offset lands at 2.14.
    return QPointF(point.x() * m_scaleX + m_offsetX, point.y() * m_scaleY + m_offsetY);
}

void CorrectedSurface::setFont(const QString& family, int pointSize)
{
    m_page.setFont(family, pointSize);
}

double CorrectedSurface::lineHeight() const
{
    // Lines placed this far apart here land one real line apart on the page.
    return m_page.lineHeight() / m_scaleY;
}

void CorrectedSurface::drawLine(QPointF from, QPointF to)
{
    m_page.drawLine(map(from), map(to));
}

void CorrectedSurface::drawText(QPointF topLeft, const QString& text)
{
    m_page.drawText(map(topLeft), text);
}

double CorrectedSurface::textWidth(const QString& text) const
{
    return m_page.textWidth(text) / m_scaleX;
}

void CorrectedSurface::drawRoundedRect(QRectF rect, double xRadius, double yRadius)
{
    // Radii are lengths, not positions, so they take the scale but no offset.
    m_page.drawRoundedRect(QRectF(map(rect.topLeft()), map(rect.bottomRight())), xRadius * m_scaleX,
                           yRadius * m_scaleY);
}

void CorrectedSurface::setFaint(bool faint)
{
    m_page.setFaint(faint);
}

double CorrectedSurface::printableHeight() const
{
    // What lands on the page: a shift down or a stretch leaves less of it below the origin.
    return (m_page.printableHeight() - m_offsetY) / m_scaleY;
}

double CorrectedSurface::printableWidth() const
{
    // The inverse of map() for the page's right edge.
    return (m_page.printableWidth() - m_offsetX) / m_scaleX;
}

bool CorrectedSurface::newPage()
{
    return m_page.newPage();
}
