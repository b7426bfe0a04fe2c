#pragma once

#include "printing/LabelPage.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

// A label page that keeps everything drawn on it, for tests to compare.
class RecordingPage : public LabelPage {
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
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct Font {
        QString family;
        int pointSize = 0;
        friend bool operator==(const Font&, const Font&) = default;
    };

    explicit RecordingPage(double printableHeight = 10.0);

    /// Line height of a point size; sizes without one get pointSize / 50 inches.
    void setLineHeight(int pointSize, double inches) { m_lineHeights.insert(pointSize, inches); }
    /// Makes newPage() fail from then on.
    void setNewPageFails(bool fails) { m_newPageFails = fails; }

    const QList<Text>& texts() const { return m_texts; }
    const QList<Line>& lines() const { return m_lines; }
    const QList<Font>& fonts() const { return m_fonts; }
    /// Pages begun, the first included.
    int pageCount() const { return m_page + 1; }

    void setFont(const QString& family, int pointSize) override;
    double lineHeight() const override;
    void drawLine(QPointF from, QPointF to) override;
    void drawText(QPointF topLeft, const QString& text) override;
    double printableHeight() const override { return m_printableHeight; }
    bool newPage() override;

private:
    double m_printableHeight;
    QHash<int, double> m_lineHeights;
    bool m_newPageFails = false;
    Font m_font;
    int m_page = 0;
    QList<Text> m_texts;
    QList<Line> m_lines;
    QList<Font> m_fonts;
};
