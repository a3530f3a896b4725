// What the check chain makes of a record: kept, or the reason it is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "support/text.h"

namespace talsift {

// In the order of the chain; each has the report entry that ReportVerdict
// (check_chain.h) writes for it.
enum class Reason : std::uint8_t {
  kKept,
  kEmptyLine,       // passed over without an entry
  kTooOld,          // the last connect lies more than Max_Age days away
  kUnreadableDate,  // no real date in columns 116-126
  kShortName,       // a Name field of fewer than two characters, dropped without an entry
  kName,            // the Name column is junk
  kQth,             // the QTH column is junk
  kCallsign,        // not a plausible callsign
  kLocked,          // the callsign stands in the lockout list
  kDuplicate,       // the callsign key was accepted earlier in the run
};

// The reasons, kKept among them: the size of a count for each.
inline constexpr std::size_t kReasonCount = static_cast<std::size_t>(Reason::kDuplicate) + 1;

// The verdict on one record line: kept, or the reason it is dropped, with the
// line as the name and QTH checks left it (the line the report entry, OPER.NEW
// and OPER.LST show) and the CallsignKey, formed when the callsign check ran.
// A record that the keep list alone keeps has the reason kKept and in
// would_go the reason the chain would have dropped it for (its age, its
// name, its QTH, or as a duplicate); every other record has kKept there.
// The age of the record's last connect in days is there once the age test
// has read it, none for a date it cannot read.
struct Verdict {
  Reason reason = Reason::kKept;
  Reason would_go = Reason::kKept;
  Text line;
  Text key;
  std::optional<std::int32_t> age;
};

}  // namespace talsift
