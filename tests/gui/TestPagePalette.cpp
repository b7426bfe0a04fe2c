/*
 * Checks that text stays readable on the tabbed pages under the desktop's own palette and under a
 * dark one. One test grabs a page, cuts out a control's caption and works out the contrast from
 * its pixels; another samples the background of a selected list row and compares it with the
 * palette's text colour. A third gives readableSelection() pairs of colours directly, without a
 * window. All three ask for a ratio of at least 4.5. A palette is set for the whole application,
 * so it must be in place before the window starts and is put back after each test.
 */
#include "fakes/WindowFixture.h"
#include "ui/shell/TabPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTest>

#include <cmath>

namespace {

// A dark desktop palette: light text on dark grey, as dark themes give it.
QPalette darkPalette()
{
    QPalette palette;
    const QColor window(49, 54, 59), base(35, 38, 41), text(239, 240, 241), disabledText(110, 113, 117);
    // Colours are held per group, so each group is filled in. Only the foregrounds differ:
    // disabled text is dimmer, which is why the caption test insists on enabled controls.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor foreground = group == QPalette::Disabled ? disabledText : text;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, foreground);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::Text, foreground);
        palette.setColor(group, QPalette::Button, window);
        palette.setColor(group, QPalette::ButtonText, foreground);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        // The frame colours are derived from the window grey: lighter(150) multiplies its
        // brightness by 1.5 and darker(160) divides it by 1.6.
        palette.setColor(group, QPalette::Light, window.lighter(150));
        palette.setColor(group, QPalette::Midlight, window.lighter(125));
        palette.setColor(group, QPalette::Mid, window.darker(130));
        palette.setColor(group, QPalette::Dark, window.darker(160));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        palette.setColor(group, QPalette::Highlight, QColor(61, 174, 233));
        palette.setColor(group, QPalette::HighlightedText, text);
        palette.setColor(group, QPalette::PlaceholderText, disabledText);
    }
    return palette;
}

// Relative luminance of a colour, as contrast ratios for reading are defined on it.
double luminance(QColor colour)
{
    // Undoes the sRGB curve, so that the weights below apply to amounts of light. The grey value
    // 150 is 0.588 as a channel and about 0.305 after this, far less than its share of 255
    // suggests.
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The order of the two colours does not matter. The result runs from 1 for equal colours to 21 for
// black and white, 1.05 / 0.05; the added 0.05 also keeps a black colour from causing a division
// by zero.
double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// In a picture of a caption, the background is its most common colour and the text the colour that stands
// out from it most (the middle of a stroke, past the smoothing at its edges).
double captionContrast(const QImage& picture, QColor* background, QColor* ink)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb common = 0;
    // Below any real count, so the first colour met is always taken. With an empty picture the
    // background stays black and the result is 1.0, which fails the caller's check.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    // 1.0 is the lowest ratio there can be. A picture of a single colour therefore returns it with
    // the ink equal to the background, so a caption that is not drawn at all fails too.
    double best = 1.0;
    QRgb strongest = common;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Each distinct colour is weighed once, however many pixels have it, so a thin stroke
        // counts as much as a thick one. Any stray colour in the picture counts as well, which is
        // why captionRect() has to leave out borders and bevels.
        const double ratio = contrast(QColor(common), QColor(it.key()));
        if (ratio > best) {
            best = ratio;
            strongest = it.key();
        }
    }
    *background = QColor(common);
    *ink = QColor(strongest);
    return best;
}

// Where a control's caption is drawn, in the control's own coordinates.
QRect captionRect(QWidget* control)
{
    // The option is filled in by hand, as the widget's own initStyleOption() is protected. The
    // style places the title from its text, its alignment and the parts named in subControls, so
    // these must agree with the box.
    if (auto* box = qobject_cast<QGroupBox*>(control)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.lineWidth = 1;
        return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    }
    if (auto* check = qobject_cast<QCheckBox*>(control)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        // The contents part leaves out the tick box, whose own colours could otherwise be taken
        // for the ink.
        return check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // Inside the button's bevel, whose edge is drawn in the frame colours.
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).adjusted(2, 2, -2, -2);
    }
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->contentsRect(); // inside the sample's border
    // Other kinds of control are measured over their whole area, so this fits only those without a
    // frame in a colour of its own.
    return control->rect();
}

} // namespace

// Every caption on the pages against the page's grey, measured on a picture of the page as shown: they
// must read with a light and with a dark desktop palette.
class TestPagePalette : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void captionsRead_data();
    void captionsRead();
    void selectedRowsRead_data();
    void selectedRowsRead();
    void selectionPair_data();
    void selectionPair();

private:
    // The application's palette from before any test changed it. cleanup() restores it, also after
    // a failed test, so that a dark row does not colour the one that follows.
    QPalette m_desktop;
    WindowFixture m_ui;
};

void TestPagePalette::initTestCase()
{
    m_desktop = QApplication::palette();
}

