// The report file OPER.RPT: its header, and one entry per ReportWrite.
#pragma once

#include <cstdio>
#include <string_view>

#include "clock.h"
#include "report_sink.h"
#include "settings.h"

namespace talsift {

inline constexpr char kReportFileName[] = "OPER.RPT";

// Writes nothing while report_mode is off. The first entry of a run opens
// OPER.RPT: appended to when it exists, otherwise created with the dated
// header, the entry and a line of one space. The file then stays open and
// every entry goes out in one write, so each entry is in the file when
// ReportWrite returns. When OPER.RPT cannot be created or written the run
// goes on; one warning goes to `warnings`.
class ReportFile final : public ReportSink {
 public:
  ReportFile(const RunSettings& settings, const Clock& clock, std::FILE* warnings = stderr);
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  void ReportWrite(std::string_view text) override;
  bool Wanted() const override { return settings_.report_mode && !failed_; }

  // Erases OPER.RPT, so that the next entry starts a new report.
  void Erase();

 private:
  bool Open();
  void Warn(int error);

  const RunSettings& settings_;
  const Clock& clock_;
  std::FILE* warnings_;
  int fd_ = -1;
  bool failed_ = false;
};

}  // namespace talsift
