// Builds the real platform services and starts the program.
#include "platform/ProgramInfo.h"
#include "platform/RealPlatform.h"
#include "shell/MainWindow.h"
#include "shell/Resources.h"
#include "shell/Startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(programTitle);
    QCoreApplication::setApplicationName(programTitle);
    QGuiApplication::setDesktopFileName(QStringLiteral("kvt-lablix"));
    ensureResources();
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/diskette.xpm")));

    RealPlatform platform;
    const auto window = startProgram(platform.services());
    return QApplication::exec();
}
