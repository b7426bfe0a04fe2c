#pragma once

#include <QString>

/// The text as one line: each CR LF, CR or LF becomes one space, and every other control
/// character (NUL and TAB among them) is dropped. A description is stored as one line of its
/// store file, so a line break in it would start lines of its own there.
QString oneLine(const QString& text);
