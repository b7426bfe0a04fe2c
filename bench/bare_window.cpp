// The start-up benchmark's baseline: the plainest Qt program that shows a window, a bare window with one
// label, titled as the program's main window so that the benchmark waits for both alike, and as large as the
// program's main window (the size the benchmark hands in), so that its first paint covers as much.
#include "BenchTiming.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("KVT Lablix"));
    QLabel label(QStringLiteral("KVT Lablix"), &window);
    if (const QSize size = benchWindowSize(); size.isValid())
        window.resize(size);
    window.show();
    return QApplication::exec();
}
