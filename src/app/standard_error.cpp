// The line on standard error.
#include "app/standard_error.h"

namespace talsift {

// Writes prefix, line and newline by length, flushes, and only then, when on screen, gives the
// console the byte count without the newline.
void StandardError::Say(std::string_view line) {
  static constexpr std::string_view kName = "talsift: ";
  std::fwrite(kName.data(), 1, kName.size(), stream_);
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fputc('\n', stream_);
  std::fflush(stream_);
  if (on_screen_) console_.LineWrittenPast(kName.size() + line.size());
}

}  // namespace talsift
