// The duplicate test: a key set of the accepted callsign keys.
#include "duplicates.h"

namespace talsift {

void CheckDuplicate(bool& FirstAccepted, bool& RecordAccepted, std::string_view key, AcceptedCallList& list) {
  if (FirstAccepted) {
    // The first record to get here is accepted without a comparison.
    list.Insert(key);
    FirstAccepted = false;
    return;
  }
  if (!list.Insert(key)) RecordAccepted = false;
}

}  // namespace talsift
