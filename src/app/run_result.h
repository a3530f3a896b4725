// What a real run with --json gives as its last line on standard output:
// the run's result, for a cron mail or a monitor to read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/record_pass.h"
#include "support/exit_codes.h"
#include "views/run_writers.h"

namespace talsift {

// Filled in as the run goes; what it did not reach stays as it is here.
struct RunResult {
  RecordCounters counters;
  RunReasons reasons;
  bool keep_list = false;  // --keep: "kept_by_list" is given
  // The records of the OPER.NEW that stood when the record pass began;
  // none when none stood, it could not be read, or the run stopped before.
  std::optional<std::uint64_t> oper_new_before;
  // The line that says why the run stopped, for every end but the one
  // that puts the new files in place.
  std::optional<std::string> stopped;
  int exit_code = kExitDone;
};

// The result as one line of JSON in UTF-8: "processed", "saved",
// "kept_by_list" with the keep list, "oper_new_before" (null for none),
// "reasons" (the preview's counts by reason, under its keys) and, for a run
// that stopped, "stopped" and "exit_code" (which a run that did its job
// and still ended with another code than 0 gives too).
std::string RunResultJson(const RunResult& result);

}  // namespace talsift
