// What the run and the preview do alike before the records: the stop the
// words ask for, the warnings, the lockout and keep lists with today's
// date, the opening of OPER.ASC with the refusals of its start, and the
// checks every record goes through.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/export_checks.h"
#include "app/options.h"
#include "app/standard_error.h"
#include "pipeline/record_pass.h"
#include "platform/console.h"
#include "platform/files.h"
#include "rules/age.h"
#include "rules/callsign.h"
#include "rules/callsign_lists.h"
#include "rules/check_chain.h"
#include "support/clock.h"

namespace talsift {

// What is left to do once the stop the words ask for is taken.
enum class StopLeft {
  kGoOn,            // no stop: the run goes on
  kWrongTimeSlice,  // /T outside its hours: the run's own stop
};

// The stop the words ask for: the help screen (RunStop kExitHelp) or the
// line of a word that cannot be taken (RunStop kExitUsage), after
// `leaving`, which puts back what the caller changed on the console. A /D
// that is not taken stops as a usage error does.
StopLeft TakeAskedStop(const ParsedOptions& parsed, Console& console, StandardError& errors,
                       const std::function<void()>& leaving);

// The warnings that the parameters earn, on standard error.
void SayWarnings(const ParsedOptions& parsed, StandardError& errors);

// The lockout and keep lists and today's date key, loaded in that order as
// the checks are to use them. Neither copied nor moved: the checks hold on
// to its parts.
class CheckLists {
 public:
  CheckLists() = default;
  CheckLists(const CheckLists&) = delete;
  CheckLists& operator=(const CheckLists&) = delete;

  // LoadLockoutFile (with lockout_lines, the line of each key goes there),
  // LoadKeepFile with keep_asked, then the date key of the time `clock`
  // gives, which is returned.
  LocalTime Load(RunSettings& settings, bool keep_asked, ReportSink& report, StandardError& errors, const Clock& clock,
                 KeyLines* lockout_lines = nullptr);

  const MonthNames& Months() const { return months_; }
  const Text& TodayKey() const { return today_key_; }
  const LockoutTable& Lockout() const { return lockout_; }
  // Null without --keep.
  const KeepList* Keep() const { return keep_list_; }

 private:
  MonthNames months_;
  Text today_key_;
  LockoutTable lockout_;
  KeepList keep_;
  const KeepList* keep_list_ = nullptr;
};

// The checks of every record: the connect age filter of today's date and
// the chain's inputs, on `settings` and `lists`, which outlive them.
class RecordChecks {
 public:
  RecordChecks(const RunSettings& settings, const CheckLists& lists);
  RecordChecks(const RecordChecks&) = delete;
  RecordChecks& operator=(const RecordChecks&) = delete;

  const LineChecks& Line() const { return line_; }

 private:
  ConnectAgeFilter age_;
  LineChecks line_;
};

// OPER.ASC opened as the inputs are (never through a FIFO or a device), its
// start looked at: no file and the problem, or the file and the refusal its
// first 64 KiB earn, if any.
struct OpenedExport {
  std::unique_ptr<InputFile> file;
  InputProblem problem;
  std::optional<SampleRefusal> refusal;
};
OpenedExport OpenExport();

// For an export that is there but cannot be read, the line that names it
// with the cause, on `errors`; nothing for one that is not there.
void SayExportCause(const InputProblem& problem, StandardError& errors);

}  // namespace talsift
