// talsift: the real console and clock, the run sequence, the exit code.
#include <cerrno>
#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/system_clock.h"
#include "support/exit_codes.h"

int main(int argc, char** argv) {
  // Before any file is opened, so that none can become standard output.
  if (!talsift::OpenClosedStandardStreams()) {
    // Standard error may be the one still open.
    std::fputs("talsift: a closed standard stream cannot be given anything to stand for it\n", stderr);
    return talsift::kExitOsError;
  }
  talsift::InstallBreakHandlers();
  try {
    std::vector<std::string_view> parameters(argv + 1, argv + argc);
    talsift::SystemConsole console;
    const talsift::SystemClock clock;
    // The console's destructor gives a cursor hidden by the run back.
    return talsift::RunTalsift(parameters, console, clock);
  } catch (const std::bad_alloc&) {
    std::fputs("talsift: out of memory\n", stderr);
    return talsift::kExitOutOfMemory;
  }
}
