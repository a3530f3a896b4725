// The fixed run sequence, from the banner to the exit code.
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

#include "platform/console.h"
#include "support/clock.h"

namespace talsift {

// Runs TALSIFT in the working directory and gives the exit code: 0 after a
// normal end and an orderly stop, 1 after the help screen, 64 without a
// terminal to answer the prompt, 65 for an export without a column-title
// line, 66 without an export, 74 when standard output failed, 75 when
// another run holds the directory, 12 when memory ran out, and after a
// failed file operation the system's error number (EPERM as 77), each
// failure with one line on `errors`, where every warning of the run goes
// too.
int RunTalsift(std::span<const std::string_view> parameters, Console& console, const Clock& clock,
               std::FILE* errors = stderr);

}  // namespace talsift
