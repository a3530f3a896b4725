// The steps that the run and the preview share before the records.
#include "app/run_skeleton.h"

#include <cerrno>
#include <string>

#include "app/callsign_list_file.h"
#include "app/option_screens.h"
#include "support/exit_codes.h"

namespace talsift {

// Takes a caller from the parsed words to an opened export, one function per step. A stop that
// ends things here leaves as a thrown RunStop, so what follows TakeAskedStop runs only when it
// returns. CheckLists must be loaded before RecordChecks is built, which reads its date key and
// keep pointer at once.
StopLeft TakeAskedStop(const ParsedOptions& parsed, Console& console, StandardError& errors,
                       const std::function<void()>& leaving) {
  switch (parsed.stop) {
    case ParsedOptions::Stop::kHelp:
      ShowHelpLines(console, parsed.unix_help);
      leaving();
      throw RunStop{kExitHelp};
    case ParsedOptions::Stop::kUsage:
    case ParsedOptions::Stop::kAgeNotTaken:
      errors.Say(parsed.usage_error);
      leaving();
      throw RunStop{kExitUsage};
    // Returns without calling `leaving`, so the caller's console changes still stand.
    case ParsedOptions::Stop::kWrongTimeSlice:
      return StopLeft::kWrongTimeSlice;
    case ParsedOptions::Stop::kVersion:  // answered before the run
    case ParsedOptions::Stop::kNone:
      break;
  }
  return StopLeft::kGoOn;
}

void SayWarnings(const ParsedOptions& parsed, StandardError& errors) {
  for (const std::string& warning : parsed.warnings) errors.Say(warning);
}

LocalTime CheckLists::Load(RunSettings& settings, bool keep_asked, ReportSink& report, StandardError& errors,
                           const Clock& clock, KeyLines* lockout_lines) {
  FillMonthNames(months_);
  LoadLockoutFile(settings, lockout_, report, errors, lockout_lines);
  keep_list_ = LoadKeepFile(keep_asked, settings, lockout_, keep_, errors);
  // Read once, so that the key and the returned time cannot differ across midnight.
  const LocalTime today = clock.Now();
  today_key_ = ComputeTodayKey(today);
  return today;
}

// age_ must stay declared before line_, which is built from it: members are initialized in
// declaration order.
RecordChecks::RecordChecks(const RunSettings& settings, const CheckLists& lists)
    : age_(lists.Months(), lists.TodayKey(), settings.max_age), line_{settings, age_, lists.Lockout(), lists.Keep()} {}

OpenedExport OpenExport() {
  OpenedExport opened;
  opened.file = InputFile::Open("OPER.ASC", opened.problem);
  // Without a file the refusal stays empty too, so test `file` first.
  if (opened.file) opened.refusal = RefusalBySample(*opened.file);
  return opened;
}

void SayExportCause(const InputProblem& problem, StandardError& errors) {
  if (problem.error != ENOENT) errors.Say("OPER.ASC: " + problem.cause);
}

}  // namespace talsift
