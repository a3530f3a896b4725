// The record loop and the order of the check chain.
#include "record_loop.h"

#include <algorithm>

#include "name.h"
#include "qth.h"

namespace talsift {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBadDatePrefix = "Datum_Greg ! ";
// The key of a line that ends before the date columns: dropped, not reported.
constexpr std::string_view kNoDateKey = "0000";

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

Verdict JudgeLine(std::string_view head, const LineChecks& checks) {
  Verdict v;
  v.line.Assign(head);
  // An empty line has no date: the age filter would drop it without an entry.
  if (v.line.empty()) {
    v.reason = Reason::kEmptyLine;
    return v;
  }
  v.reason = checks.age.ConnectAgeOk(v.line);
  if (v.reason != Reason::kKept) return v;
  v.reason = JudgeColumns(v.line, v.key, checks);
  return v;
}

Reason JudgeColumns(Text& line, Text& key, const LineChecks& checks) {
  Reason reason = CheckName(line, checks.settings);
  if (reason != Reason::kKept) return reason;
  reason = CheckQTH(line, checks.settings);
  if (reason != Reason::kKept) return reason;
  return CheckCallsign(line, key, checks.settings, checks.lockout);
}

void ReportVerdict(const Verdict& verdict, const LineChecks& checks, ReportSink& report) {
  if (!report.Wanted()) return;
  switch (verdict.reason) {
    case Reason::kKept:
    case Reason::kEmptyLine:
    case Reason::kShortName:
      return;
    case Reason::kUnreadableDate: {
      // The refused key, then as much of the line as fits in 77
      // characters; a line that ends before the date gets no such entry.
      const Text key = checks.age.DateKey(verdict.line);
      if (key != kNoDateKey) {
        Text entry(kBadDatePrefix);
        entry.Append(key);
        entry.Append(Part(verdict.line, 1, static_cast<int>(kMaxEntryLength - entry.size())));
        report.ReportWrite(entry);
      }
      ReportRejection(report, kAgePrefix, verdict.line);
      return;
    }
    case Reason::kTooOld:
      ReportRejection(report, kAgePrefix, verdict.line);
      return;
    case Reason::kName:
      ReportRejection(report, kNamePrefix, verdict.line);
      return;
    case Reason::kQth:
      ReportRejection(report, kQthPrefix, verdict.line);
      return;
    case Reason::kCallsign:
      ReportRejection(report, kCallPrefix, verdict.line);
      return;
    case Reason::kLocked:
      if (checks.settings.LargeReport) ReportRejection(report, kLockPrefix, verdict.line);
      return;
    case Reason::kDuplicate:
      ReportRejection(report, kDoubleCallPrefix, verdict.line);
      return;
  }
}

Verdict CheckRecord(std::string_view head, const LineChecks& checks, AcceptedCallList& accepted) {
  Verdict v = JudgeLine(head, checks);
  if (v.reason == Reason::kKept) v.reason = CheckDuplicate(v.key, accepted);
  return v;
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

void ProcessRecords(LineReader& in, RecordOutput& out, ReportSink& report, ProgressView& progress,
                    const LineChecks& checks, AcceptedCallList& accepted, RecordCounters& counters) {
  progress.ShowLabels();
  std::string_view raw;
  while (in.Next(raw)) {
    const std::size_t head = std::min(raw.size(), kMaxTextLength);
    progress.ShowProcessed(++counters.ProcessedCount);
    const Verdict v = CheckRecord(raw.substr(0, head), checks, accepted);
    if (v.reason != Reason::kKept) {
      ReportVerdict(v, checks, report);
      continue;
    }
    if (checks.settings.make_liste) out.WriteList(WordView(v.line, 1));
    // The part of a long line beyond the 255 characters the checks saw goes
    // through as it is, piece by piece.
    out.WriteNew(v.line);
    WriteRestOfLine(in, raw, head, out);
    progress.ShowSaved(++counters.SavedCount);
  }
  progress.Finish(counters.ProcessedCount, counters.SavedCount);
}

}  // namespace talsift
