// The pictures compiled into the program are the same as the files they are made from, pixel for pixel, and
// the pictures the program's style makes late are the ones the desktop's style would have made.
#include "ui/shell/ProgramStyle.h"
#include "ui/shell/Resources.h"

#include <QImage>
#include <QMenuBar>
#include <QStyleFactory>
#include <QToolButton>
#include <QtTest>

class TestResources : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ensureResources(); }
    void samePixels_data();
    void samePixels();
    void iconSizes();
    void menuArrowMadeWhenDrawn_data();
    void menuArrowMadeWhenDrawn();
    void otherPicturesAsTheStyleGives();
    void menuArrowOutlivesItsStyle();
};

namespace {
QImage comparable(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A desktop style that counts the pictures asked of it.
class CountingStyle : public QProxyStyle {
public:
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        ++asked;
        return QProxyStyle::standardIcon(which, option, widget);
    }
    mutable int asked = 0;
};
} // namespace

void TestResources::samePixels_data()
{
    QTest::addColumn<QImage>("made");
    QTest::addColumn<QString>("file");
    // The installed icons are the same drawings: a build that compiled in stale or garbled pixels shows here.
    for (const int size : {48, 64})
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
    QCOMPARE(programIcon().availableSizes(), (QList<QSize>{QSize(32, 32), QSize(48, 48), QSize(64, 64)}));
    QCOMPARE(filesTabIcon().availableSizes(), QList<QSize>{QSize(9, 10)});
    QCOMPARE(printTabIcon().availableSizes(), QList<QSize>{QSize(16, 16)});
}

void TestResources::menuArrowMadeWhenDrawn_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<int>("size");
    QTest::newRow("left to right, 16") << Qt::LeftToRight << 16;
    QTest::newRow("left to right, 32") << Qt::LeftToRight << 32;
    QTest::newRow("right to left, 16") << Qt::RightToLeft << 16;
}

void TestResources::menuArrowMadeWhenDrawn()
{
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(int, size);
    QGuiApplication::setLayoutDirection(direction);
    auto* desktop = new CountingStyle;
    const QImage expected =
        desktop->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, nullptr).pixmap(size).toImage();
    desktop->asked = 0;
    QApplication::setStyle(new ProgramStyle(desktop));

    {
        // A menu bar asks for its overflow arrow as it is built; while its menus fit, the arrow is never made.
        QMenuBar bar;
        bar.addMenu(QStringLiteral("&File"));
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const auto* overflow = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        QVERIFY(overflow);
        QCOMPARE(desktop->asked, 0);
        // Drawn, it is the desktop style's arrow, made once.
        QVERIFY(!overflow->icon().isNull());
        QCOMPARE(comparable(overflow->icon().pixmap(size).toImage()), comparable(expected));
        overflow->icon().pixmap(size);
        QCOMPARE(desktop->asked, 1);
    }
    QApplication::setStyle(QStringLiteral("Fusion"));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

void TestResources::otherPicturesAsTheStyleGives()
{
    auto* desktop = new CountingStyle;
    ProgramStyle style(desktop);
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_MessageBoxCritical, QStyle::SP_DirIcon, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const int before = desktop->asked;
        const QImage made = style.standardIcon(which).pixmap(32).toImage();
        QCOMPARE(desktop->asked, before + 1);
        QCOMPARE(comparable(made), comparable(desktop->standardIcon(which, nullptr, nullptr).pixmap(32).toImage()));
    }
}

void TestResources::menuArrowOutlivesItsStyle()
{
    QIcon arrow;
    {
        ProgramStyle style(new CountingStyle);
        arrow = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    }
    // Drawn after its style went, it is the arrow of the style in use.
    const QImage expected =
        QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16).toImage();
    QCOMPARE(comparable(arrow.pixmap(16).toImage()), comparable(expected));
}

QTEST_MAIN(TestResources)
#include "TestResources.moc"
