#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

/// The two questions the program answers without a window: `--help` and `--version`. Printed on standard
/// output; the exit code to end with, or nothing when the program is to start its window. Any other
/// argument is not read.
std::optional<int> answerCommandLine(int argc, const char* const* argv);

/// Guards the toolkit's start against a missing display: until endDisplayGuard(), the toolkit's messages
/// are held back, and should it give up for want of a display the program prints one line saying so and
/// ends with exit code 1 instead of aborting. endDisplayGuard() passes on the messages held back.
void beginDisplayGuard();
void endDisplayGuard();

/// The settings of the environment that choose the window system and its display.
struct DisplaySettings {
    QByteArray platform; // QT_QPA_PLATFORM
    QByteArray display;  // DISPLAY
    QByteArray wayland;  // WAYLAND_DISPLAY
};
/// The one line said when the toolkit could open no window, from those settings and the messages the toolkit
/// gave until it gave up: a display that is not there or does not answer, or the window system plugin for
/// it that is not installed, with the package that has it.
QByteArray noDisplayLine(const DisplaySettings& settings, const QStringList& toolkitMessages);
