// The run sequence: the lock on the working directory, banner, options,
// lockout and keep lists, today's date, summary and prompt, record loop, statistics,
// FinishRun. Every orderly stop throws RunStop; a failed file operation
// throws FileError, running out of memory std::bad_alloc. All of them unwind
// through the open files, so an unfinished OPER.NEW is never left behind.
#include "app/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/banner.h"
#include "app/changes_listing.h"
#include "app/export_checks.h"
#include "app/line_wrap.h"
#include "app/option_screens.h"
#include "app/options.h"
#include "app/preview.h"
#include "app/preview_run.h"
#include "app/progress_display.h"
#include "app/prompt.h"
#include "app/report_file.h"
#include "app/run_result.h"
#include "app/run_skeleton.h"
#include "app/standard_error.h"
#include "pipeline/record_pass.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "rules/age.h"
#include "rules/callsign.h"
#include "rules/key_set.h"
#include "support/exit_codes.h"
#include "support/line_reader.h"
#include "views/changes.h"
#include "views/run_writers.h"

namespace talsift {

namespace {

constexpr char kBusy[] = "another TALSIFT run is working in this directory";
constexpr char kNothingChanged[] = "Nothing changed.";
constexpr char kOutOfMemory[] = "out of memory";
constexpr char kWrongTimeSlice[] = "Cannot complete process -wrong time slice";
constexpr char kNoTerminalToAsk[] = "no terminal to answer the confirmation prompt; use /A to run without it";
// The run's result after a break that the run stopped at itself: nothing
// is said on the screen, the exit code tells it.
constexpr char kBrokenOff[] = "broken off by a break; OPER.NEW left as it was";
// The sysop's next step, the run's last line.
constexpr std::string_view kReloadAdvice = "       Now execute RELOAD OPER OPER.NEW TALSIFT.DAT";

// The stop on an export that was written to, cut or touched while it was
// read (a new UNLOAD over it): what was read may mix two exports.
std::string ChangedExport(std::string_view change) {
  return "-File OPER.ASC changed while it was read (" + std::string(change) + ") -program halted!";
}

// One thread per core, as many as the record loop takes.
unsigned DefaultThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads); }

// A failure ends with the system's error number, but never with a code that
// means something else here: EPERM is 1, the help screen's code.
int ExitCodeForError(int error) {
  if (error == EPERM) return kExitNoPermission;
  if (error <= 0 || error >= 255) return kExitIoError;
  return error;
}

class NewAndList final : public RecordOutput {
 public:
  NewAndList(OutputFile& oper_new, OutputFile* list) : new_(oper_new), list_(list) {}
  void WriteNew(std::string_view bytes) override { new_.Write(bytes); }
  void WriteList(std::string_view bytes) override {
    if (list_ != nullptr) list_->Write(bytes);
  }

 private:
  OutputFile& new_;
  OutputFile* list_;
};

// The clock of the report header. The header belongs to the time of the
// run's first entry, even when that entry reaches the file only later.
class HeaderClock final : public Clock {
 public:
  explicit HeaderClock(const Clock& clock) : clock_(clock) {}
  LocalTime Now() const override { return pinned_ ? *pinned_ : clock_.Now(); }
  void Pin() {
    if (!pinned_) pinned_ = clock_.Now();
  }

 private:
  const Clock& clock_;
  std::optional<LocalTime> pinned_;
};

// The report entries of the steps before the prompt, held back with the
// erase of the old report until the run goes on past the prompt: an answer
// N, or a run without a terminal to ask, leaves OPER.RPT as it was.
class HeldReport final : public ReportSink {
 public:
  HeldReport(ReportFile& report, HeaderClock& clock, const RunSettings& settings)
      : report_(report), clock_(clock), settings_(settings) {}

  void ReportWrite(std::string_view text) override {
    if (!settings_.report_mode) return;
    clock_.Pin();
    held_.emplace_back(text);
  }
  bool Wanted() const override { return report_.Wanted(); }

