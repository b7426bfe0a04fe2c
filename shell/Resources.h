#pragma once

#include <QIcon>

/// Registers the program's pictures; the core library is static, so its resources need a call that
/// the linker keeps.
void ensureResources();

/// The program icon for windows and task bars: the 32-pixel diskette, and the larger drawings of it for
/// desktops that show more.
QIcon programIcon();
