#pragma once

#include <QIcon>
#include <QPixmap>

/// Registers the program's pictures; the core library is static, so its resources need a call that
/// the linker keeps.
void ensureResources();

/// The program icon for windows and task bars: the 32-pixel diskette, and its 48- and 64-pixel drawings.
/// Every window hands all its sizes to the X server at creation (twice, as Qt does it), so the 128- and
/// 256-pixel drawings, 20 times as many pixels, are left to the icons installed with the desktop entry.
QIcon programIcon();

// The pictures the windows show at start, made from data compiled into the program: reading them from
// files first sets up the image readers, which costs more at start-up than drawing the whole splash.
/// The 32-pixel diskette of the splash and the message boxes.
QPixmap diskettePicture();
/// The Files tab's document.
QIcon filesTabIcon();
/// The Print tab's printer.
QIcon printTabIcon();
