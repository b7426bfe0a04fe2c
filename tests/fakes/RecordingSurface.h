#pragma once

#include "printing/LabelSurface.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

// A label page that keeps everything drawn on it, for tests to compare.
class RecordingSurface : public LabelSurface {
public:
    struct Text {
        int page = 0; // 0 for the first page
        QPointF topLeft;
        QString text;
        QString family;
        int pointSize = 0;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Line {
        int page = 0;
        QPointF from;
        QPointF to;
        bool faint = false;
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct Outline {
        int page = 0;
        QRectF rect;
        double xRadius = 0;
        double yRadius = 0;
        bool faint = false;
        friend bool operator==(const Outline&, const Outline&) = default;
    };
    struct Font {
        QString family;
        int pointSize = 0;
        friend bool operator==(const Font&, const Font&) = default;
    };

    explicit RecordingSurface(double printableHeight = 10.0, double printableWidth = 8.0);

    /// Line height of a point size; sizes without one get pointSize / 50 inches.
    void setLineHeight(int pointSize, double inches) { m_lineHeights.insert(pointSize, inches); }
    /// Makes newPage() fail from then on.
    void setNewPageFails(bool fails) { m_newPageFails = fails; }

    const QList<Text>& texts() const { return m_texts; }
    const QList<Line>& lines() const { return m_lines; }
    const QList<Outline>& outlines() const { return m_outlines; }
    const QList<Font>& fonts() const { return m_fonts; }
    /// Pages begun, the first included.
    int pageCount() const { return m_page + 1; }

    void setFont(const QString& family, int pointSize) override;
    double lineHeight() const override;
    void drawLine(QPointF from, QPointF to) override;
    void drawText(QPointF topLeft, const QString& text) override;
    /// Every character half as wide as the point size: a character of 8 points is 4/72 inch wide.
    double textWidth(const QString& text) const override { return text.size() * m_font.pointSize / 144.0; }
    void drawRoundedRect(QRectF rect, double xRadius, double yRadius) override;
    void setFaint(bool faint) override { m_faint = faint; }
    double printableHeight() const override { return m_printableHeight; }
    double printableWidth() const override { return m_printableWidth; }
    bool newPage() override;

private:
    double m_printableHeight;
    double m_printableWidth;
    bool m_faint = false;
    QHash<int, double> m_lineHeights;
    bool m_newPageFails = false;
    Font m_font;
    int m_page = 0;
    QList<Text> m_texts;
    QList<Line> m_lines;
    QList<Outline> m_outlines;
    QList<Font> m_fonts;
};
