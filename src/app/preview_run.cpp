// The preview's run, from the options to the figures.
#include "app/preview_run.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/export_checks.h"
#include "app/preview.h"
#include "app/run_skeleton.h"
#include "app/standard_error.h"
#include "app/why_listing.h"
#include "pipeline/record_pass.h"
#include "platform/files.h"
#include "rules/age.h"
#include "rules/callsign.h"
#include "rules/callsign_lists.h"
#include "rules/check_chain.h"
#include "rules/key_set.h"
#include "support/exit_codes.h"
#include "support/line_reader.h"
#include "views/preview_records.h"
#include "views/why.h"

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
    // The words give a preview no /T outside its hours (it has none) and no
    // /D that is not taken (it changes nothing): what is left is to go on.
    TakeAskedStop(parsed_, console_, errors_, [] {});
    settings_ = parsed_.settings;
    // No report, no list.
    settings_.report_mode = settings_.large_report = settings_.make_list = false;
    SayWarnings(parsed_, errors_);
    NoReport no_report;
    const LocalTime today = lists_.Load(settings_, parsed_.long_options.keep, no_report, errors_, clock_,
                                        parsed_.long_options.why ? &lockout_lines_ : nullptr);
    OpenExportFile();
    if (parsed_.long_options.why) return ListRecords();
    const PreviewFigures figures = Tally();
    const std::optional<int>& max_drop = parsed_.long_options.max_drop;
    if (parsed_.long_options.json) {
      console_.WriteConsoleLine(PreviewJson(figures, settings_, today, max_drop));
      return;
    }
    const int columns = console_.OutputColumns();
    for (const std::string& line : PreviewText(figures, settings_, today, columns > 0 ? columns : kPreviewColumns,
                                               console_.OutputShows(0xDB), max_drop)) {
      console_.WriteConsoleLine(line);
    }
  }

 private:
  // The export, read up to its title line. An export a run would refuse is
  // refused.
  void OpenExportFile() {
    // Opened as the run opens it, under the same lock: never through a FIFO
    // or a device.
    OpenedExport opened = OpenExport();
    export_file_ = std::move(opened.file);
    if (!export_file_) {
      SayExportCause(opened.problem, errors_);
      errors_.Say(kMissingExport);
      throw RunStop{kExitNoInput};
    }
    if (const std::optional<SampleRefusal>& refusal = opened.refusal) {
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
    const RecordChecks record_checks(settings_, lists_);
    const LineChecks& checks = record_checks.Line();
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
    const RecordChecks record_checks(settings_, lists_);
    const LineChecks& checks = record_checks.Line();
    PreviewTally tally(settings_.max_age, lists_.Keep() != nullptr);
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
  CheckLists lists_;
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
