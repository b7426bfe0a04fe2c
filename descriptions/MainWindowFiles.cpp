// The Files page: drives, folders, files and their descriptions.
#include "shell/MainWindow.h"

#include <QKeyEvent>

void MainWindow::loadDrives() {}

void MainWindow::drvDriveFocused() {}

void MainWindow::drvDriveChanged() {}

void MainWindow::dirDirectoryOpened(QListWidgetItem* item) { Q_UNUSED(item); }

void MainWindow::dirDirectoryChanged() {}

void MainWindow::filListSelected() {}

bool MainWindow::txtDescKeyDown(QKeyEvent* event)
{
    Q_UNUSED(event);
    return false;
}

void MainWindow::showDescription() {}

void MainWindow::save() {}
