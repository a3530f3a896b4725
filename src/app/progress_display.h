// The two live counters of the record loop on the screen console.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/report_file.h"
#include "pipeline/record_pass.h"
#include "platform/console.h"
#include "views/run_writers.h"

namespace talsift {

// The counters at column 31 of the reading and writing rows, drawn at most
// about 25 times a second: a terminal shows no more, and a redraw per record
// would cost more than the checks. A terminal that cannot move the cursor
// gets both rows once, with the final counts, at the end. At the same pace,
// drawn or not, the report is written out, so that it never lags far behind
// the records.
class ProgressDisplay final : public ProgressView {
 public:
  ProgressDisplay(Console& console, ReportFile& report)
      : console_(console), report_(report), plain_(!console.CanMoveCursor()) {}

  void ShowLabels() override;
  void ShowProcessed(std::uint64_t count) override;
  void ShowSaved(std::uint64_t count) override;
  void Finish(std::uint64_t processed, std::uint64_t saved) override;

 private:
  // Called once for each chunk of records, which is rare enough to read the
  // clock every time.
  void MaybeDraw();
  void Draw();
  void DrawCounter(int row, std::uint64_t value);
  // The label with the count at column 31, over the label's last space.
  void WriteFinalRow(std::string_view label, std::uint64_t value);

  Console& console_;
  ReportFile& report_;
  const bool plain_;
  int reading_row_ = 1, writing_row_ = 2;
  std::uint64_t processed_ = 0, saved_ = 0;
  std::int64_t last_draw_ = 0;
  bool drawn_once_ = false;
};

}  // namespace talsift