  // The old report goes, the held entries start the new one.
  void Release() {
    if (!settings_.report_mode) return;
    report_.Erase();
    for (const std::string& entry : held_) report_.ReportWrite(entry);
    held_.clear();
  }

 private:
  ReportFile& report_;
  HeaderClock& clock_;
  const RunSettings& settings_;
  std::vector<std::string> held_;
};

class Run {
 public:
  Run(Console& console, const Clock& clock, StandardError& errors, const ParsedOptions& parsed, unsigned threads,
      RunResult& result)
      : console_(console),
        clock_(clock),
        parsed_(parsed),
        standard_error_(errors),
        header_clock_(clock),
        report_(settings_, header_clock_, &standard_error_),
        held_(report_, header_clock_, settings_),
        threads_(threads),
        result_(result),
        counters_(result.counters) {
    result_.keep_list = parsed.long_options.keep;
  }

  void Sequence(std::span<const std::string_view> parameters) {
    ShowBanner();
    ReadOptions(parameters);
    lists_.Load(settings_, parsed_.long_options.keep, held_, standard_error_, clock_,
                parsed_.long_options.changes ? &lockout_lines_ : nullptr);
    ShowSettings(console_, settings_);
    // Opened before the prompt and read by the record loop through the same
    // descriptor, its start looked at once: a run at the console that has
    // no export to work on, or one it would refuse for its start, says so
    // at once, as under /A, instead of asking first. A run with no terminal
    // to ask on still stops at the prompt, with nothing touched.
    OpenedExport opened = OpenExport();
    if ((opened.file && !opened.refusal) || !console_.HasScreen()) Confirm();
    GoOn();
    RunRecordPass(std::move(opened.file), opened.problem, opened.refusal);
    ShowStatistics();
    ListStationChanges();
    FinishRun();
  }

 private:
  [[noreturn]] void FinishRun(int exit_code = kExitDone) {
    if (BreakFlag()) {
      // A break once the new files were in place cannot undo the run.
      if (!LateBreakToSay()) EndOnBreak();
      standard_error_.Say(kLateBreak);
    }
    DeleteIfExists("OPER.BIN");  // a file OpensForReadAndWrite finds, or a link or FIFO of that name
    RestoreCursor();
    // A break during these last steps came after the new files too.
    if (LateBreakToSay()) standard_error_.Say(kLateBreak);
    throw RunStop{exit_code};
  }

  // A break that came while breaks were deferred: the report's entries go
  // out, the unfinished OPER.NEW and OPER.LST are dropped on the way out, and
  // OPER.BIN stays, as after any break.
  [[noreturn]] void EndOnBreak() {
    report_.Flush();
    result_.stopped = kBrokenOff;
    throw RunStop{kExitBreak};
  }

  [[noreturn]] void ShowHelp() {
    ShowHelpLines(console_, parsed_.unix_help);
    RestoreCursor();
    throw RunStop{kExitHelp};
  }

  void RestoreCursor() {
    if (startup_cursor_) console_.SetCursorShape(*startup_cursor_);
  }

  void ShowBanner() {
    console_.ClearScreen();
    console_.WriteConsoleLine(" ");
    for (const std::string& line : StartBanner()) console_.WriteConsoleLine(line);
    console_.NewLine();
  }

  void ReadOptions(std::span<const std::string_view> parameters) {
    if (parsed_.nothing_asked) ShowHelp();
    const Text parameter_text = BuildParameterText(parameters);
    startup_cursor_ = console_.ReadCursorShape();
    console_.HideCursor();
    settings_ = parsed_.settings;
    // A word that cannot be taken as it stands, below the banner: nothing is
    // done, whatever the other words say, and OPER.BIN, like every other
    // file, stays as it was.
    switch (TakeAskedStop(parsed_, console_, standard_error_, [this] { RestoreCursor(); })) {
      case StopLeft::kWrongTimeSlice:
        report_.ReportWrite(kWrongTimeSlice);
        result_.stopped = kWrongTimeSlice;
        FinishRun();
      case StopLeft::kGoOn:
        break;
    }
    SayWarnings(parsed_, standard_error_);
    // The erase of the old report, this entry and OPER.LST take effect only
    // past the prompt (GoOn).
    Text entry(std::string_view("Parameters: "));
    entry.Append(parameter_text);
    held_.ReportWrite(TrimSpaces(entry));
  }

