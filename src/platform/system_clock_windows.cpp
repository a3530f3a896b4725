// The computer's clock, in local time: the time zone is the one Windows is
// set to (the C library's localtime knows only the TZ variable).
#include <windows.h>

#include "platform/system_clock.h"

namespace talsift {

LocalTime SystemClock::Now() const {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  LocalTime t;
  t.year = now.wYear;
  t.month = now.wMonth;
  t.day = now.wDay;
  t.hour = now.wHour;
  t.minute = now.wMinute;
  t.second = now.wSecond;
  return t;
}

}  // namespace talsift
