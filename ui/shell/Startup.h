#pragma once

#include <memory>

class MainWindow;
struct Services;

/// Brings the program up: the splash on top while the main window loads, then the main window.
std::unique_ptr<MainWindow> startProgram(Services& services);