void TestPagePalette::init()
{
    m_ui.init();
}

void TestPagePalette::cleanup()
{
    // The window goes first, so the change of palette does not reach one that is still open.
    m_ui.cleanup();
    QApplication::setPalette(m_desktop);
}

void TestPagePalette::captionsRead_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("control");
    // Each control is paired with the index of the tab it stands on, since a control on a page
    // that is not shown cannot be grabbed as the user sees it. The 15 controls under two palettes
    // make 30 rows.
    const QList<std::pair<int, const char*>> captions = {
        {0, "Label2_2"}, {0, "Label2_3"}, {0, "Label2_4"},  {0, "Label2_5"}, {1, "Frame1"},
        {1, "Frame2"},   {1, "Label1_1"}, {1, "Label1_2"},  {1, "Label2_0"}, {1, "lblSample"},
        {1, "Label2_1"}, {1, "lblDir"},   {1, "chkNoDesc"}, {1, "cmdPrint"}, {1, "cmdPreview"}};
    for (const bool dark : {true, false})
        for (const auto& [page, name] : captions)
            QTest::addRow("%s palette, %s", dark ? "dark" : "light", name) << dark << page << QString::fromLatin1(name);
}

void TestPagePalette::captionsRead()
{
    QFETCH(bool, dark);
    QFETCH(int, page);
    QFETCH(QString, control);
    // Rows that are not dark set nothing and use the palette the application started with.
    if (dark)
        QApplication::setPalette(darkPalette());
    m_ui.start();
    m_ui.window->findChild<QTabBar*>(QStringLiteral("tabBar"))->setCurrentIndex(page);
    QWidget* pageWidget =
        m_ui.window->findChild<QWidget*>(page == 0 ? QStringLiteral("pageFiles") : QStringLiteral("pagePrint"));
    QVERIFY(pageWidget && pageWidget->isVisible());
    auto* widget = m_ui.window->findChild<QWidget*>(control);
    QVERIFY(widget && widget->isVisible() && widget->isEnabled());

    const QRect caption = captionRect(widget);
    // The page is grabbed and not the control alone, so that what the page paints behind a caption
    // is in the picture and serves as its background.
    const QImage shot = pageWidget->grab().toImage();
    // The caption's rectangle is moved from the control's coordinates to the page's, then used on
    // the image's pixels. The two agree at a device pixel ratio of 1.
    const QImage picture = shot.copy(QRect(widget->mapTo(pageWidget, caption.topLeft()), caption.size()));
    QColor background, ink;
    const double ratio = captionContrast(picture, &background, &ink);
    QVERIFY2(ratio >= 4.5,
             qPrintable(QStringLiteral("%1 on %2: %3:1").arg(ink.name(), background.name()).arg(ratio, 0, 'f', 1)));
}

void TestPagePalette::selectedRowsRead_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("list");
    for (const bool dark : {false, true})
        for (const auto& [page, name] :
             QList<std::pair<int, const char*>>{{0, "filList"}, {0, "dirDirectory"}, {1, "List1"}})
            QTest::addRow("%s palette, %s", dark ? "dark" : "default", name)
                << dark << page << QString::fromLatin1(name);
}

