/*
 * Draws the whole splash once into a pixmap during construction, then copies from that pixmap on
 * each paint event. The drawing reads the window's size, font and palette as they are at that
 * moment, so these must be set before it, and a later change leaves the picture as it was.
 * startProgram() reads painted() to decide whether the splash still needs a repaint.
 */
#include "ui/shell/StartupWindow.h"

#include "platform/ProgramInfo.h"
#include "ui/shell/Resources.h"
#include "ui/widgets/Twips.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPen>

StartupWindow::StartupWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    ensureResources();
    setObjectName(QStringLiteral("frmStartup"));
    setWindowTitle(titleWithVersion());
    setFixedSize(px(5895), px(2535));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setBold(true);
    setFont(font);
    // Qt then does not erase the background first, so the pixmap must cover the window fully.
    setAttribute(Qt::WA_OpaquePaintEvent);
    drawImage();
}

QString StartupWindow::noticeText()
{
    return QStringList{QStringLiteral("Describe every file on your diskettes,"),
                       QStringLiteral("keep the descriptions on the diskette itself,"),
                       QStringLiteral("and print a 3.5-inch label"),
                       QStringLiteral("with each file, its size and date.")}
        .join(crlf);
}

void StartupWindow::drawImage()
{
    m_image = QPixmap(size());
    m_image.fill(palette().color(QPalette::Window));
    QPainter painter(&m_image);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));

    // A frame in place of the dialog border that a frameless window lacks.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.drawPixmap(twipsPoint(690, 300), diskettePicture());
    QPen rule(palette().color(QPalette::WindowText), 2);
    painter.setPen(rule);
    painter.drawLine(twipsPoint(540, 1320), twipsPoint(5460, 1320));
    painter.setPen(palette().color(QPalette::WindowText));

    const QFontMetrics metrics(font());
    // Text given a rectangle starts at its top-left corner; given a bare point it would sit on the
    // baseline.
    auto drawAt = [&](QPoint at, const QString& text) {
        painter.drawText(QRect(at, metrics.size(0, text)), Qt::TextDontClip, text);
    };
    drawAt({110, 20}, titleWithVersion());
    drawAt({110, 48}, QStringLiteral("Diskette descriptions and labels"));
    drawAt({110, 62}, QStringLiteral("Made by the KVT Lablix developers"));

    // Measure first, then centre each line within the widest one.
    QString notice = noticeText();
    // QFontMetrics and QPainter break lines at a plain newline.
    notice.replace(crlf, QStringLiteral("\n"));
    m_noticeRect = QRect(QPoint(50, 99), metrics.size(0, notice));
    painter.drawText(m_noticeRect, Qt::AlignHCenter | Qt::TextDontClip, notice);
}

void StartupWindow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Source and target are the same rectangle, so the exposed part is copied unscaled.
    painter.drawPixmap(event->rect(), m_image, event->rect());
    m_painted = true;
}
