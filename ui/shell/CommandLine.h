#pragma once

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
