// Record lines in the export's fixed columns, for the tests of the checks
// and of the whole run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talsift {

// s padded with spaces, or cut, to width characters.
inline std::string Padded(std::string_view s, std::size_t width) {
  std::string r(s);
  r.resize(width, ' ');
  return r;
}

// One record line without its line end: the callsign in columns 1-12, the
// Name in 14-34, the QTH in 36-113 (each padded with spaces, or cut, to its
// column), then two spaces, the date of the last connect from column 116 on
// (such as "20-Dec-2026"; anything may follow) and the tail.
inline std::string RecordLine(std::string_view callsign, std::string_view name, std::string_view qth,
                              std::string_view date, std::string_view tail = {}) {
  return Padded(callsign, 12) + " " + Padded(name, 21) + " " + Padded(qth, 78) + "  " + std::string(date) +
         std::string(tail);
}

}  // namespace talsift
