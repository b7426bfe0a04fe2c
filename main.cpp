// Builds the real platform services and starts the program.
#include "platform/DesktopHelpViewer.h"
#include "platform/LocalFileSystem.h"
#include "platform/QtClipboard.h"
#include "platform/QtMessageBoxes.h"
#include "platform/QtPrintDialogs.h"
#include "platform/Services.h"
#include "platform/SystemDrives.h"
#include "platform/SystemFontSource.h"
#include "shell/MainWindow.h"
#include "shell/ProgramInfo.h"
#include "shell/Resources.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(programTitle);
    QCoreApplication::setApplicationName(programTitle);
    QGuiApplication::setApplicationDisplayName(programTitle);
    QGuiApplication::setDesktopFileName(QStringLiteral("kvt-lablix"));
    ensureResources();
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/diskette.xpm")));

    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, programTitle, programTitle);
    SystemDrives drives(settings, QDir::currentPath());
    LocalFileSystem files;
    SystemFontSource fonts;
    QtPrintDialogs printDialogs;
    QtMessageBoxes messages;
    DesktopHelpViewer help;
    QtClipboard clipboard;
    Services services{settings,
                      drives,
                      files,
                      fonts,
                      printDialogs,
                      messages,
                      help,
                      clipboard,
                      QCoreApplication::applicationDirPath(),
                      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)};

    const auto window = startProgram(services);
    return QApplication::exec();
}
