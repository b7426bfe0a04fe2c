#include "ui/shell/Startup.h"

#include "platform/ProgramInfo.h"
#include "platform/Services.h"
#include "ui/shell/AppSettings.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/StartupWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QScreen>
#include <QWindow>

std::unique_ptr<MainWindow> startProgram(Services& services)
{
    auto splash = std::make_unique<StartupWindow>();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        splash->move(screen->geometry().topLeft() + centredPosition(screen->geometry().size(), splash->size()));
    splash->setCursor(Qt::WaitCursor);
    splash->show();
    // Let the splash be mapped and painted before the slow loading begins.
    const QDeadlineTimer deadline(500);
    while (!(splash->windowHandle() && splash->windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The exposure usually paints it; a second paint of the same picture would only add to the wait.
    if (!splash->painted())
        splash->repaint();
    QCoreApplication::processEvents();

    auto main = std::make_unique<MainWindow>(services, helpFilePath(services.programFolder));
    main->load();
    main->setWindowTitle(programTitle);
    main->show();

    splash->unsetCursor();
    splash.reset();
    return main;
}