  void Confirm() {
    switch (ConfirmSettings(console_, settings_, startup_cursor_.value_or(CursorShape{}))) {
      case Confirmation::kGoOn:
        return;
      case Confirmation::kNoTerminal:
        standard_error_.Say(kNoTerminalToAsk);
        result_.stopped = kNoTerminalToAsk;
        FinishRun(kExitUsage);
      case Confirmation::kStop:
        // In the row the prompt left empty.
        console_.Write(kNothingChanged);
        console_.NewLine();
        result_.stopped = kNothingChanged;
        FinishRun();
    }
  }

  // Past the prompt (at once under /A) the run starts to change files: the
  // old report makes way for this run's, a killed run's temporary files go,
  // and OPER.LST is begun.
  void GoOn() {
    held_.Release();
    RemoveLeftoverTemporaries("OPER.NEW", standard_error_);
    RemoveLeftoverTemporaries("OPER.LST", standard_error_);
    if (settings_.make_list) {
      list_ = OutputFile::Replacing("OPER.LST", standard_error_);
      list_->FlushOnAThreadOfItsOwn(threads_ >= 2);  // one thread is one in all
    }
  }

  // An export that can be read is processed, even when it is read-only.
  void RunRecordPass(std::unique_ptr<InputFile> export_file, const InputProblem& problem,
                     const std::optional<SampleRefusal>& refusal) {
    DeferBreaks();
    if (!export_file) {
      if (list_) {
        list_.reset();
        DeleteIfExists("OPER.LST");
      }
      // An export that is there but cannot be read is named with the cause.
      SayExportCause(problem, standard_error_);
      console_.NewLine();
      console_.Write(kMissingExport);
      console_.NewLine();
      // Unattended, the screen is nowhere: the sysop learns of it from the
      // scheduler's mail instead.
      standard_error_.SayUnlessOnScreen(kMissingExport);
      report_.ReportWrite(kMissingExport);
      result_.stopped = kMissingExport;
      FinishRun(kExitNoInput);
    }
    if (refusal) StopOnBadExport(refusal->stop, kExitDataError, refusal->advice);
    // For the drop guard and the result: counted beside the record pass, on
    // a thread of its own where there are two or more, as it stands when
    // the run begins.
    const bool counting_thread = threads_ >= 2;
    std::optional<StandingCount> counting;
    if (parsed_.long_options.max_drop || parsed_.long_options.json) counting.emplace(standard_error_, counting_thread);
    const unsigned pass_threads = threads_ - (counting && counting_thread ? 1 : 0);
    std::unique_ptr<OutputFile> oper_new = OutputFile::Replacing("OPER.NEW", standard_error_);
    oper_new->FlushOnAThreadOfItsOwn(threads_ >= 2);
    std::unique_ptr<OutputFile> oper_bin = OutputFile::Create("OPER.BIN");
    // Noted after the run's own change to the directory: the OPER.BIN it
    // removed may have been a hard link to the export, whose change time
    // that moves.
    export_file->NoteState();
    LineReader reader(*export_file, kChunkSize);
    NewAndList out(*oper_new, list_.get());
    std::uint64_t title_line = 0;
    if (const char* stop = TitleLineStop(CopyColumnTitleLine(reader, out, &title_line))) {
      // An empty or cut export, garbage, or one whose records all went into
      // its title line: reloading that OPER.NEW would wipe the host's
      // database. The old OPER.NEW stays as it was. An export cut or
      // rewritten since the note is no bad export but one to read again.
      oper_new.reset();
      oper_bin.reset();
      if (const char* change = export_file->ChangeSinceNoted()) {
        StopOnBadExport(ChangedExport(change).c_str(), kExitTryAgain);
      }
      StopOnBadExport(stop, kExitDataError);
    }
    // --changes: the old OPER.NEW (or the file given), read before the
    // records; one that cannot be read stops the run with OPER.NEW as it
    // was.
    OldFile old;
    std::optional<StationTable> old_stations;
    if (parsed_.long_options.changes) {
      old = OpenOldFile(parsed_.long_options, console_.Words());
      if (old.refusal) {
        oper_new.reset();
        oper_bin.reset();
        StopOnBadExport(old.refusal->c_str(), kExitNoInput);
      }
      old_stations.emplace(old.file.get(), threads_);
    }

    const RecordChecks checks(settings_, lists_);
    ProgressDisplay progress(console_, report_);
    // The listing is made beside the run's writers, in the same pass, and
    // held until the new files are in place.
    std::optional<ChangesView> changes;
    if (old_stations) {
      changes_.emplace(console_, parsed_.long_options.json, settings_.max_age, true);
      changes_->Heading(old);
      changes.emplace(checks.Line(), lockout_lines_, *old_stations, *changes_);
      accepted_ = KeySet::WithValues();
    }
    const RunPassExtras extras{.stop = &BreakFlag(),
                               .reasons = &result_.reasons,
                               .beside = changes ? &*changes : nullptr,
                               .title_line = changes ? std::optional<std::uint64_t>(title_line) : std::nullopt};
    if (!ProcessRecords(reader, out, report_, progress, checks.Line(), accepted_, counters_, pass_threads, extras)) {
      if (counting) counting->Drop();
      EndOnBreak();
    }
    // Taken once the live counters are finished: what cannot be read is said
    // below them.
    std::optional<std::uint64_t> standing;
    if (counting) standing = result_.oper_new_before = counting->Result().records;
    if (changes) changes_->Summary(changes->Finish());
    // Closed before the commit: a system that renames no file over an open
    // one (Windows) finds the old OPER.NEW free.
    old_stations.reset();
    old.file.reset();
    if (const char* change = export_file->ChangeSinceNoted()) {
      // Before anything is finished: the old OPER.NEW stays, and a run
      // once the export is whole gives the new one.
      oper_new.reset();
      oper_bin.reset();
      StopOnBadExport(ChangedExport(change).c_str(), kExitTryAgain);
    }
    if (parsed_.long_options.max_drop) {
      const std::optional<std::string> too_many =
          DropGuardStop(counters_.processed_count, counters_.saved_count, standing, *parsed_.long_options.max_drop);
      if (too_many) {
        // Checked before anything is finished: the old OPER.NEW stays.
        oper_new.reset();
        oper_bin.reset();
        StopOnBadExport(too_many->c_str(), kExitDataError);
      }
    }
    // OPER.LST is complete and on disk before OPER.NEW takes its name, and
    // takes its own first: whichever fails, the old OPER.NEW stays.
    if (list_) list_->Finish();
    oper_new->Finish();
    oper_bin->Commit();
    KeepStandingOperNew();
    CommitNewFiles(*oper_new);
  }

