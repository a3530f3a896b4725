// A warning sink that keeps every line, for tests of what is said.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/warning_sink.h"

namespace talsift {

class RecordingWarnings final : public WarningSink {
 public:
  void Warn(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

}  // namespace talsift
