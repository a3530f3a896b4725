// The live counters, and the pace they are drawn at.
#include "app/progress_display.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace talsift {

namespace {

// Keeps the latest two record counts and puts them on the console at a limited pace. Where the
// cursor can move, ShowLabels must come first, since it notes the rows that Draw goes back to.
// Updates pass through MaybeDraw, while Finish shows the last counts without waiting for the
// interval.
constexpr std::string_view kReadingLabel = "                     Reading : ";
constexpr std::string_view kWritingLabel = "                     Writing : ";
constexpr std::int64_t kRedrawMilliseconds = 40;

std::int64_t MonotonicMilliseconds() {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
}

// Right-aligned in 5 characters while it fits; wider beyond 99999.
struct CounterField {
  explicit CounterField(std::uint64_t value) {
    std::snprintf(text, sizeof text, "%5llu", static_cast<unsigned long long>(value));
  }
  // Holds the 20 digits of the largest 64-bit count and the terminating zero.
  char text[24];
};

}  // namespace

void ProgressDisplay::ShowLabels() {
  if (plain_) return;
  reading_row_ = console_.CursorRow();
  console_.Write(kReadingLabel);
  console_.NewLine();
  writing_row_ = console_.CursorRow();
  console_.Write(kWritingLabel);
}

void ProgressDisplay::ShowProcessed(std::uint64_t count) {
  processed_ = count;
  MaybeDraw();
}

void ProgressDisplay::ShowSaved(std::uint64_t count) {
  saved_ = count;
  MaybeDraw();
}

void ProgressDisplay::Finish(std::uint64_t processed, std::uint64_t saved) {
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

void ProgressDisplay::MaybeDraw() {
  const std::int64_t now = MonotonicMilliseconds();
  // After a draw at 1000 ms, a call at 1039 is skipped and one at 1040 draws; the skipped count
  // stays stored for the next draw. The flag lets the first call through whatever the clock reads.
  if (drawn_once_ && now - last_draw_ < kRedrawMilliseconds) return;
  last_draw_ = now;
  drawn_once_ = true;
  report_.Flush();
  if (!plain_) Draw();
}

void ProgressDisplay::Draw() {
  DrawCounter(reading_row_, processed_);
  DrawCounter(writing_row_, saved_);
}

void ProgressDisplay::DrawCounter(int row, std::uint64_t value) {
  // A count of zero leaves its row as it is.
  if (value == 0) return;
  console_.MoveCursorTo(31, row);
  console_.Write(CounterField(value).text);
}

void ProgressDisplay::WriteFinalRow(std::string_view label, std::uint64_t value) {
  // Cut to 30 characters, so 42 fills columns 31 to 35 as three spaces and two digits.
  std::string row(label.substr(0, 30));
  row += CounterField(value).text;
  console_.Write(row);
  console_.NewLine();
}

}  // namespace talsift