  // --backup: the OPER.NEW that stands is kept as OPER.NEW.~1~, the older
  // generations moving up, once the new files are whole and before they
  // take their names, under the run's lock on the directory. A break that
  // came before keeps everything as it was; one during it ends the run at
  // the look before the renames, the standing OPER.NEW then kept already,
  // which the next run finds so and does not keep twice. A backup that
  // cannot be made stops the run as the drop guard does: the old OPER.NEW
  // stays, OPER.LST goes, the report says why.
  void KeepStandingOperNew() {
    const int generations = BackupGenerations(parsed_.long_options);
    if (generations == 0) return;
    if (BreakFlag()) EndOnBreak();
    if (const std::optional<BackupFailure> failure = KeepGenerations("OPER.NEW", generations, standard_error_)) {
      const std::string message = failure->file + ": " + failure->cause +
                                  "; no backup of OPER.NEW can be made (--backup=" + std::to_string(generations) +
                                  "); OPER.NEW left as it was";
      StopOnBadExport(message.c_str(), kExitCantCreate);
    }
  }

  // The two renames are one step for a break. A break up to the last look
  // at the flag, during the flushes to disk too, keeps both old files; the
  // renames themselves cannot be broken into, not even by a second break.
  void CommitNewFiles(OutputFile& oper_new) {
    bool broken = false;
    {
      BreakSignalsBlocked blocked;
      broken = BreakFlag();
      if (!broken) {
        if (list_) list_->Commit();
        list_.reset();
        oper_new.Commit();
        // Still held off: a break during the renames comes after them.
        NewFilesInPlace();
      }
    }
    // With the breaks let through again: the way out may take time.
    if (broken) EndOnBreak();
  }

