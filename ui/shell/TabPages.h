#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

class QTabBar;

/// How well one colour reads on another: the ratio of their relative luminances (each plus 0.05), 1 to 21.
double contrastRatio(QColor a, QColor b);
/// The palette with a selection that reads at 4.5:1 at least in every colour group: the palette's own pair
/// where it does; else the highlight in the same hue and saturation, darker under light text or lighter
/// under dark text (the other way where that way cannot read), only as far as needed. The text stays.
QPalette readableSelection(QPalette palette);

// A tab container whose pages cover the whole container, tab row included, so that the
// controls on a page are placed relative to the container's own top-left corner. Selected rows on its
// pages read as well as their captions, whatever highlight the desktop's style gives, and each captioned
// control on them carries its caption's name for screen readers.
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
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_tabHeight;
    QTabBar* m_tabBar;
    QList<QWidget*> m_pages;
};
