// The duplicate test (to be implemented).
#include "duplicates.h"

namespace talsift {
void CheckDuplicate(bool& FirstAccepted, bool&, std::string_view, AcceptedCallList&) { FirstAccepted = false; }
}  // namespace talsift
