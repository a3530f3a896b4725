// OPER.RPT, kept open from its first entry to the end of the run.
#include "report_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "banner.h"
#include "files.h"

namespace talsift {

namespace {

void AppendLine(std::string& out, std::string_view line) {
  out.append(line);
  out.append("\r\n");
}

}  // namespace

ReportFile::ReportFile(const RunSettings& settings, const Clock& clock, std::FILE* warnings)
    : settings_(settings), clock_(clock), warnings_(warnings) {}

ReportFile::~ReportFile() {
  if (fd_ >= 0) CloseFile(fd_);
}

void ReportFile::Warn(const char* text) {
  failed_ = true;
  if (warnings_ != nullptr) std::fprintf(warnings_, "talsift: %s: %s\n", kReportFileName, text);
}

bool ReportFile::Open(bool& created) {
  std::string refused;
  fd_ = OpenForAppend(kReportFileName, created, refused);
  if (fd_ >= 0) return true;
  Warn(refused.empty() ? std::strerror(errno) : refused.c_str());
  return false;
}

void ReportFile::ReportWrite(std::string_view text) {
  if (!settings_.report_mode || failed_) return;
  text = text.substr(0, std::min(text.size(), kMaxTextLength));
  char buffer[2 * kMaxTextLength + 8];
  std::string entry;
  if (fd_ < 0) {
    bool created = false;
    if (!Open(created)) return;
    if (created) {
      std::string header = ProgramTitle() + " -processing: OPER.ASC -";
      header.append(DateString(clock_));
      header.append(" -");
      header.append(TimeString(clock_));
      header.append(settings_.LargeReport ? " [L]" : " [S]");
      AppendLine(entry, header);
      AppendLine(entry, text);
      AppendLine(entry, " ");
    }
  }
  std::string_view out;
  if (entry.empty()) {
    // The common case: one entry into a fixed buffer, no allocation.
    std::memcpy(buffer, text.data(), text.size());
    std::memcpy(buffer + text.size(), "\r\n", 2);
    out = std::string_view(buffer, text.size() + 2);
  } else {
    out = entry;
  }
  if (!WriteWhole(fd_, out)) Warn(std::strerror(errno));
}

void ReportFile::Erase() {
  if (fd_ >= 0) {
    CloseFile(fd_);
    fd_ = -1;
  }
  DeleteIfExists(kReportFileName);
}

}  // namespace talsift
