// The records with their reasons and what decided them.
#include "views/why.h"

#include "rules/age.h"
#include "rules/callsign_rules.h"
#include "rules/name.h"
#include "rules/qth.h"

namespace talsift {

namespace {

// A junk column's details from its reference.
WhyRecord Junk(WhyRecord r, const Explanation& e, std::string_view column) {
  // The record comes in by value with its station and key already set, so the junk details are
  // added to those and the caller returns the whole.
  r.reason = e.reason;
  r.rule = e.rule;
  r.match = e.match;
  r.column = TrimSpaces(column);
  return r;
}

}  // namespace

std::string_view StationOf(std::string_view line) { return TrimView(Substring(line, 1, kCallsignColumns)); }

WhyRecord ExplainLine(std::string_view head, const LineChecks& checks, const KeyLines& lockout_lines) {
  WhyRecord r;
  // Checks run on this copy, which the name check may replace; head stays untouched, so a junk
  // column is reported as read.
  Text line(head);
  r.call = Text(StationOf(head));
  r.key = FormCallsignKey(line);
  if (line.empty()) {
    r.reason = Reason::kEmptyLine;
    return r;
  }
  r.reason = checks.age.JudgeConnectAge(line);
  if (r.reason != Reason::kKept) {
    r.date = Text(Substring(line, kDateColumn, kDateWidth));
    if (r.reason == Reason::kTooOld) r.age_days = checks.age.ConnectAge(line);
    return r;
  }
  if (checks.settings.name_check) {
    Explanation e = ExplainName(line);
    if (e.reason != Reason::kKept) return Junk(r, e, Substring(head, kNameColumn, kNameWidth));
    // The QTH and callsign checks judge the line as the name check left it, so this has to come
    // before them.
    line = e.line;
  }
  if (checks.settings.qth_check) {
    const Explanation e = ExplainQTH(line);
    if (e.reason != Reason::kKept) return Junk(r, e, Substring(head, kQthColumn, static_cast<int>(kQthWidth)));
  }
  const CallsignExplanation callsign = ExplainCallsign(line);
  if (callsign.rule != CallsignRule::kNone) {
    r.reason = Reason::kCallsign;
    r.callsign_rule = callsign.rule;
    return r;
  }
  // The lockout test uses the key found by the callsign check, so it can only follow a callsign
  // that passed. A key absent from lockout_lines still gives kLocked, with lockout_line left at 0.
  if (checks.settings.exclude_mode && checks.lockout.Contains(callsign.key)) {
    r.reason = Reason::kLocked;
    const auto at = lockout_lines.find(PackKey(callsign.key));
    if (at != lockout_lines.end()) r.lockout_line = at->second;
  }
  return r;
}

}  // namespace talsift
