#pragma once

#include "imaging/DisketteGeometry.h"
#include "imaging/DisketteImager.h"

#include <QByteArray>
#include <QWidget>

// A picture of a diskette's sectors as an imaging run sees them: cylinders across, heads and their sectors
// down (head 0's sectors, then head 1's), each sector a cell that tells not read yet, read, read on a retry
// or bad, with a legend below. The four are told apart without colour too: empty, filled, hatched, crossed.
class SectorPicture : public QWidget {
    Q_OBJECT
public:
    explicit SectorPicture(QWidget* parent = nullptr);

    void setSectors(const DisketteGeometry& geometry, const QByteArray& looks);
    /// The look of a linear sector as now shown.
    SectorLook look(qint64 sector) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    /// The cell of a sector in the grid's own coordinates (for the tests and the legend).
    QRectF cellOf(qint64 sector) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF gridRect() const;
    int legendHeight() const;

    DisketteGeometry m_geometry;
    QByteArray m_looks;
};

/// Paints one cell in a look; the picture and its legend share it.
class QPainter;
void paintSectorCell(QPainter& painter, const QRectF& cell, SectorLook look);
