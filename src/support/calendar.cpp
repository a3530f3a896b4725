// Calendar arithmetic (to be implemented).
#include "calendar.h"

namespace talsift {
bool IsLeapYear(std::int16_t) { return false; }
std::int32_t DaysBetween(std::string_view, std::string_view) { return 0; }
bool IsValidDateKey(std::string_view) { return true; }
}  // namespace talsift
