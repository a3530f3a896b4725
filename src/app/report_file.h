// The report file OPER.RPT: its header, and one entry per ReportWrite.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "rules/report_sink.h"
#include "rules/settings.h"
#include "support/clock.h"
#include "support/warning_sink.h"

namespace talsift {

inline constexpr char kReportFileName[] = "OPER.RPT";

// Writes nothing while report_mode is off. The first entry of a run opens
// OPER.RPT: appended to when it exists, otherwise created with the dated
// header, the entry and a line of one space. The file then stays open and
// the entries collect in a buffer, which goes out whole when it is full, at
// Flush and when the report is destroyed, so the file always ends with a
// whole entry. An existing OPER.RPT is appended to only when it is a
// regular file with no other link, and never through a symbolic link. When
// OPER.RPT cannot be created or written the run goes on; one warning goes to
// `warnings`.
class ReportFile final : public ReportSink {
 public:
  // warnings may be null: nothing is said.
  ReportFile(const RunSettings& settings, const Clock& clock, WarningSink* warnings);
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  void ReportWrite(std::string_view text) override;
  bool Wanted() const override { return settings_.report_mode && !failed_; }
  void ReportLines(std::string_view lines) override;

  // Writes the entries collected so far.
  void Flush();

  // Erases OPER.RPT, so that the next entry starts a new report: a file, or
  // a link (the link itself) or anything else but a directory. A file that
  // is not erased (one that cannot be opened for reading and writing) is
  // not appended to either: the report is then off after one warning.
  void Erase();

 private:
  // Opens or creates OPER.RPT; false after the warning.
  bool Open(bool& created);
  void Warn(const char* text);
  void Append(std::string_view bytes, std::string_view line_end);

  // At least 64 KiB, so that a large report takes few writes.
  static constexpr std::size_t kBufferSize = 1 << 18;

  const RunSettings& settings_;
  const Clock& clock_;
  WarningSink* warnings_;
  int fd_ = -1;
  bool anew_ = false;  // erased: the next entry must create the file
  bool failed_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace talsift
