// --preview: every record of OPER.ASC through the checks as a run would
// take it, and the figures on standard output.
#pragma once

#include "app/options.h"
#include "app/standard_error.h"
#include "platform/console.h"
#include "support/clock.h"

namespace talsift {

// The options, the lockout and keep lists and today's date as a run has them, then
// every record through the checks into the tally, and the figures as text
// or, with --json, as one line of JSON. No banner, no prompt, no /T, no
// counters; nothing in the directory is created, changed or erased. Returns
// after the figures; every other end throws RunStop, after one line on
// `errors` (or the help screen).
void RunPreview(const ParsedOptions& parsed, Console& console, const Clock& clock, StandardError& errors,
                unsigned threads);

}  // namespace talsift
