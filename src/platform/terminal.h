// Whether a stream of the C library writes to a terminal.
#pragma once

#include <cstdio>

namespace talsift {

// True when stream goes to a terminal (on Windows: a console), so that what
// is written to it shows on the screen.
bool IsTerminal(std::FILE* stream);

}  // namespace talsift
