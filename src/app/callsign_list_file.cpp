// Opening the lists of callsigns, and loading LOCKOUT.LST.
#include "app/callsign_list_file.h"

#include <cerrno>
#include <optional>
#include <string>

namespace talsift {

namespace {

constexpr std::size_t kListReadSize = 1 << 16;

}  // namespace

CallsignListFile::CallsignListFile(const char* name, StandardError& errors) {
  InputProblem problem;
  file_ = InputFile::Open(name, problem);
  if (!file_) {
    if (problem.error != ENOENT) errors.Say(std::string(name) + ": " + problem.cause);
    return;
  }
  reader_ = std::make_unique<LineReader>(*file_, kListReadSize);
}

void LoadLockoutFile(RunSettings& settings, LockoutTable& table, ReportSink& report, StandardError& errors,
                     KeyLines* lines) {
  std::optional<CallsignListFile> file;
  if (settings.exclude_mode) file.emplace("LOCKOUT.LST", errors);
  LineReader* const reader = file ? file->Reader() : nullptr;
  if (settings.exclude_mode && reader == nullptr) errors.Warn("/E: LOCKOUT.LST not found; no station is locked out");
  LoadLockoutList(reader, settings, table, report, errors, lines);
}

}  // namespace talsift
