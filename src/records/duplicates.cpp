// The duplicate test: a key set of the accepted callsign keys.
#include "records/duplicates.h"

namespace talsift {

Reason CheckDuplicate(std::string_view key, AcceptedCallList& list) {
  return list.Insert(key) ? Reason::kKept : Reason::kDuplicate;
}

}  // namespace talsift
