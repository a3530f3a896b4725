// Record lines in the export's fixed columns, for tests of the checks.
#pragma once

#include <string>
#include <string_view>

namespace talsift {

// s padded with spaces, or cut, to width characters.
inline std::string Padded(std::string_view s, std::size_t width) {
  std::string r(s);
  r.resize(width, ' ');
  return r;
}

// Callsign in columns 1-12, Name 14-34, QTH 36-113, then two spaces and the
// date text from column 116 on (such as "09-Jul-1992"; anything may follow).
inline std::string RecordLine(std::string_view callsign, std::string_view name, std::string_view qth,
                              std::string_view date) {
  return Padded(callsign, 12) + " " + Padded(name, 21) + " " + Padded(qth, 78) + "  " + std::string(date);
}

}  // namespace talsift
