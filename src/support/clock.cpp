// Clock texts: fixed 8-character fields with leading zeros.
#include "support/clock.h"

namespace talsift {

namespace {

// Writes each number as a tens and a ones digit with sep between the fields, so each must lie in 0
// to 99; DateString reduces the year, 1985 becoming 85.
Text ThreeFields(int a, int b, int c, char sep) {
  Text r;
  const int fields[] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    if (i != 0) r.Append(sep);
    const int v = fields[i];
    r.Append(static_cast<char>('0' + v / 10));
    r.Append(static_cast<char>('0' + v % 10));
  }
  return r;
}

}  // namespace

Text DateString(const LocalTime& t) { return ThreeFields(t.month, t.day, t.year % 100, '/'); }

Text TimeString(const LocalTime& t) { return ThreeFields(t.hour, t.minute, t.second, ':'); }

}  // namespace talsift
