// Builds the real platform services and starts the program.
#include "platform/ProgramInfo.h"
#include "ui/desktop/RealPlatform.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ProgramStyle.h"
#include "ui/shell/Resources.h"
#include "ui/shell/Startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (const auto exitCode = answerCommandLine(argc, argv))
        return *exitCode;
    // The program reads no other command line, so the toolkit's own options are not handed on either.
    int toolkitArgc = 1;
    beginDisplayGuard();
    QApplication app(toolkitArgc, argv);
    endDisplayGuard();
    QApplication::setStyle(new ProgramStyle);
    QCoreApplication::setOrganizationName(programTitle);
    QCoreApplication::setApplicationName(programTitle);
    QGuiApplication::setDesktopFileName(QStringLiteral("kvt-lablix"));
    ensureResources();
    QGuiApplication::setWindowIcon(programIcon());

    RealPlatform platform;
    const auto window = startProgram(platform.services());
    return QApplication::exec();
}
