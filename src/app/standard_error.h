// Standard error, where every warning and failure of a run goes.
#pragma once

#include <cstdio>
#include <string_view>

#include "platform/console.h"
#include "support/warning_sink.h"

namespace talsift {

// Writes one line at a time, after the program's name. When standard error
// is the terminal the screen console writes on, the line has moved the
// cursor down behind the console's back: the console is told, so that the
// prompt and the counters stay on their rows. Standard error on another
// terminal moves nothing on this one.
class StandardError final : public WarningSink {
 public:
  StandardError(Console& console, std::FILE* stream)
      : console_(console), stream_(stream), on_screen_(console.HasScreen() && console.ShowsOnScreen(stream)) {}

  // The line whole, whatever bytes it holds (a word from the command line
  // may hold any), flushed at once.
  void Say(std::string_view line);
  void Warn(std::string_view text) override { Say(text); }
  // A line that the screen console has written already: said only when
  // standard error is not that same screen, so that it stands there once.
  void SayUnlessOnScreen(std::string_view line) {
    if (!on_screen_) Say(line);
  }
  // Standard error is the terminal the screen console writes on.
  bool OnScreen() const { return on_screen_; }

 private:
  Console& console_;
  std::FILE* stream_;
  bool on_screen_;
};

}  // namespace talsift
