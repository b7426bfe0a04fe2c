#pragma once

#include <QPixmap>
#include <QWidget>

// The splash window: title, version and notices, shown on top while the main window loads.
class StartupWindow : public QWidget {
    Q_OBJECT
public:
    explicit StartupWindow(QWidget* parent = nullptr);
    // The drawn image, kept so that what is drawn survives being covered.
    const QPixmap& image() const { return m_image; }
    /// Where the four-line notice was drawn: its lines are centred within this rectangle.
    QRect noticeRect() const { return m_noticeRect; }
    /// Whether the window has been painted on the screen at least once.
    bool painted() const { return m_painted; }

    static QString noticeText();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawImage();

    QPixmap m_image;
    QRect m_noticeRect;
    bool m_painted = false;
};
