#pragma once

#include "printing/LabelSheet.h"
#include "printing/LabelSurface.h"

// A label page that moves and stretches everything drawn on it by the user's printer correction before
// it reaches the real page: a point (x, y) lands at (x * scaleX + offsetX, y * scaleY + offsetY), so a
// line's ends and a text's corner move, while the text keeps its size. Its line height and text widths
// are given in its own, uncorrected inches, so that what is laid out to fit still fits once corrected.
class CorrectedSurface : public LabelSurface {
public:
    CorrectedSurface(LabelSurface& page, const PrinterCorrection& correction);

    /// Where a point of the label lands on the real page, inches.
    QPointF map(QPointF point) const;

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
    LabelSurface& m_page;
    double m_scaleX;
    double m_scaleY;
    double m_offsetX; // inches
    double m_offsetY;
};
