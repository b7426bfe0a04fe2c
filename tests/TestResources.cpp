// The pictures compiled into the program are the same as the files they are made from, pixel for pixel.
#include "shell/Resources.h"

#include <QImage>
#include <QtTest>

class TestResources : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ensureResources(); }
    void samePixels_data();
    void samePixels();
    void iconSizes();
};

namespace {
QImage comparable(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
} // namespace

void TestResources::samePixels_data()
{
    QTest::addColumn<QImage>("made");
    QTest::addColumn<QString>("file");
    // The installed icons are the same drawings: a build that compiled in stale or garbled pixels shows here.
    for (const int size : {48, 64, 128, 256})
        QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(size)))
            << programIcon().pixmap(QSize(size, size)).toImage()
            << QStringLiteral(":/icons/kvt-lablix-%1.png").arg(size);
    QTest::newRow("icon 32") << programIcon().pixmap(QSize(32, 32)).toImage() << QStringLiteral(":/icons/diskette.xpm");
    QTest::newRow("splash diskette") << diskettePicture().toImage() << QStringLiteral(":/icons/diskette.xpm");
    QTest::newRow("Files tab") << filesTabIcon().pixmap(QSize(9, 10)).toImage()
                               << QStringLiteral(":/icons/document.xpm");
    QTest::newRow("Print tab") << printTabIcon().pixmap(QSize(16, 16)).toImage()
                               << QStringLiteral(":/icons/printer.xpm");
}

void TestResources::samePixels()
{
    QFETCH(QImage, made);
    QFETCH(QString, file);
    const QImage expected(file);
    QVERIFY(!expected.isNull());
    QCOMPARE(made.size(), expected.size());
    QCOMPARE(comparable(made), comparable(expected));
}

void TestResources::iconSizes()
{
    // Each size is a drawing of its own, not one scaled to the others.
    QCOMPARE(programIcon().availableSizes(),
             (QList<QSize>{QSize(32, 32), QSize(48, 48), QSize(64, 64), QSize(128, 128), QSize(256, 256)}));
    QCOMPARE(filesTabIcon().availableSizes(), QList<QSize>{QSize(9, 10)});
    QCOMPARE(printTabIcon().availableSizes(), QList<QSize>{QSize(16, 16)});
}

QTEST_MAIN(TestResources)
#include "TestResources.moc"
