// The run's view of the record pass: OPER.NEW, OPER.LST, the report and the
// live counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "pipeline/record_pass.h"
#include "rules/check_chain.h"
#include "rules/key_set.h"
#include "rules/report_sink.h"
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

// The run's view of the pass: each record's report entries, and the
// accepted ones to OPER.NEW and OPER.LST (with make_list on), the live
// counters after every chunk. The result is PassRecords'. A view `beside`
// is given every record too (a listing of what the run changes), with the
// line of the title line for it (PassOptions), and accepted a set with
// values.
bool ProcessRecords(LineReader& in, RecordOutput& out, ReportSink& report, ProgressView& progress,
                    const LineChecks& checks, KeySet& accepted, RecordCounters& counters, unsigned threads = 1,
                    const std::atomic<bool>* stop = nullptr, RecordView* beside = nullptr,
                    std::optional<std::uint64_t> title_line = std::nullopt);

}  // namespace talsift
