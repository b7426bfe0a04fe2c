#include "ui/shell/TabPages.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

namespace {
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

void TabPages::resizeEvent(QResizeEvent* event)
{
    m_tabBar->setGeometry(0, 0, event->size().width(), m_tabHeight);
    for (QWidget* page : m_pages)
        page->setGeometry(QRect(QPoint(0, 0), event->size()));
}
