/*
 * Draws the state of a diskette's sectors as a grid of cells with a legend under it. setSectors
 * keeps the geometry and one look byte per sector and asks for a repaint; paintEvent then walks
 * the sectors, takes each place from cellOf and each look from look, and hands both to
 * paintSectorCell. The legend goes through the same routine and the same style table, so its
 * samples match the grid.
 */
#include "ui/imaging/SectorPicture.h"

#include <QPaintEvent>
#include <QPainter>

#include <array>

namespace {

struct LookStyle {
    SectorLook look;
    QColor fill;
    const char* caption;
};
// Indexed by the look's own value, so the rows must stand in the order of the SectorLook values;
// the legend follows this order too.
const std::array lookStyles{LookStyle{SectorLook::NotRead, QColor(255, 255, 255), "Not read yet"},
                            LookStyle{SectorLook::Read, QColor(40, 150, 60), "Read"},
                            LookStyle{SectorLook::Retried, QColor(240, 190, 30), "Read on a retry"},
                            LookStyle{SectorLook::Bad, QColor(200, 30, 30), "Bad"}};

constexpr int margin = 4;
constexpr int swatch = 12;

} // namespace

void paintSectorCell(QPainter& painter, const QRectF& cell, SectorLook look)
{
    const LookStyle& style = lookStyles[std::size_t(look)];
    painter.fillRect(cell, style.fill);
    switch (look) {
    case SectorLook::NotRead:
        break;
    case SectorLook::Read:
        break;
    case SectorLook::Retried:
        // Hatched, so that it differs from a plain read without its colour.
        painter.fillRect(cell, QBrush(Qt::black, Qt::BDiagPattern));
        break;
    case SectorLook::Bad: {
        // The cross needs its own pen; save and restore give the caller's pen back.
        painter.save();
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(cell.topLeft(), cell.bottomRight());
        painter.drawLine(cell.topRight(), cell.bottomLeft());
        painter.restore();
        break;
    }
    }
}

SectorPicture::SectorPicture(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("picSectors"));
    setAccessibleName(QStringLiteral("Sectors of the diskette"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SectorPicture::setSectors(const DisketteGeometry& geometry, const QByteArray& looks)
{
    m_geometry = geometry;
    m_looks = looks;
    update();
}

SectorLook SectorPicture::look(qint64 sector) const
{
    // A sector beyond the looks held counts as not read, so a short or empty array leaves the rest
    // of the grid white.
    return sector >= 0 && sector < m_looks.size() ? SectorLook(m_looks.at(sector)) : SectorLook::NotRead;
}

QSize SectorPicture::sizeHint() const
{
    // Room for 80 columns of 6 pixels and 36 rows of 4: 488 wide, and 152 high plus the legend.
    return {80 * 6 + 2 * margin, 36 * 4 + 2 * margin + legendHeight()};
}

int SectorPicture::legendHeight() const
{
    return fontMetrics().height() + 2 * margin;
}

QRectF SectorPicture::gridRect() const
{
    return QRectF(margin, margin, width() - 2 * margin, height() - 2 * margin - legendHeight());
}

QRectF SectorPicture::cellOf(qint64 sector) const
{
    const QRectF grid = gridRect();
    const int columns = std::max(1, m_geometry.cylinders());
    const int rows = std::max(1, m_geometry.sectorsPerCylinder());
    const qreal w = grid.width() / columns;
    const qreal h = grid.height() / rows;
    // The row is the sector's place within its cylinder: with 36 sectors per cylinder, sector 40
    // falls in row 4.
    const int row = int(sector % m_geometry.sectorsPerCylinder());
    return QRectF(grid.left() + m_geometry.cylinderOf(sector) * w, grid.top() + row * h, w, h);
}

void SectorPicture::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRectF grid = gridRect();
    painter.fillRect(grid, Qt::white);
    const qint64 total = m_geometry.totalSectors;
    // Each cell is drawn half a pixel short on the right and below, which keeps neighbours apart.
    for (qint64 s = 0; s < total; ++s)
        paintSectorCell(painter, cellOf(s).adjusted(0, 0, -0.5, -0.5), look(s));
    // A line between the heads, and the frame.
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.drawRect(grid);
    if (m_geometry.heads > 1) {
        const qreal y = grid.top() + grid.height() / m_geometry.heads;
        painter.drawLine(QPointF(grid.left(), y), QPointF(grid.right(), y));
    }

    // The legend: each look's cell and its caption, in one row.
    const int y = int(grid.bottom()) + margin;
    int x = margin;
    const QFontMetrics metrics = fontMetrics();
    for (const LookStyle& style : lookStyles) {
        // The swatch is centred on the caption's line: at a text height of 16 it starts 2 pixels
        // down.
        const QRectF cell(x, y + (metrics.height() - swatch) / 2.0, swatch, swatch);
        paintSectorCell(painter, cell, style.look);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(cell);
        x += swatch + margin;
        const QString caption = QString::fromLatin1(style.caption);
        painter.drawText(QRect(x, y, metrics.horizontalAdvance(caption) + 1, metrics.height()), Qt::AlignVCenter,
                         caption);
        x += metrics.horizontalAdvance(caption) + 3 * margin;
    }
}
