#pragma once

#include "printing/LabelSurface.h"

#include <QColor>
#include <QFontMetricsF>

class QPainter;

// The label page on a real device: a QPainter already begun on a printer, a PDF writer or an image.
// Inches are turned into device pixels with the device's own resolution; the origin is the painter's,
// which for a QPrinter with full-page mode off is the top-left corner of the printable area.
class PainterSurface : public LabelSurface {
public:
    explicit PainterSurface(QPainter& painter);

    void setFont(const QString& family, int pointSize) override;
    double lineHeight() const override;
    void drawLine(QPointF from, QPointF to) override;
    void drawText(QPointF topLeft, const QString& text) override;
    double textWidth(const QString& text) const override;
    void drawRoundedRect(QRectF rect, double xRadius, double yRadius) override;
    void setFaint(bool faint) override;
    double printableHeight() const override;
    double printableWidth() const override;
    bool newPage() override;

private:
    QPointF toDevice(QPointF inches) const;
    void applyPen();

    QPainter& m_painter;
    double m_dpiX;
    double m_dpiY;
    QFontMetricsF m_metrics;
    QColor m_ink; // the painter's own pen colour when the page began
    bool m_faint = false;
};
