// The sample on the real Print page, looked at as a picture: every line of it inside its box, for faces
// taller or wider than the box was laid out for. Run at 1x and again at QT_SCALE_FACTOR=2.
#include "fakes/WindowFixture.h"
#include "printing/FontList.h"

#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QTest>

namespace {

// Whether a pixel is ink against the background colour: any channel far from it.
bool isInk(QRgb pixel, QRgb background)
{
    return qAlpha(pixel) > 0 &&
           (qAbs(qRed(pixel) - qRed(background)) > 60 || qAbs(qGreen(pixel) - qGreen(background)) > 60 ||
            qAbs(qBlue(pixel) - qBlue(background)) > 60);
}

// The rows of the image, in device pixels, inside `inside`, that hold ink.
QList<int> inkRows(const QImage& image, const QRect& inside, QRgb background)
{
    QList<int> rows;
    const QRect area = inside.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isInk(image.pixel(x, y), background)) {
                rows.append(y);
                break;
            }
    return rows;
}

// A rectangle of logical pixels as device pixels of an image drawn at ratio.
QRect onImage(const QRect& logical, qreal ratio)
{
    return QRect(QPoint(qFloor(logical.left() * ratio), qFloor(logical.top() * ratio)),
                 QPoint(qCeil((logical.right() + 1) * ratio) - 1, qCeil((logical.bottom() + 1) * ratio) - 1));
}

} // namespace

class TestSampleFit : public QObject {
    Q_OBJECT
private slots:
    void init() { m_ui.init(); }
    void cleanup() { m_ui.cleanup(); }
    void everyLineInsideTheBox_data();
    void everyLineInsideTheBox();

private:
    WindowFixture m_ui;
};

void TestSampleFit::everyLineInsideTheBox_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("package");
    QTest::addColumn<bool>("atFull"); // must show at 16 points; the others as large as fits, up to 16
    // C059 is the first font of a desktop's list, so the one selected at start.
    QTest::newRow("C059") << "C059"
                          << "fonts-urw-base35" << false;
    QTest::newRow("DejaVu Serif") << "DejaVu Serif"
                                  << "fonts-dejavu-core" << false;
    QTest::newRow("DejaVu Serif Condensed") << "DejaVu Serif Condensed"
                                            << "fonts-dejavu-extra" << false;
    QTest::newRow("Droid Sans Fallback") << "Droid Sans Fallback"
                                         << "fonts-droid-fallback" << false;
    QTest::newRow("DejaVu Sans: still 16 points") << "DejaVu Sans"
                                                  << "fonts-dejavu-core" << true;
}

void TestSampleFit::everyLineInsideTheBox()
{
    QFETCH(QString, family);
    QFETCH(QString, package);
    QFETCH(bool, atFull);
    // A family several makers ship is listed once per maker, "C059 [urw]": a face of that family will do.
    const QString found = QFontInfo(QFont(family)).family();
    if (found != family && !found.startsWith(family + QStringLiteral(" [")))
        QSKIP(qPrintable(family + QStringLiteral(" is not installed (") + package + u')'));
    m_ui.fakes->fonts.fonts = {family, QStringLiteral("Zzz Other Face")};
    m_ui.start();
    m_ui.child<QTabBar>("tabBar")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    auto* sample = m_ui.child<QLabel>("lblSample");
    QCOMPARE(m_ui.child<QListWidget>("List1")->currentItem()->text(), family);
    QCOMPARE(sample->font().family(), family);
    QCOMPARE(sample->text(), sampleText);
    QVERIFY(sample->font().pointSize() <= samplePointSize);
    if (atFull)
        QCOMPARE(sample->font().pointSize(), samplePointSize);

    // As the user sees it; then the same label made taller, at the same width, so that nothing it lays out is
    // cut off: every line must still be drawn inside the box's contents.
    const QRect box = sample->contentsRect();
    const QImage shown = sample->grab().toImage();
    const qreal ratio = shown.devicePixelRatio();
    const QSize size = sample->size();
    sample->resize(size.width(), size.height() * 4);
    const QImage whole = sample->grab().toImage();
    sample->resize(size);
    const QRect wholeBox = onImage(sample->contentsRect().adjusted(0, 0, 0, size.height() * 3), ratio);
    const QRgb background = sample->palette().color(sample->backgroundRole()).rgb();

    const QList<int> rows = inkRows(whole, wholeBox, background);
    QVERIFY2(!rows.isEmpty(), "the sample drew nothing");
    const QRect inside = onImage(box, ratio);
    QVERIFY2(rows.last() <= inside.bottom(),
             qPrintable(QStringLiteral("%1: ink at row %2 below the box's contents, which end at %3 (%4 points)")
                            .arg(family)
                            .arg(rows.last())
                            .arg(inside.bottom())
                            .arg(sample->font().pointSize())));
    // Nor is a line cut at the right: a glyph cut there leaves ink in the contents' last column.
    const QRect lastColumn(QPoint(inside.right() - qCeil(ratio) + 1, inside.top()),
                           QPoint(inside.right(), inside.bottom()));
    QVERIFY2(inkRows(whole, lastColumn, background).isEmpty(),
             qPrintable(family + QStringLiteral(": a line runs into the right edge")));
    // The taller label drew just what the box shows: the picture above is the real one.
    QCOMPARE(whole.copy(inside), shown.copy(inside));

    // Below 16 points, one point more would not have fitted: the label itself asks for more height than it has.
    if (sample->font().pointSize() < samplePointSize) {
        const QFont fitted = sample->font();
        QFont larger = fitted;
        larger.setPointSize(fitted.pointSize() + 1);
        sample->setFont(larger);
        const int needed = sample->heightForWidth(size.width());
        sample->setFont(fitted);
        QVERIFY2(needed > size.height(),
                 qPrintable(QStringLiteral("%1 would have fitted at %2 points").arg(family).arg(larger.pointSize())));
    }
}

QTEST_MAIN(TestSampleFit)
#include "TestSampleFit.moc"
