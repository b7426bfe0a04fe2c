/*
 * Keeps drawing calls as values stamped with the current page, so tests can compare whole lists; a
 * text also takes the font last set.
 */
#include "fakes/RecordingSurface.h"

RecordingSurface::RecordingSurface(double printableHeight, double printableWidth)
    : m_printableHeight(printableHeight), m_printableWidth(printableWidth)
{
}

void RecordingSurface::setFont(const QString& family, int pointSize)
{
    m_font = {family, pointSize};
    m_fonts.append(m_font);
}

double RecordingSurface::lineHeight() const
{
    // 10 points give 0.2 inch unless a height was set for that size.
    return m_lineHeights.value(m_font.pointSize, m_font.pointSize / 50.0);
}

void RecordingSurface::drawLine(QPointF from, QPointF to)
{
    m_lines.append({m_page, from, to, m_faint});
}

void RecordingSurface::drawRoundedRect(QRectF rect, double xRadius, double yRadius)
{
    m_outlines.append({m_page, rect, xRadius, yRadius, m_faint});
}

void RecordingSurface::drawText(QPointF topLeft, const QString& text)
{
    m_texts.append({m_page, topLeft, text, m_font.family, m_font.pointSize});
}

bool RecordingSurface::newPage()
{
    // A failed call leaves m_page alone, so later drawing still lands on the old page.
    if (m_newPageFails)
        return false;
    ++m_page;
    return true;
}
