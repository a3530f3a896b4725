// Opening the lists of callsigns, and loading LOCKOUT.LST and KEEP.LST.
#include "app/callsign_list_file.h"

#include <cerrno>
#include <optional>
#include <string>

namespace talsift {

namespace {

// Opens a list of callsigns by name and hands its lines to the loader for that list. Each load
// function first decides whether its list is wanted, then warns when no reader came of it, and
// still calls the loader, with a null reader.
constexpr std::size_t kListReadSize = 1 << 16;

}  // namespace

CallsignListFile::CallsignListFile(const char* name, StandardError& errors) {
  InputProblem problem;
  file_ = InputFile::Open(name, problem);
  if (!file_) {
    // An absent file stays silent here, since the load functions word that case themselves.
    if (problem.error != ENOENT) errors.Say(std::string(name) + ": " + problem.cause);
    return;
  }
  // The reader works on *file_, so the file has to outlive it.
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

const KeepList* LoadKeepFile(bool keep_asked, const RunSettings& settings, const LockoutTable& lockout, KeepList& keep,
                             StandardError& errors) {
  if (!keep_asked) return nullptr;
  const CallsignListFile file("KEEP.LST", errors);
  if (file.Reader() == nullptr) errors.Warn("--keep: KEEP.LST not found; no station is kept");
  LoadKeepList(file.Reader(), settings, lockout, keep, errors);
  // A missing list still gives a non-null pointer, which tells "keeps nobody" from "not asked".
  return &keep;
}

}  // namespace talsift
