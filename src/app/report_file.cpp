// OPER.RPT, kept open from its first entry to the end of the run, and the
// buffer its entries collect in.
#include "app/report_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "app/banner.h"
#include "platform/files.h"

namespace talsift {

namespace {

// An old report that Erase left standing: read-only, write-only,
// append-only or immutable, or put back by someone else since. A new report is never
// appended to an old one.
constexpr char kNotReplaced[] = "the old report cannot be replaced; no report is written";

void AppendLine(std::string& out, std::string_view line) {
  out.append(line);
  out.append("\r\n");
}

}  // namespace

ReportFile::ReportFile(const RunSettings& settings, const Clock& clock, WarningSink* warnings)
    : settings_(settings), clock_(clock), warnings_(warnings), buffer_(new char[kBufferSize]) {}

// However the run ends short of a kill, the entries stand in the file.
ReportFile::~ReportFile() {
  Flush();
  if (fd_ >= 0) CloseFile(fd_);
}

void ReportFile::Flush() {
  if (used_ > 0 && fd_ >= 0 && !failed_ && !WriteWhole(fd_, std::string_view(buffer_.get(), used_))) {
    Warn(std::strerror(errno));
  }
  used_ = 0;
}

// Whole entries only: one that does not fit waits for the next buffer.
void ReportFile::Append(std::string_view bytes, std::string_view line_end) {
  if (used_ + bytes.size() + line_end.size() > kBufferSize) Flush();
  if (failed_) return;
  for (std::string_view part : {bytes, line_end}) {
    if (part.empty()) continue;
    std::memcpy(buffer_.get() + used_, part.data(), part.size());
    used_ += part.size();
  }
}

void ReportFile::Warn(const char* text) {
  failed_ = true;
  if (warnings_ == nullptr) return;
  std::string line(kReportFileName);
  line.append(": ").append(text);
  warnings_->Warn(line);
}

bool ReportFile::Open(bool& created) {
  if (anew_) {
    fd_ = CreateForAppend(kReportFileName);
    created = fd_ >= 0;
    if (fd_ < 0) Warn(errno == EEXIST ? kNotReplaced : std::strerror(errno));
    return created;
  }
  std::string refused;
  fd_ = OpenForAppend(kReportFileName, created, refused);
  if (fd_ >= 0) return true;
  Warn(refused.empty() ? std::strerror(errno) : refused.c_str());
  return false;
}

void ReportFile::ReportWrite(std::string_view text) {
  if (!settings_.report_mode || failed_) return;
  text = text.substr(0, std::min(text.size(), kMaxTextLength));
  std::string entry;
  if (fd_ < 0) {
    bool created = false;
    if (!Open(created)) return;
    if (created) {
      std::string header = ProgramTitle() + " -processing: OPER.ASC -";
      header.append(DateString(clock_));
      header.append(" -");
      header.append(TimeString(clock_));
      header.append(settings_.large_report ? " [L]" : " [S]");
      AppendLine(entry, header);
      AppendLine(entry, text);
      AppendLine(entry, " ");
    }
  }
  if (!entry.empty()) {
    Append(entry, {});
    return;
  }
  // The common case: one entry into the buffer, no allocation.
  Append(text, "\r\n");
}

// The record loop's entries, collected by its workers: one block for the
// buffer once the report has begun.
void ReportFile::ReportLines(std::string_view lines) {
  if (!settings_.report_mode || failed_ || lines.empty()) return;
  if (fd_ < 0) {
    ReportSink::ReportLines(lines);
    return;
  }
  if (lines.size() < kBufferSize / 4) {
    Append(lines, {});
    return;
  }
  // A large block goes out as it is, behind what the buffer holds.
  Flush();
  if (!failed_ && !WriteWhole(fd_, lines)) Warn(std::strerror(errno));
}

void ReportFile::Erase() {
  Flush();
  if (fd_ >= 0) {
    CloseFile(fd_);
    fd_ = -1;
  }
  DeleteIfExists(kReportFileName);
  anew_ = true;
}

}  // namespace talsift
