#pragma once

#include <QWidget>

class QTabBar;

// A tab container whose pages cover the whole container, tab row included, so that the
// controls on a page are placed relative to the container's own top-left corner.
class TabPages : public QWidget {
    Q_OBJECT
public:
    TabPages(int tabHeight, QWidget* parent = nullptr);
    /// Adds a page and returns it; its children are placed in the container's coordinates.
    QWidget* addPage(const QIcon& icon, const QString& caption, const QString& objectName);
    QWidget* page(int index) const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    QTabBar* tabBar() const { return m_tabBar; }

signals:
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_tabHeight;
    QTabBar* m_tabBar;
    QList<QWidget*> m_pages;
};
