#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

// A page the label is drawn on. Every position and length is in inches from the top-left corner of the
// printable area; lines and text are drawn in the device's default colour.
class LabelSurface {
public:
    virtual ~LabelSurface() = default;
    /// Makes family at pointSize the font of the texts drawn from now on and of lineHeight().
    virtual void setFont(const QString& family, int pointSize) = 0;
    /// Height of one line of the current font, in inches.
    virtual double lineHeight() const = 0;
    /// Draws a straight line from one point to another, 1/150 inch wide (2 pixels of a 300 dpi printer).
    virtual void drawLine(QPointF from, QPointF to) = 0;
    /// Draws text in the current font with the top-left corner of its line at topLeft.
    virtual void drawText(QPointF topLeft, const QString& text) = 0;
    /// Width of text in the current font, in inches, as drawText would lay it out.
    virtual double textWidth(const QString& text) const = 0;
    /// Draws the outline of rect with its corners rounded by the two radii (0 and 0: square corners),
    /// as wide as drawLine's lines.
    virtual void drawRoundedRect(QRectF rect, double xRadius, double yRadius) = 0;
    /// Lines and outlines drawn from now on are light grey (true) or in the device's colour (false).
    virtual void setFaint(bool faint) = 0;
    /// Height of the printable area, in inches.
    virtual double printableHeight() const = 0;
    /// Width of the printable area, in inches.
    virtual double printableWidth() const = 0;
    /// Ends the current page and starts a blank one; false when the device could not.
    virtual bool newPage() = 0;
};
