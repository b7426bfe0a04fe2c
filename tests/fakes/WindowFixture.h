#pragma once

#include "fakes/FakeServices.h"
#include "fakes/LookUp.h"
#include "ui/shell/MainWindow.h"

#include <memory>

class FilesPage;

// The main window on a full set of fakes, for the widget tests: init() gives fresh fakes, build() or
// start() the window, child() a control by its name. File > Exit only counts in quits.
struct WindowFixture {
    void init();
    void cleanup();
    /// Builds the window and runs its load sequence, on the fakes' services or on the services given.
    void build(const QString& helpPath = {}, Services* services = nullptr);
    /// build(), then shows the window and makes it the active one.
    void start(const QString& helpPath = {}, Services* services = nullptr);

    template <typename T> T* child(const char* name) const { return namedChild<T>(window.get(), name); }
    FilesPage& filesPage() const;

    std::unique_ptr<FakeServices> fakes;
    std::unique_ptr<MainWindow> window;
    int quits = 0;
};
