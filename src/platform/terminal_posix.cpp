// Whether a stream writes to a terminal, on Unix.
#include <unistd.h>

#include "platform/terminal.h"

namespace talsift {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

}  // namespace talsift
