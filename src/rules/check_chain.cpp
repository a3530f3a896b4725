// The check chain in its order, and the report entry of each reason.
#include "rules/check_chain.h"

#include <initializer_list>
#include <utility>

#include "rules/name.h"
#include "rules/qth.h"

namespace talsift {

namespace {

constexpr std::string_view kBadDatePrefix = "Datum_Greg ! ";
// The key of a line that ends before the date columns: dropped, not reported.
constexpr std::string_view kNoDateKey = "0000";

// The prefix of the RejectionLine of each reason that has one; the others (a
// kept record, an empty line, a short name) leave no entry.
constexpr std::pair<Reason, std::string_view> kRejectionPrefixes[] = {
    {Reason::kTooOld, kAgePrefix},          {Reason::kUnreadableDate, kAgePrefix},
    {Reason::kName, kNamePrefix},           {Reason::kQth, kQthPrefix},
    {Reason::kCallsign, kCallPrefix},       {Reason::kLocked, kLockPrefix},
    {Reason::kDuplicate, kDoubleCallPrefix}};

std::string_view RejectionPrefixOf(Reason reason) {
  for (const auto& [r, prefix] : kRejectionPrefixes) {
    if (r == reason) return prefix;
  }
  return {};
}

// The verdict on a non-empty line of a station on the keep list: the age,
// Name and QTH checks cannot drop it, and none of them changes the line when
// it would.
void JudgeKept(Verdict& v, const LineChecks& checks) {
  Reason would_go = checks.age.JudgeConnectAge(v.line, v.age);
  for (Reason (*check)(Text&, const RunSettings&) : {&CheckName, &CheckQTH}) {
    const Text as_read = v.line;
    const Reason reason = check(v.line, checks.settings);
    if (reason == Reason::kKept) continue;
    v.line = as_read;
    if (would_go == Reason::kKept) would_go = reason;
  }
  v.reason = CheckCallsign(v.line, v.key, checks.settings, checks.lockout);
  if (v.reason == Reason::kKept) v.would_go = would_go;
}

}  // namespace

bool OnKeepList(std::string_view line, const LineChecks& checks) {
  return checks.keep != nullptr && checks.keep->Contains(FormCallsignKey(line));
}

Verdict JudgeLine(std::string_view head, const LineChecks& checks) {
  Verdict v;
  v.line.Assign(head);
  // An empty line has no date: the age filter would drop it without an entry.
  if (v.line.empty()) {
    v.reason = Reason::kEmptyLine;
    return v;
  }
  // The key needs columns 1-12 only, which no check rewrites.
  if (OnKeepList(v.line, checks)) {
    JudgeKept(v, checks);
    return v;
  }
  v.reason = checks.age.JudgeConnectAge(v.line, v.age);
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
  if (reason == Reason::kUnreadableDate) {
    // The refused key, then as much of the line as fits in 77 characters;
    // a line that ends before the date gets no such entry.
    const Text key = checks.age.DateKey(line);
    if (key != kNoDateKey) {
      Text entry(kBadDatePrefix);
      entry.Append(key);
      entry.Append(Substring(line, 1, static_cast<int>(kMaxEntryLength - entry.size())));
      report.ReportWrite(entry);
    }
  }
  if (reason == Reason::kLocked && !checks.settings.large_report) return;
  const std::string_view prefix = RejectionPrefixOf(reason);
  if (!prefix.empty()) ReportRejection(report, prefix, line);
}

}  // namespace talsift
