// talsift: the real console and clock, the run sequence, the exit code.
#include <string_view>
#include <vector>

#include "console.h"
#include "run.h"
#include "signals.h"
#include "system_clock.h"

int main(int argc, char** argv) {
  talsift::InstallBreakHandlers();
  std::vector<std::string_view> parameters(argv + 1, argv + argc);
  talsift::SystemConsole console;
  const talsift::SystemClock clock;
  // The console's destructor gives a cursor hidden by the run back.
  return talsift::RunTalsift(parameters, console, clock);
}
