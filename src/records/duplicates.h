// The duplicate test: only the first accepted record of a callsign key stays.
#pragma once

#include <string_view>

#include "records/key_set.h"
#include "records/verdict.h"

namespace talsift {

using AcceptedCallList = KeySet;

// kDuplicate when the key was accepted before; otherwise remembers it and
// gives kKept (the first key of a run is always kept).
Reason CheckDuplicate(std::string_view key, AcceptedCallList& list);

}  // namespace talsift
