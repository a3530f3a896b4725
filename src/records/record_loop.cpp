// The record loop and the order of the check chain.
#include "record_loop.h"

#include <algorithm>

#include "name.h"
#include "qth.h"

namespace talsift {

namespace {

bool IsColumnTitle(std::string_view line) {
  const std::string_view head = line.substr(0, std::min(line.size(), kMaxTextLength));
  return UpperCase(WordView(head, 1)) == std::string_view("CALL");
}

}  // namespace

bool CheckRecord(Text& line, CheckChain& chain) {
  // An empty line has no date: the age filter would drop it without an entry.
  if (line.empty()) return false;
  if (!chain.age.ConnectAgeOk(line)) {
    ReportRejection(chain.report, kAgePrefix, line);
    return false;
  }
  bool accepted = true;
  Text key;
  CheckName(line, accepted, chain.settings, chain.report);
  CheckQTH(line, accepted, chain.settings, chain.report);
  CheckCallsign(line, accepted, key, chain.settings, chain.lockout, chain.report);
  if (!accepted) return false;
  CheckDuplicate(chain.FirstAccepted, accepted, key, chain.accepted);
  if (!accepted) {
    ReportRejection(chain.report, kDoubleCallPrefix, line);
    return false;
  }
  return true;
}

bool CopyColumnTitleLine(LineReader& in, RecordOutput& out) {
  std::string_view line;
  while (in.Next(line)) {
    if (IsColumnTitle(line)) {
      const std::size_t head = std::min(line.size(), kMaxTextLength);
      out.WriteNew(line.substr(0, head), line.substr(head));
      return true;
    }
  }
  return false;
}

void ProcessRecords(LineReader& in, RecordOutput& out, ProgressView& progress, CheckChain& chain,
                    RecordCounters& counters) {
  progress.ShowLabels();
  std::string_view raw;
  Text line;
  while (in.Next(raw)) {
    const std::size_t head = std::min(raw.size(), kMaxTextLength);
    line.Assign(raw.substr(0, head));
    progress.ShowProcessed(++counters.ProcessedCount);
    if (!CheckRecord(line, chain)) continue;
    if (chain.settings.make_liste) out.WriteList(WordView(line, 1));
    out.WriteNew(line, raw.substr(head));
    progress.ShowSaved(++counters.SavedCount);
  }
  progress.Finish(counters.ProcessedCount, counters.SavedCount);
}

}  // namespace talsift
