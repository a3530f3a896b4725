// The record loop and the order of the check chain.
#include "record_loop.h"

#include <algorithm>

#include "name.h"
#include "qth.h"

namespace talsift {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsColumnTitle(std::string_view line) {
  const std::string_view head = line.substr(0, std::min(line.size(), kMaxTextLength));
  return UpperCase(WordView(head, 1)) == std::string_view("CALL");
}

// Writes what the reader holds of the line beyond `written`, with the pieces
// still to come, and the line end.
void WriteRestOfLine(LineReader& in, std::string_view line, std::size_t written, RecordOutput& out) {
  out.WriteNew(line.substr(written));
  std::string_view piece;
  while (in.NextPiece(piece)) out.WriteNew(piece);
  out.WriteNew(kLineEnd);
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
      WriteRestOfLine(in, line, 0, out);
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
    // The part of a long line beyond the 255 characters the checks saw goes
    // through as it is, piece by piece.
    out.WriteNew(line);
    WriteRestOfLine(in, raw, head, out);
    progress.ShowSaved(++counters.SavedCount);
  }
  progress.Finish(counters.ProcessedCount, counters.SavedCount);
}

}  // namespace talsift
