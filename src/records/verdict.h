// What the check chain makes of a record: kept, or the reason it is dropped.
#pragma once

#include <cstdint>

namespace talsift {

// In the order of the chain; the record loop writes the report entry that
// belongs to each (see ReportVerdict in record_loop.h).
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

}  // namespace talsift
