// Clock texts for the report header and the time-slice option, read through a
// clock seam so that tests can set the time.
#pragma once

#include "support/text.h"

namespace talsift {

struct LocalTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

// Source of the current local date and time; the real one lives with the
// platform code, tests use FixedClock.
class Clock {
 public:
  virtual LocalTime Now() const = 0;

 protected:
  ~Clock() = default;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(LocalTime t) : now_(t) {}
  LocalTime Now() const override { return now_; }
  void Set(LocalTime t) { now_ = t; }

 private:
  LocalTime now_;
};

// mm/dd/yy, every field two digits.
Text DateString(const LocalTime& t);
// hh:mm:ss on the 24-hour clock.
Text TimeString(const LocalTime& t);
// Each reads the clock anew.
inline Text DateString(const Clock& c) { return DateString(c.Now()); }
inline Text TimeString(const Clock& c) { return TimeString(c.Now()); }

}  // namespace talsift
