#pragma once

#include "printing/LabelSheet.h"

#include <QWidget>

// A small picture of the chosen sheet in the label sheet dialog: the paper, every label's outline, and
// the label to print at filled in. A click on a label picks it.
class SheetPreview : public QWidget {
    Q_OBJECT
public:
    explicit SheetPreview(QWidget* parent = nullptr);

    void setSheet(const LabelStock& stock, int position);
    /// Where the paper is drawn, in the widget's pixels; empty when there is nothing to draw.
    QRectF paperRect() const;
    /// The label under a point of the widget, 0 when there is none (or the stock is plain paper).
    int labelAt(QPointF point) const;
    QSize sizeHint() const override;

signals:
    void labelClicked(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QSizeF paperSize() const;
    QRectF toWidget(const QRectF& inches) const;

    LabelStock m_stock;
    int m_position = 1;
};
