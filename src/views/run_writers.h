// The run's view of the record pass: OPER.NEW, OPER.LST, the report and the
// live counters.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "pipeline/record_pass.h"
#include "rules/check_chain.h"
#include "rules/key_set.h"
#include "rules/report_sink.h"
#include "rules/verdict.h"
#include "support/line_reader.h"

namespace talsift {

// The two live counters, given after every chunk of records; how often they
// are drawn is the view's choice.
class ProgressView {
 public:
  virtual void ShowLabels() = 0;
  virtual void ShowProcessed(std::uint64_t count) = 0;
  virtual void ShowSaved(std::uint64_t count) = 0;
  // Final values drawn, then both rows cleared.
  virtual void Finish(std::uint64_t processed, std::uint64_t saved) = 0;

 protected:
  ~ProgressView() = default;
};

// The run's records by the reason the pass gives them, the duplicate
// test's included (indexed by Reason, kKept for the saved ones), and of the
// kept ones those that the keep list alone keeps: as the preview's tally
// counts them.
struct RunReasons {
  std::array<std::uint64_t, kReasonCount> records{};
  std::uint64_t kept_by_list = 0;
};

// The run's view of the pass: each record's report entries, and the
// accepted ones to OPER.NEW and OPER.LST (with make_list on), the live
// counters after every chunk. The result is PassRecords'.
struct RunPassExtras {
  const std::atomic<bool>* stop = nullptr;  // PassRecords'
  // The counts by reason of the chunks written go here.
  RunReasons* reasons = nullptr;
  // A view given every record too (a listing of what the run changes),
  // with the line of the title line for it (PassOptions); accepted is then
  // a set with values.
  RecordView* beside = nullptr;
  std::optional<std::uint64_t> title_line = std::nullopt;
};
bool ProcessRecords(LineReader& in, RecordOutput& out, ReportSink& report, ProgressView& progress,
                    const LineChecks& checks, KeySet& accepted, RecordCounters& counters, unsigned threads = 1,
                    const RunPassExtras& extras = {});

}  // namespace talsift