  // The stop on an export that gives no OPER.NEW: OPER.LST goes, the
  // message stands on the screen below an empty row, on standard error
  // unless that is the screen (with the advice, when there is one, on a
  // line after it, always) and in the report in place of the records and
  // counts.
  [[noreturn]] void StopOnBadExport(const char* message, int exit_code, const char* advice = nullptr) {
    if (list_) {
      list_.reset();
      DeleteIfExists("OPER.LST");
    }
    console_.NewLine();
    console_.Write(message);
    console_.NewLine();
    standard_error_.SayUnlessOnScreen(message);
    if (advice != nullptr) standard_error_.Say(advice);
    report_.ReportWrite(message);
    result_.stopped = message;
    FinishRun(exit_code);
  }

  // --changes, once the new files are in place: the listing the record
  // pass made, on standard output after the run's screens.
  void ListStationChanges() {
    if (changes_) changes_->Flush();
  }

  void ShowStatistics() {
    const std::string processed = "                Processed Records = " + std::to_string(counters_.processed_count);
    const std::string saved = "                Saved Records     = " + std::to_string(counters_.saved_count);
    // Whole on a terminal too narrow for them, broken at their spaces short
    // of its last column; on a file or a pipe as they stand.
    const int columns = console_.OutputColumns();
    for (const std::string_view line : {std::string_view(processed), std::string_view(saved), kReloadAdvice}) {
      if (columns <= 0) {
        console_.WriteConsoleLine(line);
        continue;
      }
      for (const std::string& row : WrapAtSpaces(line, static_cast<std::size_t>(columns - 1))) {
        console_.WriteConsoleLine(row);
      }
    }
    report_.ReportWrite(TrimView(processed));
    report_.ReportWrite(TrimView(saved));
    BeepIf(console_, settings_.beep);
  }

  Console& console_;
  const Clock& clock_;
  const ParsedOptions& parsed_;
  StandardError& standard_error_;
  RunSettings settings_;
  HeaderClock header_clock_;
  ReportFile report_;
  HeldReport held_;
  unsigned threads_;
  std::optional<CursorShape> startup_cursor_;
  std::unique_ptr<OutputFile> list_;
  RunResult& result_;
  RecordCounters& counters_;  // the result's
  CheckLists lists_;
  KeyLines lockout_lines_;
  KeySet accepted_;
  std::optional<ChangesListing> changes_;
};

// The line of a stop that the run did not take itself, into the result;
// left out when there is no memory for it.
void StoppedBy(RunResult& result, const char* line) {
  try {
    result.stopped = line;
  } catch (const std::bad_alloc&) {
    result.stopped.reset();
  }
}

