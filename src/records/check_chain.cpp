// The check chain in its order, and the report entry of each reason.
#include "records/check_chain.h"

#include "records/name.h"
#include "records/qth.h"

namespace talsift {

namespace {

constexpr std::string_view kBadDatePrefix = "Datum_Greg ! ";
// The key of a line that ends before the date columns: dropped, not reported.
constexpr std::string_view kNoDateKey = "0000";

}  // namespace

Verdict JudgeLine(std::string_view head, const LineChecks& checks, DateMemo* memo) {
  Verdict v;
  v.line.Assign(head);
  // An empty line has no date: the age filter would drop it without an entry.
  if (v.line.empty()) {
    v.reason = Reason::kEmptyLine;
    return v;
  }
  v.reason = memo != nullptr ? checks.age.JudgeConnectAge(v.line, *memo) : checks.age.JudgeConnectAge(v.line);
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

void ReportVerdict(Reason reason, std::string_view line, const LineChecks& checks, ReportSink& report) {
  if (!report.Wanted()) return;
  switch (reason) {
    case Reason::kKept:
    case Reason::kEmptyLine:
    case Reason::kShortName:
      return;
    case Reason::kUnreadableDate: {
      // The refused key, then as much of the line as fits in 77
      // characters; a line that ends before the date gets no such entry.
      const Text key = checks.age.DateKey(line);
      if (key != kNoDateKey) {
        Text entry(kBadDatePrefix);
        entry.Append(key);
        entry.Append(Substring(line, 1, static_cast<int>(kMaxEntryLength - entry.size())));
        report.ReportWrite(entry);
      }
      ReportRejection(report, kAgePrefix, line);
      return;
    }
    case Reason::kTooOld:
      ReportRejection(report, kAgePrefix, line);
      return;
    case Reason::kName:
      ReportRejection(report, kNamePrefix, line);
      return;
    case Reason::kQth:
      ReportRejection(report, kQthPrefix, line);
      return;
    case Reason::kCallsign:
      ReportRejection(report, kCallPrefix, line);
      return;
    case Reason::kLocked:
      if (checks.settings.large_report) ReportRejection(report, kLockPrefix, line);
      return;
    case Reason::kDuplicate:
      ReportRejection(report, kDoubleCallPrefix, line);
      return;
  }
}

}  // namespace talsift