// A selected row as shown, text against its highlight, with the list in the focus as the user has it.
void TestPagePalette::selectedRowsRead()
{
    QFETCH(bool, dark);
    QFETCH(int, page);
    QFETCH(QString, list);
    if (dark)
        QApplication::setPalette(darkPalette());
    // Read before the window starts and from the application, not from the list, so that the check
    // of the hue at the end has the unadjusted colour to compare with.
    const QColor desktopHighlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    // An empty file is enough to give the file list a row; the check for rowCount() > 0 below
    // would fail on an empty list.
    QFile file(QDir(m_ui.fakes->path(QStringLiteral("c"))).filePath(QStringLiteral("README.TXT")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    m_ui.start();
    m_ui.window->findChild<QTabBar*>(QStringLiteral("tabBar"))->setCurrentIndex(page);
    auto* view = m_ui.window->findChild<QListView*>(list);
    QVERIFY(view && view->isVisible() && view->model()->rowCount() > 0);
    view->setFocus();
    // The colours compared below are those of the Active group, so the list must really have the
    // focus before it is grabbed. Focus can arrive late, hence the wait.
    QTRY_VERIFY(view->hasFocus());
    const QModelIndex first = view->model()->index(0, 0);
    view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
    QVERIFY(view->selectionModel()->isSelected(first));

    // The row's background as drawn, at its lightest and its darkest where a style shades it, against the
    // colour its text is drawn in (small text is smoothed at its edges, so its pixels are not read one by one).
    const QImage shot = view->viewport()->grab().toImage();
    // visualRect() is given in the viewport's coordinates, so it fits a picture of the viewport
    // and would be off in one of the whole list with its frame.
    const QImage row = shot.copy(view->visualRect(first));
    const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor text = view->palette().color(QPalette::Active, QPalette::HighlightedText);
    // Short names leave the row's right end to the background: down a column there, its every shade.
    QColor worst = highlight;
    // Four pixels in from the right end, to stay clear of the row's edge. It relies on the name in
    // the first row not reaching that far.
    const int x = row.width() - 4;
    for (int y = 0; y < row.height(); ++y) {
        const QColor pixel(row.pixel(x, y));
        // Guards the sampling itself: a pixel of text or of the plain list background would differ
        // from the highlight by more than a style's shading does, and would make the ratio below
        // meaningless.
        QVERIFY2(contrast(pixel, highlight) < 1.5, qPrintable(pixel.name() + " is not the row's background"));
        // Keeps the shade that is hardest to read against, starting from the palette's highlight,
        // so one bad line of a gradient is enough to fail the row.
        if (contrast(pixel, text) < contrast(worst, text))
            worst = pixel;
    }
    const double ratio = contrast(worst, text);
    QVERIFY2(ratio >= 4.5,
             qPrintable(QStringLiteral("%1 on %2: %3:1").arg(text.name(), worst.name()).arg(ratio, 0, 'f', 2)));
    // Still the desktop's colour, only darker or lighter.
    const QColor shown = view->palette().color(QPalette::Active, QPalette::Highlight);
    // Hues are in degrees; two of them leave room for rounding when a colour is made darker or
    // lighter in whole RGB steps.
    QVERIFY2(qAbs(shown.hslHue() - desktopHighlight.hslHue()) <= 2,
             qPrintable(QStringLiteral("%1 for %2").arg(shown.name(), desktopHighlight.name())));
}

void TestPagePalette::selectionPair_data()
{
    QTest::addColumn<QColor>("highlight");
    QTest::addColumn<QColor>("text");
    // True where the pair already reads well and the highlight must come back unchanged.
    QTest::addColumn<bool>("kept");
    const QColor white(Qt::white), black(Qt::black);
    QTest::newRow("standard blue under white, 3.7:1") << QColor(48, 140, 198) << white << false;
    QTest::newRow("dark theme's light blue under near-white") << QColor(61, 174, 233) << QColor(239, 240, 241) << false;
    QTest::newRow("orange under white") << QColor(233, 84, 32) << white << false;
    QTest::newRow("grey without hue under white") << QColor(150, 150, 150) << white << false;
    // Only lightening can help here: even a black highlight would reach just about 1.1:1 under
    // text this dark.
    QTest::newRow("dark blue under dark grey text: lighter") << QColor(40, 60, 120) << QColor(20, 20, 20) << false;
    QTest::newRow("light blue under black: reads, kept") << QColor(153, 204, 255) << black << true;
    QTest::newRow("navy under white: reads, kept") << QColor(0, 0, 128) << white << true;
    // The highlight has to pass the text and end up darker than it, since pure white behind this
    // grey gives only about 1.9:1.
    QTest::newRow("light text on a lighter highlight") << QColor(200, 220, 255) << QColor(190, 190, 190) << false;
    // The opposite case: black behind this text gives about 2.2:1, so the highlight must become
    // lighter than the text although it starts out darker.
    QTest::newRow("both dark, text a little lighter") << QColor(50, 50, 70) << QColor(70, 70, 70) << false;
}

void TestPagePalette::selectionPair()
{
    QFETCH(QColor, highlight);
    QFETCH(QColor, text);
    QFETCH(bool, kept);
    QPalette palette;
    // Each group gets the pair and each is checked again below, because a list without the focus
    // or a disabled one draws its selection from another group.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::HighlightedText, text);
    }
    const QPalette readable = readableSelection(palette);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor shown = readable.color(group, QPalette::Highlight);
        const QColor on = readable.color(group, QPalette::HighlightedText);
        QVERIFY2(contrastRatio(shown, on) >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                                                 .arg(on.name(), shown.name())
                                                                 .arg(contrastRatio(shown, on), 0, 'f', 2)));
        // Only the highlight may be moved; the text colour has to come back as it was given.
        QCOMPARE(on, text);
        if (kept) {
            QCOMPARE(shown, highlight);
            continue;
        }
        // A grey has no hue, and hslHue() gives -1 for it, so hues are compared only where both
        // colours have some saturation. The row with (150, 150, 150) skips this check.
        if (highlight.hslSaturation() > 0 && shown.hslSaturation() > 0)
            QVERIFY2(qAbs(shown.hslHue() - highlight.hslHue()) <= 2, qPrintable(shown.name()));
        // Only as far as needed, with room for a style's shading of it.
        QVERIFY2(
            contrastRatio(shown, on) < 5.6,
            qPrintable(
                QStringLiteral("%1 went too far: %2:1").arg(shown.name()).arg(contrastRatio(shown, on), 0, 'f', 2)));
    }
}

QTEST_MAIN(TestPagePalette)
#include "TestPagePalette.moc"
