// The Print page: printer fonts, the sample, sizes and the label job.
#include "shell/MainWindow.h"

void MainWindow::fillFonts() {}

void MainWindow::fillSizes() {}

void MainWindow::list1Selected() {}

void MainWindow::selRefreshTriggered() {}

void MainWindow::cmdPrintClicked() {}

void MainWindow::cmdPreviewClicked() {}
