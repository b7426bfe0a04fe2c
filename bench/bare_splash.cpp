// A second, informational baseline for start-up: the shape every start of the program must have, with
// none of its work. A splash window (frameless, on top, the size of the program's, its text drawn once,
// the hourglass pointer) is shown and painted first; then a window with one label, titled as the
// program's main window and as large (the size the benchmark hands in), is shown and the splash closed.
#include "BenchTiming.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {
class Splash : public QWidget {
public:
    Splash() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setWindowTitle(QStringLiteral("KVT Lablix 3.0"));
        setFixedSize(393, 169);
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
        m_image = QPixmap(size());
        m_image.fill(palette().color(QPalette::Window));
        QPainter painter(&m_image);
        painter.drawText(QPoint(110, 32), QStringLiteral("KVT Lablix 3.0"));
    }
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).drawPixmap(0, 0, m_image);
        painted = true;
    }

private:
    QPixmap m_image;
};
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    auto* splash = new Splash;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        splash->move(screen->geometry().center() - splash->rect().center());
    splash->setCursor(Qt::WaitCursor);
    splash->show();
    const QDeadlineTimer deadline(500);
    while (!(splash->windowHandle() && splash->windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!splash->painted)
        splash->repaint();

    QWidget window;
    window.setWindowTitle(QStringLiteral("KVT Lablix"));
    QLabel label(QStringLiteral("KVT Lablix"), &window);
    if (const QSize size = benchWindowSize(); size.isValid())
        window.resize(size);
    window.show();
    delete splash;
    return QApplication::exec();
}
