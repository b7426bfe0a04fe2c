#pragma once

#include <QIcon>
#include <QPixmap>

/// Registers the program's pictures; the core library is static, so its resources need a call that
/// the linker keeps.
void ensureResources();

/// The program icon for windows and task bars: the 32-pixel diskette, and the larger drawings of it for
/// desktops that show more.
QIcon programIcon();

// The pictures the windows show at start, made from data compiled into the program: reading them from
// files first sets up the image readers, which costs more at start-up than drawing the whole splash.
/// The 32-pixel diskette of the splash and the message boxes.
QPixmap diskettePicture();
/// The Files tab's document.
QIcon filesTabIcon();
/// The Print tab's printer.
QIcon printTabIcon();
