// Whether a stream writes to a console, on Windows. The C library's _isatty
// also says yes for NUL and serial ports: only a handle with a console mode
// is a console.
#include <io.h>
#include <windows.h>

#include "platform/terminal.h"

namespace talsift {

bool IsTerminal(std::FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace talsift
