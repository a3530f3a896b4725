// The run sequence: the lock on the working directory, banner, options,
// lockout list, today's date, summary and prompt, record loop, statistics,
// FinishRun. Every orderly stop throws RunStop; a failed file operation
// throws FileError, running out of memory std::bad_alloc. All of them unwind
// through the open files, so an unfinished OPER.NEW is never left behind.
#include "app/run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/banner.h"
#include "app/files.h"
#include "app/options.h"
#include "app/preview.h"
#include "app/prompt.h"
#include "app/report_file.h"
#include "app/signals.h"
#include "app/terminal.h"
#include "records/age.h"
#include "records/callsign.h"
#include "records/key_set.h"
#include "records/line_reader.h"
#include "records/preview_records.h"
#include "records/record_loop.h"
#include "support/encoding.h"

namespace talsift {

namespace {

constexpr char kMissingExport[] = "-File OPER.ASC not found -program halted!";
constexpr char kBusy[] = "talsift: another TALSIFT run is working in this directory";
constexpr char kNoTitleLine[] = "-File OPER.ASC has no title line -program halted!";
constexpr char kCrAlone[] = "-File OPER.ASC has lines ending in CR alone -program halted!";
constexpr char kUtf8Export[] = "-File OPER.ASC is encoded in UTF-8, not code page 437 -program halted!";
// How the sysop converts such an export: into a file beside it, which takes
// the export's name only when iconv has converted every character. A
// byte-order mark has no place in code page 437 and is cut off first.
constexpr char kConvertUtf8[] = "convert it with: iconv -f UTF-8 -t CP437 OPER.ASC >OPER.437 && mv OPER.437 OPER.ASC";
constexpr char kConvertUtf8WithMark[] =
    "convert it with: tail -c +4 OPER.ASC | iconv -f UTF-8 -t CP437 >OPER.437 && mv OPER.437 OPER.ASC";
constexpr char kNothingChanged[] = "Nothing changed.";

// The stop on an export that was written to, cut or touched while it was
// read (a new UNLOAD over it): what was read may mix two exports.
std::string ChangedExport(std::string_view change) {
  return "-File OPER.ASC changed while it was read (" + std::string(change) + ") -program halted!";
}

// Exit codes of sysexits.h.
// no terminal to answer the prompt and no /A, a long word given wrongly, a /D not taken under /A
constexpr int kExitUsage = 64;
constexpr int kExitDataError = 65;  // an export that gives no OPER.NEW, or a run the drop guard stops
constexpr int kExitNoInput = 66;    // no OPER.ASC that can be read
constexpr int kExitIoError = 74;    // standard output could not be written
constexpr int kExitTryAgain = 75;   // another run works in the directory, or the export changed while read
constexpr int kExitNoPermission = 77;

// The stop an export earns at its title line, or nothing for one that goes on.
const char* TitleLineStop(TitleLine title) {
  switch (title) {
    case TitleLine::kCopied:
      break;
    case TitleLine::kMissing:
      return kNoTitleLine;
    case TitleLine::kCrAlone:
      return kCrAlone;
  }
  return nullptr;
}

// The records of the OPER.NEW that stands, opened as the inputs are: its
// lines after the first, which is the title line a run writes there, in one
// pass over its line ends. Nothing when there is no such file to read
// (problem says why).
std::optional<std::uint64_t> StandingRecords(InputProblem& problem) {
  const std::unique_ptr<InputFile> file = InputFile::Open("OPER.NEW", problem);
  if (!file) return std::nullopt;
  constexpr std::size_t kBlockSize = 1 << 20;
  const std::unique_ptr<char[]> block(new char[kBlockSize]);
  std::uint64_t records = 0;
  bool in_title = true;
  char last = '\n';
  for (std::size_t got; (got = file->Read(block.get(), kBlockSize)) > 0;) {
    const char* from = block.get();
    const char* const end = from + got;
    last = end[-1];
    if (in_title) {
      const void* lf = std::memchr(from, '\n', got);
      if (lf == nullptr) continue;
      in_title = false;
      from = static_cast<const char*>(lf) + 1;
    }
    records += static_cast<std::uint64_t>(std::count(from, end, '\n'));
  }
  // A last record without its line end counts all the same.
  if (!in_title && last != '\n') ++records;
  return records;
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

std::int64_t MonotonicMilliseconds() {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
}

// The two live counters at column 31 of the reading and writing rows, drawn
// at most about 25 times a second: a terminal shows no more, and a redraw
// per record would cost more than the checks. A terminal that cannot move
// the cursor gets both rows once, with the final counts, at the end. At the
// same pace, drawn or not, the report is written out, so that it never lags
// far behind the records.
class ScreenProgress final : public ProgressView {
 public:
  ScreenProgress(Console& console, ReportFile& report)
      : console_(console), report_(report), plain_(!console.CanMoveCursor()) {}

  void ShowLabels() override {
    if (plain_) return;
    reading_row_ = console_.CursorRow();
    console_.Write(kReadingLabel);
    console_.NewLine();
    writing_row_ = console_.CursorRow();
    console_.Write(kWritingLabel);
  }
  void ShowProcessed(std::uint64_t count) override {
    processed_ = count;
    MaybeDraw();
  }
  void ShowSaved(std::uint64_t count) override {
    saved_ = count;
    MaybeDraw();
  }
  void Finish(std::uint64_t processed, std::uint64_t saved) override {
    processed_ = processed;
    saved_ = saved;
    if (plain_) {
      WriteFinalRow(kReadingLabel, processed_);
      WriteFinalRow(kWritingLabel, saved_);
      return;
    }
    Draw();
    for (int row : {reading_row_, writing_row_}) {
      console_.MoveCursorTo(1, row);
      console_.ClearToEndOfLine();
    }
  }

 private:
  static constexpr std::string_view kReadingLabel = "                     Reading : ";
  static constexpr std::string_view kWritingLabel = "                     Writing : ";
  static constexpr std::int64_t kRedrawMilliseconds = 40;

  // Right-aligned in 5 characters while it fits; wider beyond 99999.
  struct CounterField {
    explicit CounterField(std::uint64_t value) {
      std::snprintf(text, sizeof text, "%5llu", static_cast<unsigned long long>(value));
    }
    char text[24];
  };

  // Called once for each chunk of records, which is rare enough to read the
  // clock every time.
  void MaybeDraw() {
    const std::int64_t now = MonotonicMilliseconds();
    if (drawn_once_ && now - last_draw_ < kRedrawMilliseconds) return;
    last_draw_ = now;
    drawn_once_ = true;
    report_.Flush();
    if (!plain_) Draw();
  }

  void Draw() {
    DrawCounter(reading_row_, processed_);
    DrawCounter(writing_row_, saved_);
  }

  void DrawCounter(int row, std::uint64_t value) {
    if (value == 0) return;
    console_.MoveCursorTo(31, row);
    console_.Write(CounterField(value).text);
  }

  // The label with the count at column 31, over the label's last space.
  void WriteFinalRow(std::string_view label, std::uint64_t value) {
    std::string row(label.substr(0, 30));
    row += CounterField(value).text;
    console_.Write(row);
    console_.NewLine();
  }

  Console& console_;
  ReportFile& report_;
  const bool plain_;
  int reading_row_ = 1, writing_row_ = 2;
  std::uint64_t processed_ = 0, saved_ = 0;
  std::int64_t last_draw_ = 0;
  bool drawn_once_ = false;
};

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
  Run(Console& console, const Clock& clock, std::FILE* errors, const ParsedOptions& parsed, unsigned threads)
      : console_(console),
        clock_(clock),
        parsed_(parsed),
        header_clock_(clock),
        report_(settings_, header_clock_, errors),
        held_(report_, header_clock_, settings_),
        errors_(errors),
        threads_(threads) {}

  void Sequence(std::span<const std::string_view> parameters) {
    if (parsed_.long_options.preview) return Preview();
    ShowBanner();
    FillMonthNames(months_);
    ReadOptions(parameters);
    LoadLockout();
    today_key_ = ComputeTodayKey(clock_.Now());
    ShowSettings(console_, settings_);
    // Opened before the prompt and read by the record loop through the same
    // descriptor: a run at the console that has no export to work on says so
    // at once, as under /A, instead of asking first. A run with no terminal
    // to ask on still stops at the prompt, with nothing touched.
    InputProblem export_problem;
    std::unique_ptr<InputFile> export_file = InputFile::Open("OPER.ASC", export_problem);
    if (export_file || !console_.HasScreen()) Confirm();
    GoOn();
    RunRecordLoop(std::move(export_file), export_problem);
    ShowStatistics();
    FinishRun();
  }

 private:
  [[noreturn]] void FinishRun(int exit_code = 0) {
    if (BreakFlag()) {
      // A break once the new files were in place cannot undo the run.
      if (!LateBreakToSay()) EndOnBreak();
      SayOnStandardError(kLateBreak);
    }
    DeleteIfExists("OPER.BIN");  // a file OpensForReadAndWrite finds, or a link or FIFO of that name
    if (startup_cursor_) console_.SetCursorShape(*startup_cursor_);
    // A break during these last steps came after the new files too.
    if (LateBreakToSay()) SayOnStandardError(kLateBreak);
    throw RunStop{exit_code};
  }

  // One line on standard error. When that is the terminal the screen
  // console writes on, the line has moved the cursor down behind the
  // console's back: the console is told, so that the prompt and the
  // counters stay on their rows.
  void SayOnStandardError(std::string_view line) {
    static constexpr std::string_view kName = "talsift: ";
    // Written whole: a word from the command line may hold any byte.
    std::fwrite(kName.data(), 1, kName.size(), errors_);
    std::fwrite(line.data(), 1, line.size(), errors_);
    std::fputc('\n', errors_);
    std::fflush(errors_);
    if (console_.HasScreen() && IsTerminal(errors_)) console_.LineWrittenPast(kName.size() + line.size());
  }

  // A break that came while breaks were deferred: the report's entries go
  // out, the unfinished OPER.NEW and OPER.LST are dropped on the way out, and
  // OPER.BIN stays, as after any break.
  [[noreturn]] void EndOnBreak() {
    report_.Flush();
    throw RunStop{255};
  }

  [[noreturn]] void ShowHelp() {
    ShowHelpLines(console_, parsed_.unix_help);
    if (startup_cursor_) console_.SetCursorShape(*startup_cursor_);
    throw RunStop{1};
  }

  // A word that cannot be taken as it stands: nothing is done, whatever the
  // other words say.
  [[noreturn]] void StopOnUsage() {
    SayOnStandardError(parsed_.usage_error);
    if (startup_cursor_) console_.SetCursorShape(*startup_cursor_);
    throw RunStop{kExitUsage};
  }

  // The warnings that the parameters earn, on standard error.
  void SayWarnings() {
    for (const std::string& warning : parsed_.warnings) SayOnStandardError(warning);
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
    switch (parsed_.stop) {
      case ParsedOptions::Stop::kHelp:
        ShowHelp();
      case ParsedOptions::Stop::kUsage:
      case ParsedOptions::Stop::kAgeNotTaken:
        // Below the banner; OPER.BIN, like every other file, stays as it was.
        StopOnUsage();
      case ParsedOptions::Stop::kWrongTimeSlice:
        report_.ReportWrite("Cannot complete process -wrong time slice");
        FinishRun();
      case ParsedOptions::Stop::kVersion:  // answered before the run
      case ParsedOptions::Stop::kNone:
        break;
    }
    SayWarnings();
    // The erase of the old report, this entry and OPER.LST take effect only
    // past the prompt (GoOn).
    Text entry(std::string_view("Parameters: "));
    entry.Append(parameter_text);
    held_.ReportWrite(TrimSpaces(entry));
  }

  void LoadLockout() {
    // What the list says of its lines goes to standard error: under cron, with
    // standard output thrown away, a lockout that is not in force must not
    // pass unnoticed. On a terminal the lines stand below the banner, and the
    // console moves past them.
    class StandardErrorWarnings final : public WarningSink {
     public:
      explicit StandardErrorWarnings(Run& run) : run_(run) {}
      void Warn(std::string_view text) override { run_.SayOnStandardError(text); }

     private:
      Run& run_;
    };
    StandardErrorWarnings warnings(*this);
    std::unique_ptr<InputFile> file;
    if (settings_.exclude_mode) {
      InputProblem problem;
      file = InputFile::Open("LOCKOUT.LST", problem);
      // Absent is a plain case; anything else standing there is named.
      if (!file && problem.error != ENOENT) SayOnStandardError("LOCKOUT.LST: " + problem.cause);
    }
    if (!file) {
      if (settings_.exclude_mode) warnings.Warn("/E: LOCKOUT.LST not found; no station is locked out");
      LoadLockoutList(nullptr, settings_, lockout_, held_, warnings);
    } else {
      LineReader reader(*file, 1 << 16);
      LoadLockoutList(&reader, settings_, lockout_, held_, warnings);
    }
  }

  void Confirm() {
    switch (ConfirmSettings(console_, settings_, startup_cursor_.value_or(CursorShape{}))) {
      case Confirmation::kGoOn:
        return;
      case Confirmation::kNoTerminal:
        std::fprintf(errors_, "talsift: no terminal to answer the confirmation prompt; use /A to run without it\n");
        FinishRun(kExitUsage);
      case Confirmation::kStop:
        // In the row the prompt left empty.
        console_.Write(kNothingChanged);
        console_.NewLine();
        FinishRun();
    }
  }

  // Past the prompt (at once under /A) the run starts to change files: the
  // old report makes way for this run's, a killed run's temporary files go,
  // and OPER.LST is begun.
  void GoOn() {
    held_.Release();
    RemoveLeftoverTemporaries("OPER.NEW", errors_);
    RemoveLeftoverTemporaries("OPER.LST", errors_);
    if (settings_.make_list) list_ = OutputFile::Replacing("OPER.LST");
    // One thread asked for is one thread in all.
    if (list_ != nullptr && threads_ > 1) list_->BeginWriteBackOnOwnThread();
  }

  // An export that can be read is processed, even when it is read-only.
  void RunRecordLoop(std::unique_ptr<InputFile> export_file, const InputProblem& problem) {
    DeferBreaks();
    if (!export_file) {
      if (list_) {
        list_.reset();
        DeleteIfExists("OPER.LST");
      }
      // An export that is there but cannot be read is named with the cause.
      if (problem.error != ENOENT) SayOnStandardError("OPER.ASC: " + problem.cause);
      console_.NewLine();
      console_.Write(kMissingExport);
      console_.NewLine();
      // Unattended, the screen is nowhere: the sysop learns of it from the
      // scheduler's mail instead.
      if (!console_.HasScreen()) std::fprintf(errors_, "talsift: %s\n", kMissingExport);
      report_.ReportWrite(kMissingExport);
      FinishRun(kExitNoInput);
    }
    if (const char* convert = Utf8Conversion(*export_file)) StopOnBadExport(kUtf8Export, kExitDataError, convert);
    // Counted before a record is read, as it stands when the run begins.
    std::optional<std::uint64_t> standing;
    if (parsed_.long_options.max_drop) standing = CountStandingRecords();
    std::unique_ptr<OutputFile> oper_new = OutputFile::Replacing("OPER.NEW");
    if (threads_ > 1) oper_new->BeginWriteBackOnOwnThread();
    std::unique_ptr<OutputFile> oper_bin = OutputFile::Create("OPER.BIN");
    // Noted after the run's own change to the directory: the OPER.BIN it
    // removed may have been a hard link to the export, whose change time
    // that moves.
    export_file->NoteState();
    LineReader reader(*export_file, kChunkSize);
    NewAndList out(*oper_new, list_.get());
    if (const char* stop = TitleLineStop(CopyColumnTitleLine(reader, out))) {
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

    const ConnectAgeFilter age(months_, today_key_, settings_.max_age);
    const LineChecks checks{settings_, age, lockout_};
    ScreenProgress progress(console_, report_);
    if (!ProcessRecords(reader, out, report_, progress, checks, accepted_, counters_, threads_, &BreakFlag())) {
      EndOnBreak();
    }
    if (const char* change = export_file->ChangeSinceNoted()) {
      // Before anything is finished: the old OPER.NEW stays, and a run
      // once the export is whole gives the new one.
      oper_new.reset();
      oper_bin.reset();
      StopOnBadExport(ChangedExport(change).c_str(), kExitTryAgain);
    }
    if (parsed_.long_options.max_drop) {
      const int max_drop = *parsed_.long_options.max_drop;
      std::optional<std::string> too_many = MaxDropExceeded(counters_.processed_count, counters_.saved_count, max_drop);
      if (!too_many && standing) too_many = MaxDropShrinks(*standing, counters_.saved_count, max_drop);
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
    CommitNewFiles(*oper_new);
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

  // --preview: the options, the lockout list and today's date as a run has
  // them, then every record through the checks into the tally, and the
  // figures on standard output. No banner, no prompt, no /T, no counters;
  // nothing in the directory is created, changed or erased.
  void Preview() {
    switch (parsed_.stop) {
      case ParsedOptions::Stop::kHelp:
        ShowHelp();
      case ParsedOptions::Stop::kUsage:
        StopOnUsage();
      case ParsedOptions::Stop::kWrongTimeSlice:  // never with --preview
      case ParsedOptions::Stop::kAgeNotTaken:     // never with --preview: it changes nothing
      case ParsedOptions::Stop::kVersion:         // answered before the run
      case ParsedOptions::Stop::kNone:
        break;
    }
    settings_ = parsed_.settings;
    // No report, no list: the report sink and the list stay shut.
    settings_.report_mode = settings_.large_report = settings_.make_list = false;
    SayWarnings();
    FillMonthNames(months_);
    LoadLockout();
    const LocalTime today = clock_.Now();
    today_key_ = ComputeTodayKey(today);
    // Opened as the run opens it, under the same lock: never through a FIFO
    // or a device.
    InputProblem problem;
    std::unique_ptr<InputFile> export_file = InputFile::Open("OPER.ASC", problem);
    if (!export_file) {
      if (problem.error != ENOENT) SayOnStandardError("OPER.ASC: " + problem.cause);
      SayOnStandardError(kMissingExport);
      throw RunStop{kExitNoInput};
    }
    if (const char* convert = Utf8Conversion(*export_file)) {
      SayOnStandardError(kUtf8Export);
      SayOnStandardError(convert);
      throw RunStop{kExitDataError};
    }
    LineReader reader(*export_file, kChunkSize);
    class NoOutput final : public RecordOutput {
     public:
      void WriteNew(std::string_view) override {}
      void WriteList(std::string_view) override {}
    } nowhere;
    if (const char* stop = TitleLineStop(CopyColumnTitleLine(reader, nowhere))) {
      SayOnStandardError(stop);
      throw RunStop{kExitDataError};
    }
    const std::optional<std::uint64_t> standing = CountStandingRecords();
    const ConnectAgeFilter age(months_, today_key_, settings_.max_age);
    const LineChecks checks{settings_, age, lockout_};
    PreviewTally tally(settings_.max_age);
    PreviewRecords(reader, checks, tally, threads_);
    PreviewFigures figures = tally.Figures();
    figures.standing_records = standing;
    if (parsed_.long_options.json) {
      console_.WriteConsoleLine(PreviewJson(figures, settings_, today));
      return;
    }
    const int columns = console_.OutputColumns();
    for (const std::string& line :
         PreviewText(figures, settings_, today, columns > 0 ? columns : kPreviewColumns, console_.OutputShows(0xDB))) {
      console_.WriteConsoleLine(line);
    }
  }

  // The stop on an export that gives no OPER.NEW: OPER.LST goes, the
  // message stands on the screen below an empty row, on standard error (with
  // the advice, when there is one, on a line after it) and in the report in
  // place of the records and counts.
  [[noreturn]] void StopOnBadExport(const char* message, int exit_code, const char* advice = nullptr) {
    if (list_) {
      list_.reset();
      DeleteIfExists("OPER.LST");
    }
    console_.NewLine();
    console_.Write(message);
    console_.NewLine();
    SayOnStandardError(message);
    if (advice != nullptr) SayOnStandardError(advice);
    report_.ReportWrite(message);
    FinishRun(exit_code);
  }

  // An export that an editor or a script saved as UTF-8, as its first 64 KiB
  // tell: read as code page 437, every letter beyond ASCII would shift the
  // columns behind it, and dates and names would be cut apart. The line that
  // tells how to convert it, or nothing for an export in code page 437.
  static const char* Utf8Conversion(InputFile& file) {
    const std::unique_ptr<char[]> sample(new char[kEncodingSampleSize]);
    const std::string_view start(sample.get(), file.ReadStart(sample.get(), kEncodingSampleSize));
    if (!LooksUtf8(start)) return nullptr;
    return StartsWithByteOrderMark(start) ? kConvertUtf8WithMark : kConvertUtf8;
  }

  // The records of the OPER.NEW that stands; what stands there and cannot
  // be read is named.
  std::optional<std::uint64_t> CountStandingRecords() {
    InputProblem problem;
    std::optional<std::uint64_t> records = StandingRecords(problem);
    if (!records && problem.error != ENOENT) {
      SayOnStandardError("OPER.NEW: " + problem.cause + "; its records are not counted");
    }
    return records;
  }

  void ShowStatistics() {
    const std::string processed = "                Processed Records = " + std::to_string(counters_.processed_count);
    const std::string saved = "                Saved Records     = " + std::to_string(counters_.saved_count);
    console_.WriteConsoleLine(processed);
    console_.WriteConsoleLine(saved);
    console_.WriteConsoleLine("       Now execute RELOAD OPER OPER.NEW TALSIFT.DAT");
    report_.ReportWrite(TrimView(processed));
    report_.ReportWrite(TrimView(saved));
    BeepIf(console_, settings_.beep);
  }

  Console& console_;
  const Clock& clock_;
  const ParsedOptions& parsed_;
  RunSettings settings_;
  HeaderClock header_clock_;
  ReportFile report_;
  HeldReport held_;
  std::FILE* errors_;
  unsigned threads_;
  std::optional<CursorShape> startup_cursor_;
  std::unique_ptr<OutputFile> list_;
  RecordCounters counters_;
  MonthNames months_;
  Text today_key_;
  LockoutTable lockout_;
  KeySet accepted_;
};

// The run under the lock of its directory.
int RunLocked(std::span<const std::string_view> parameters, const ParsedOptions& parsed, Console& console,
              const Clock& clock, std::FILE* errors, unsigned threads) {
  int lock_error = 0;
  switch (LockWorkingDirectory(lock_error)) {
    case DirectoryLock::kLocked:
      break;
    case DirectoryLock::kBusy:
      // Before anything is shown or touched. The screen gets it too, unless
      // standard error is the screen already.
      std::fprintf(errors, "%s\n", kBusy);
      if (!IsTerminal(errors)) {
        console.Write(kBusy);
        console.NewLine();
      }
      return kExitTryAgain;
    case DirectoryLock::kNotPossible:
      std::fprintf(errors, "talsift: the working directory cannot be locked (%s); going on without the lock\n",
                   std::strerror(lock_error));
      break;
  }
  try {
    Run run(console, clock, errors, parsed, threads);
    run.Sequence(parameters);
  } catch (const RunStop& stop) {
    return stop.exit_code;
  } catch (const FileError& failure) {
    std::fprintf(errors, "talsift: %s: %s\n", failure.File().c_str(), std::strerror(failure.Error()));
    return ExitCodeForError(failure.Error());
  } catch (const std::bad_alloc&) {
    // Unwound like a failed file: the temporary files are gone, the old
    // OPER.NEW stays.
    std::fprintf(errors, "talsift: out of memory\n");
    return ENOMEM;
  }
  return 0;
}

}  // namespace

int RunTalsift(std::span<const std::string_view> parameters, Console& console, const Clock& clock, std::FILE* errors) {
  // The words decide before the screen or any file is touched, and before
  // the directory is locked: --version, and a long word given wrongly.
  const ParsedOptions parsed = ParseOptions(parameters, Substring(TimeString(clock), 1, 2));
  int exit_code = 0;
  if (parsed.stop == ParsedOptions::Stop::kVersion) {
    console.WriteConsoleLine("talsift " + std::string(ProgramVersion()));
  } else if (parsed.stop == ParsedOptions::Stop::kUsage) {
    // The word whole, whatever bytes it holds.
    std::fputs("talsift: ", errors);
    std::fwrite(parsed.usage_error.data(), 1, parsed.usage_error.size(), errors);
    std::fputc('\n', errors);
    return kExitUsage;
  } else {
    const unsigned threads =
        parsed.long_options.threads ? static_cast<unsigned>(*parsed.long_options.threads) : DefaultThreads();
    exit_code = RunLocked(parameters, parsed, console, clock, errors, threads);
  }
  // Standard output going nowhere does not stop the run, but it is no success.
  if (const int error = console.OutputError(); error != 0) {
    std::fprintf(errors, "talsift: standard output: %s\n", std::strerror(error));
    if (exit_code == 0 || exit_code == 1) exit_code = kExitIoError;
  }
  return exit_code;
}

}  // namespace talsift
