// The duplicate test: only the first accepted record of a callsign key stays.
#pragma once

#include <string_view>

#include "key_set.h"

namespace talsift {

using AcceptedCallList = KeySet;

// RecordAccepted is true on entry. Clears it when the key was accepted before;
// otherwise remembers the key. FirstAccepted goes false with the first key.
void CheckDuplicate(bool& FirstAccepted, bool& RecordAccepted, std::string_view key, AcceptedCallList& list);

}  // namespace talsift
