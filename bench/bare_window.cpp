// The start-up benchmark's baseline: the plainest Qt program that shows a window, a bare window with one
// label, titled as the program's main window so that the benchmark waits for both alike.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("KVT Lablix"));
    QLabel label(QStringLiteral("KVT Lablix"), &window);
    window.show();
    return QApplication::exec();
}
