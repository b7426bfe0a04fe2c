// The Edit menu: Cut, Copy and Paste on the description box.
#include "shell/MainWindow.h"

void MainWindow::selCutTriggered() {}

void MainWindow::selCopyTriggered() {}

void MainWindow::selPasteTriggered() {}
