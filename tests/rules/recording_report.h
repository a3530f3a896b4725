// A report sink that keeps every entry, for tests of the checks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rules/report_sink.h"

namespace talsift {

class RecordingReport final : public ReportSink {
 public:
  void ReportWrite(std::string_view text) override { entries.emplace_back(text); }
  std::vector<std::string> entries;
};

}  // namespace talsift
