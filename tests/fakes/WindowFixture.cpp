/*
 * Gives widget tests a main window on fresh fakes. init() must come before build() or start(),
 * since the default services live in fakes.
 */
#include "fakes/WindowFixture.h"

#include "ui/files/FilesPage.h"

#include <QApplication>
#include <QTest>

void WindowFixture::init()
{
    window.reset();
    fakes = std::make_unique<FakeServices>();
    quits = 0;
}

void WindowFixture::cleanup()
{
    // The window goes before the services it was built on.
    window.reset();
    fakes.reset();
}

void WindowFixture::build(const QString& helpPath, Services* services)
{
    window.reset();
    window = std::make_unique<MainWindow>(services ? *services : fakes->services, helpPath);
    window->setQuitHandler([this] { ++quits; });
    window->load();
}

void WindowFixture::start(const QString& helpPath, Services* services)
{
    build(helpPath, services);
    window->show();
    // A failing QVERIFY returns from start() only; the calling test runs on.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

FilesPage& WindowFixture::filesPage() const
{
    auto* page = window->findChild<FilesPage*>();
    if (!page)
        qFatal("no Files page");
    return *page;
}
