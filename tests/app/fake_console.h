// A console that records what the run shows and answers the key reads from
// a script, for tests of the run-control steps.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace talsift {

class FakeConsole final : public Console {
 public:
  void WriteConsoleLine(std::string_view text) override {
    if (lines_to_standard_error) {
      error_lines.emplace_back(text);
    } else {
      lines.emplace_back(text);
    }
    events.push_back("line:" + std::string(text));
    row_ = row_ + 1;
    column_ = 1;
  }
  void WriteUtf8Line(std::string_view text) override {
    lines.emplace_back(text);
    events.push_back("utf8:" + std::string(text));
    row_ = row_ + 1;
    column_ = 1;
  }
  void LinesToStandardError() override { lines_to_standard_error = true; }
  void ClearScreen() override {
    events.push_back("clear");
    column_ = row_ = 1;
  }
  void MoveCursorTo(int column, int row) override {
    column_ = column;
    row_ = row;
    events.push_back("goto:" + std::to_string(column) + "," + std::to_string(row));
  }
  int CursorColumn() const override { return column_; }
  int CursorRow() const override { return row_; }
  void ClearToEndOfLine() override { events.push_back("eol"); }
  void Write(std::string_view text) override {
    events.push_back("write:" + std::string(text));
    column_ += static_cast<int>(text.size());
  }
  void NewLine() override {
    events.push_back("newline");
    ++row_;
    column_ = 1;
  }
  bool HasScreen() const override { return true; }
  int ScreenColumns() const override { return screen_columns; }
  int OutputColumns() const override { return output_columns; }
  bool CanMoveCursor() const override { return can_move; }
  std::optional<char> ReadKey() override {
    events.push_back("key");
    if (keys.empty()) return std::nullopt;
    const char k = keys.front();
    keys.pop_front();
    return k;
  }
  void DiscardTypedAhead() override { events.push_back("discard"); }
  CursorShape ReadCursorShape() override { return CursorShape{}; }
  void HideCursor() override { events.push_back("hide"); }
  void SetCursorShape(CursorShape) override { events.push_back("show"); }
  void Sound(int frequency, int milliseconds) override {
    events.push_back("sound:" + std::to_string(frequency) + "," + std::to_string(milliseconds));
  }

  bool can_move = true;    // false: a terminal such as TERM=dumb
  int screen_columns = 0;  // the screen console's width; 0: not known
  int output_columns = 0;  // standard output's terminal; 0: a file or a pipe
  std::deque<char> keys;
  std::vector<std::string> lines;        // standard output
  std::vector<std::string> error_lines;  // the lines moved to standard error
  bool lines_to_standard_error = false;
  std::vector<std::string> events;

 private:
  int column_ = 1, row_ = 1;
};

}  // namespace talsift