// The run under the lock of its directory; what a real run did goes into
// `result`, the line of a stop the run did not say itself too.
int RunLocked(std::span<const std::string_view> parameters, const ParsedOptions& parsed, Console& console,
              const Clock& clock, StandardError& errors, unsigned threads, RunResult& result) {
  int lock_error = 0;
  switch (LockWorkingDirectory(lock_error)) {
    case DirectoryLock::kLocked:
      break;
    case DirectoryLock::kBusy:
      // Before anything is shown or touched. The screen gets it too, unless
      // standard error is the screen already.
      errors.Say(kBusy);
      if (!errors.OnScreen()) {
        console.Write("talsift: ");
        console.Write(kBusy);
        console.NewLine();
      }
      result.stopped = kBusy;
      return kExitTryAgain;
    case DirectoryLock::kNotPossible:
      errors.Say(std::string("the working directory cannot be locked (")
                     .append(std::strerror(lock_error))
                     .append("); going on without the lock"));
      break;
  }
  try {
    if (parsed.long_options.preview) {
      RunPreview(parsed, console, clock, errors, threads);
    } else {
      Run run(console, clock, errors, parsed, threads, result);
      run.Sequence(parameters);
    }
  } catch (const RunStop& stop) {
    return stop.exit_code;
  } catch (const FileError& failure) {
    // Without the heap: the failure may be one of memory.
    char line[512];
    std::snprintf(line, sizeof line, "%s: %s", failure.File().c_str(), std::strerror(failure.Error()));
    errors.Say(line);
    StoppedBy(result, line);
    return ExitCodeForError(failure.Error());
  } catch (const std::bad_alloc&) {
    // Unwound like a failed file: the temporary files are gone, the old
    // OPER.NEW stays.
    errors.Say(kOutOfMemory);
    StoppedBy(result, kOutOfMemory);
    return kExitOutOfMemory;
  }
  return kExitDone;
}

// A real run with --json that takes its words: its result is due at every
// end from the lock on. The help screen, and a word not taken, are no run.
bool Reports(const ParsedOptions& parsed) {
  using Stop = ParsedOptions::Stop;
  return parsed.long_options.json && !parsed.long_options.preview && !parsed.nothing_asked &&
         (parsed.stop == Stop::kNone || parsed.stop == Stop::kWrongTimeSlice);
}

// The one place the run's result is written: the last line on standard
// output, after whatever the run listed there before it.
void WriteRunResult(Console& console, RunResult& result, int exit_code) {
  result.exit_code = exit_code;
  try {
    console.WriteUtf8Line(RunResultJson(result));
  } catch (const std::bad_alloc&) {
    // Out of memory still: the exit code tells it.
  }
}

}  // namespace

int RunTalsift(std::span<const std::string_view> parameters, Console& console, const Clock& clock,
               std::FILE* error_stream) {
  StandardError errors(console, error_stream);
  // The words decide before the screen or any file is touched, and before
  // the directory is locked: --version, and a long word given wrongly.
  const ParsedOptions parsed = ParseOptions(parameters, Substring(TimeString(clock), 1, 2), console.Words());
  int exit_code = kExitDone;
  if (parsed.stop == ParsedOptions::Stop::kVersion) {
    console.WriteConsoleLine("talsift " + std::string(ProgramVersion()));
  } else if (parsed.stop == ParsedOptions::Stop::kUsage) {
    // The word whole but its control characters, which the parser shows
    // as '?'.
    errors.Say(parsed.usage_error);
    return kExitUsage;
  } else {
    const unsigned threads =
        parsed.long_options.threads ? static_cast<unsigned>(*parsed.long_options.threads) : DefaultThreads();
    const bool reports = Reports(parsed);
    // Standard output holds the JSON alone; the screens' lines go to
    // standard error, the prompt and the counters to the terminal as ever.
    if (reports) console.LinesToStandardError();
    RunResult result;
    exit_code = RunLocked(parameters, parsed, console, clock, errors, threads, result);
    if (reports) WriteRunResult(console, result, exit_code);
  }
  // Standard output going nowhere does not stop the run, but it is no
  // success; unless the caller closed it, and wants none of it.
  if (const int error = console.OutputError(); error != 0 && !StandardOutputClosedAtStart()) {
    errors.Say(std::string("standard output: ").append(std::strerror(error)));
    if (exit_code == kExitDone || exit_code == kExitHelp) exit_code = kExitIoError;
  }
  return exit_code;
}

}  // namespace talsift
