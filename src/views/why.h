// Why a record goes: the records of an export one by one, each with the
// reason the record loop gives it and what decided that reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "rules/callsign.h"
#include "rules/callsign_lists.h"
#include "rules/check_chain.h"
#include "rules/explanation.h"
#include "rules/verdict.h"
#include "support/text.h"

namespace talsift {

// The station of a record line, its callsign as written: columns 1-12
// without the spaces at their ends, a view into line. DL1ABC and DL1ABC-7
// are two stations of one CallsignKey.
std::string_view StationOf(std::string_view line);

// One record and what decided its fate. Of the details, those of the reason
// (or, for a record kept by KEEP.LST, of would_go) are filled in; the rest
// stay empty.
struct WhyRecord {
  std::uint64_t line_number = 0;  // in the export, its first line 1
  Reason reason = Reason::kKept;
  Reason would_go = Reason::kKept;
  Text call;  // the station, StationOf the line
  Text key;   // the CallsignKey of columns 1-12, whatever the reason
  // Too old, unreadable date: columns 116-126 as read, and the age, which
  // an unreadable date has not.
  Text date;
  std::optional<std::int32_t> age_days;
  // Short name, junk name, junk QTH: the rule, the text that matched, and
  // the column as read, without the spaces at its ends.
  JunkRule rule = JunkRule::kNone;
  Text match;
  Text column;
  // Implausible callsign.
  CallsignRule callsign_rule = CallsignRule::kNone;
  // Locked out: the line of LOCKOUT.LST that gives the key.
  std::uint64_t lockout_line = 0;
  // Duplicate: the line of the record of the key that is kept.
  std::uint64_t kept_line = 0;
};

// The chain of checks on one line, taken by the plain references of the
// name, QTH and callsign checks, with what each found: the reason the first
// of them that drops the line gives (kKept when none does) and its details.
// The verdict of JudgeLine for the same line, by another road; the
// duplicate test is not made. head is the line's first 255 characters;
// lockout_lines gives the line of LOCKOUT.LST of a locked-out key.
WhyRecord ExplainLine(std::string_view head, const LineChecks& checks, const KeyLines& lockout_lines);

}  // namespace talsift
