#include "printing/PainterSurface.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// An image of a device of the given resolution, white, with a painter on it.
QImage deviceImage(int dpi, double widthInches, double heightInches)
{
    QImage image(qRound(widthInches * dpi), qRound(heightInches * dpi), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    return image;
}

// Pixels that are not white, counted across the line at column x (a horizontal line) or row y (a vertical one).
int inkAcross(const QImage& image, int x, int y, bool horizontal)
{
    int ink = 0;
    const int length = horizontal ? image.height() : image.width();
    for (int i = 0; i < length; ++i) {
        const QRgb pixel = horizontal ? image.pixel(x, i) : image.pixel(i, y);
        if (qGray(pixel) < 128)
            ++ink;
    }
    return ink;
}

} // namespace

class TestPainterSurface : public QObject {
    Q_OBJECT

private slots:
    void lineWidthIsOneHundredFiftiethOfAnInch_data();
    void lineWidthIsOneHundredFiftiethOfAnInch();
};

void TestPainterSurface::lineWidthIsOneHundredFiftiethOfAnInch_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("pixels");
    QTest::newRow("300 dpi: the 2 pixels the layout was drawn for") << 300 << 2;
    QTest::newRow("600 dpi") << 600 << 4;
    QTest::newRow("1200 dpi: not a hairline") << 1200 << 8;
    QTest::newRow("150 dpi: one pixel") << 150 << 1;
}

void TestPainterSurface::lineWidthIsOneHundredFiftiethOfAnInch()
{
    QFETCH(int, dpi);
    QFETCH(int, pixels);
    QImage image = deviceImage(dpi, 1.5, 1.5);
    {
        QPainter painter(&image);
        PainterSurface page(painter);
        page.drawLine(QPointF(0.25, 0.5), QPointF(1.25, 0.5)); // across
        page.drawLine(QPointF(1.0, 0.25), QPointF(1.0, 1.25)); // down
        page.setFont(QStringLiteral("DejaVu Sans"), 10);
        page.drawLine(QPointF(0.25, 1.0), QPointF(0.75, 1.0)); // after a font change
    }
    const int column = qRound(0.5 * dpi);
    const int row = qRound(0.75 * dpi);
    // Column 0.5 inch crosses the line across (y 0.5) and the one after the font change (y 1.0).
    QCOMPARE(inkAcross(image, column, 0, true), 2 * pixels);
    QCOMPARE(inkAcross(image, 0, row, false), pixels);
}

QTEST_MAIN(TestPainterSurface)
#include "TestPainterSurface.moc"
