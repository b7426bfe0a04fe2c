#pragma once

/// Registers the program's pictures; the core library is static, so its resources need a call that
/// the linker keeps.
void ensureResources();
