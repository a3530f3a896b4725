// The preview's run, from the options to the figures.
#include "app/preview_run.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/callsign_list_file.h"
#include "app/exit_codes.h"
#include "app/export_checks.h"
#include "app/files.h"
#include "app/option_screens.h"
#include "app/preview.h"
#include "app/standard_error.h"
#include "app/why_listing.h"
#include "records/age.h"
#include "records/callsign.h"
#include "records/check_chain.h"
#include "records/key_set.h"
#include "records/line_reader.h"
#include "records/preview_records.h"
#include "records/record_loop.h"
#include "records/why.h"

namespace talsift {

namespace {

// Takes no report entry: a preview writes no report.
class NoReport final : public ReportSink {
 public:
  void ReportWrite(std::string_view) override {}
  bool Wanted() const override { return false; }
};

// Takes no record: a preview writes no OPER.NEW and no OPER.LST.
class NoOutput final : public RecordOutput {
 public:
  void WriteNew(std::string_view) override {}
  void WriteList(std::string_view) override {}
};

class PreviewRun {
 public:
  PreviewRun(const ParsedOptions& parsed, Console& console, const Clock& clock, StandardError& errors, unsigned threads)
      : parsed_(parsed), console_(console), clock_(clock), errors_(errors), threads_(threads) {}

  void Sequence() {
    switch (parsed_.stop) {
      case ParsedOptions::Stop::kHelp:
        ShowHelpLines(console_, parsed_.unix_help);
        throw RunStop{kExitHelp};
      case ParsedOptions::Stop::kUsage:
        errors_.Say(parsed_.usage_error);
        throw RunStop{kExitUsage};
      case ParsedOptions::Stop::kWrongTimeSlice:  // never with --preview
      case ParsedOptions::Stop::kAgeNotTaken:     // never with --preview: it changes nothing
      case ParsedOptions::Stop::kVersion:         // answered before the run
      case ParsedOptions::Stop::kNone:
        break;
    }
    settings_ = parsed_.settings;
    // No report, no list.
    settings_.report_mode = settings_.large_report = settings_.make_list = false;
    for (const std::string& warning : parsed_.warnings) errors_.Say(warning);
    FillMonthNames(months_);
    NoReport no_report;
    LoadLockoutFile(settings_, lockout_, no_report, errors_, parsed_.long_options.why ? &lockout_lines_ : nullptr);
    keep_list_ = LoadKeepFile(parsed_.long_options.keep, settings_, lockout_, keep_, errors_);
    const LocalTime today = clock_.Now();
    today_key_ = ComputeTodayKey(today);
    OpenExport();
    if (parsed_.long_options.why) return ListRecords();
    const PreviewFigures figures = Tally();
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

 private:
  // The export, read up to its title line. An export a run would refuse is
  // refused.
  void OpenExport() {
    // Opened as the run opens it, under the same lock: never through a FIFO
    // or a device.
    InputProblem problem;
    export_file_ = InputFile::Open("OPER.ASC", problem);
    if (!export_file_) {
      if (problem.error != ENOENT) errors_.Say("OPER.ASC: " + problem.cause);
      errors_.Say(kMissingExport);
      throw RunStop{kExitNoInput};
    }
    if (const std::optional<SampleRefusal> refusal = RefusalBySample(*export_file_)) {
      errors_.Say(refusal->stop);
      errors_.Say(refusal->advice);
      throw RunStop{kExitDataError};
    }
    reader_ = std::make_unique<LineReader>(*export_file_, kChunkSize);
    NoOutput nowhere;
    if (const char* stop = TitleLineStop(CopyColumnTitleLine(*reader_, nowhere, &title_line_))) {
      errors_.Say(stop);
      throw RunStop{kExitDataError};
    }
  }

  // --why: the records with their reasons, one line each; for --why=CALL a
  // line for each callsign of which there is no record.
  void ListRecords() {
    const ConnectAgeFilter age(months_, today_key_, settings_.max_age);
    const LineChecks checks{settings_, age, lockout_, keep_list_};
    const bool json = parsed_.long_options.json;
    const std::vector<Text>& keys = parsed_.long_options.why_keys;
    WhyListing listing(checks, lockout_lines_, keys, json, console_);
    KeySet accepted = KeySet::WithValues();
    RecordCounters counters;
    PassRecords(*reader_, listing, checks, accepted, counters,
                {.threads = threads_, .stop = nullptr, .title_line = title_line_});
    if (json) return;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!listing.Found(i)) console_.WriteConsoleLine(NoRecordText(keys[i]));
    }
  }

  // Every record of the export through the checks, and the records of the
  // OPER.NEW that stands.
  PreviewFigures Tally() {
    // Counted while the records are, on one of the threads; with only one,
    // before them.
    const bool counting_thread = threads_ >= 2;
    StandingCount counting(errors_, counting_thread);
    const ConnectAgeFilter age(months_, today_key_, settings_.max_age);
    const LineChecks checks{settings_, age, lockout_, keep_list_};
    PreviewTally tally(settings_.max_age, keep_list_ != nullptr);
    PreviewRecords(*reader_, checks, tally, threads_ - (counting_thread ? 1 : 0));
    const StandingOperNew standing = counting.Result();
    PreviewFigures figures = tally.Figures();
    figures.standing_records = standing.records;
    figures.standing_unreadable = standing.unreadable;
    return figures;
  }

  const ParsedOptions& parsed_;
  Console& console_;
  const Clock& clock_;
  StandardError& errors_;
  unsigned threads_;
  RunSettings settings_;
  MonthNames months_;
  Text today_key_;
  LockoutTable lockout_;
  KeepList keep_;
  const KeepList* keep_list_ = nullptr;  // null without --keep
  KeyLines lockout_lines_;
  std::unique_ptr<InputFile> export_file_;
  std::unique_ptr<LineReader> reader_;
  std::uint64_t title_line_ = 0;
};

}  // namespace

void RunPreview(const ParsedOptions& parsed, Console& console, const Clock& clock, StandardError& errors,
                unsigned threads) {
  PreviewRun(parsed, console, clock, errors, threads).Sequence();
}

}  // namespace talsift
