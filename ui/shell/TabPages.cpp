#include "ui/shell/TabPages.h"

#include "ui/widgets/Controls.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

#include <cmath>
#include <optional>

namespace {
constexpr double readableContrast = 4.5;
// Styles draw a selected row as a gradient around the highlight; the pair must read on all of it.
constexpr int gradientShade = 105;

double luminance(QColor colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

bool reads(QColor highlight, QColor text)
{
    return contrastRatio(highlight.lighter(gradientShade), text) >= readableContrast &&
           contrastRatio(highlight.darker(gradientShade), text) >= readableContrast;
}

// The shade of highlight's hue and saturation nearest to it that reads on text, moving its lightness
// towards black or white; nothing when even the far end does not read.
std::optional<QColor> readableShade(QColor highlight, QColor text, bool darker)
{
    const QColor hsl = highlight.toHsl();
    const auto shade = [&](double lightness) {
        // In the eight bits a channel is drawn with, so that what was measured is what is drawn.
        return QColor(QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness).rgb());
    };
    const auto readsAt = [&](double lightness) { return reads(shade(lightness), text); };
    double far = darker ? 0.0 : 1.0;
    if (!readsAt(far))
        return std::nullopt;
    // Luminance grows with lightness at a fixed hue and saturation, so the boundary is found by halving.
    double near = hsl.lightnessF();
    for (int step = 0; step < 24; ++step) {
        const double middle = (near + far) / 2;
        (readsAt(middle) ? far : near) = middle;
    }
    QColor chosen = shade(far);
    chosen.setAlpha(highlight.alpha());
    return chosen;
}

std::pair<QColor, QColor> readablePair(QColor highlight, QColor text)
{
    if (reads(highlight, text))
        return {highlight, text};
    // Away from the text first. Black reads on any text of luminance 0.175 or more and white on any of 0.183
    // or less (a gradient cannot shade either), so one of the two ends always reads.
    const bool lightText = luminance(text) > luminance(highlight);
    if (const std::optional<QColor> shade = readableShade(highlight, text, lightText))
        return {*shade, text};
    return {*readableShade(highlight, text, !lightText), text};
}

// A page that draws the tab container's frame below the tab row.
class Page : public QWidget {
public:
    Page(int tabHeight, QWidget* parent) : QWidget(parent), m_tabHeight(tabHeight) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionTabWidgetFrame option;
        option.initFrom(this);
        option.rect = rect().adjusted(0, m_tabHeight - 1, 0, 0);
        option.shape = QTabBar::RoundedNorth;
        painter.drawPrimitive(QStyle::PE_FrameTabWidget, option);
    }

private:
    int m_tabHeight;
};
} // namespace

double contrastRatio(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette readableSelection(QPalette palette)
{
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const auto [highlight, text] =
            readablePair(palette.color(group, QPalette::Highlight), palette.color(group, QPalette::HighlightedText));
        // A pair that reads is left to follow the desktop.
        if (highlight != palette.color(group, QPalette::Highlight))
            palette.setColor(group, QPalette::Highlight, highlight);
        if (text != palette.color(group, QPalette::HighlightedText))
            palette.setColor(group, QPalette::HighlightedText, text);
    }
    return palette;
}

TabPages::TabPages(int tabHeight, QWidget* parent)
    : QWidget(parent), m_tabHeight(tabHeight), m_tabBar(new QTabBar(this))
{
    m_tabBar->setObjectName(QStringLiteral("tabBar"));
    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setFocusPolicy(Qt::TabFocus);
    connect(m_tabBar, &QTabBar::currentChanged, this, &TabPages::setCurrentIndex);
}

QWidget* TabPages::addPage(const QIcon& icon, const QString& caption, const QString& objectName)
{
    auto* page = new Page(m_tabHeight, this);
    page->setObjectName(objectName);
    page->setGeometry(rect());
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Window);
    page->setPalette(readableSelection(page->palette()));
    m_pages.append(page);
    page->setVisible(m_pages.size() == 1);
    m_tabBar->addTab(icon, caption);
    m_tabBar->raise();
    return page;
}

QWidget* TabPages::page(int index) const
{
    return m_pages.value(index);
}

int TabPages::currentIndex() const
{
    return m_tabBar->currentIndex();
}

void TabPages::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_pages.size())
        return;
    if (m_tabBar->currentIndex() != index)
        m_tabBar->setCurrentIndex(index); // comes back here through currentChanged
    bool changed = false;
    for (int i = 0; i < m_pages.size(); ++i) {
        const bool show = i == index;
        changed = changed || (m_pages[i]->isVisibleTo(this) != show && show);
        m_pages[i]->setVisible(show);
    }
    m_tabBar->raise();
    if (changed)
        emit currentChanged(index);
}

bool TabPages::event(QEvent* event)
{
    // The pages are filled after they are added; by the time the container is first polished, before it is
    // shown, every control is on them.
    if (event->type() == QEvent::Polish)
        for (QWidget* page : std::as_const(m_pages))
            nameCaptionedControls(page);
    return QWidget::event(event);
}

void TabPages::resizeEvent(QResizeEvent* event)
{
    m_tabBar->setGeometry(0, 0, event->size().width(), m_tabHeight);
    for (QWidget* page : m_pages)
        page->setGeometry(QRect(QPoint(0, 0), event->size()));
}
