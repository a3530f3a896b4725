// Test texts written as UTF-8 in the source, turned into the code page 437
// bytes that the export holds: Cp437("JÜRGEN") is "J\x9ARGEN".
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/cp437.h"

namespace talsift {

// Characters 0-127 stay as they are; every other character must have a
// form in code page 437, or the test fails with the character named.
inline std::string Cp437(std::string_view utf8) {
  std::string bytes;
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      bytes += utf8[i++];
      continue;
    }
    std::size_t length = 1;
    while (i + length < utf8.size() && (static_cast<unsigned char>(utf8[i + length]) & 0xC0) == 0x80) ++length;
    const std::string_view character = utf8.substr(i, length);
    bool found = false;
    for (int c = 0x80; c <= 0xFF && !found; ++c) {
      std::string form;
      AppendCp437AsUtf8(std::string(1, static_cast<char>(c)), form);
      if (form == character) {
        bytes += static_cast<char>(c);
        found = true;
      }
    }
    if (!found) throw std::invalid_argument("not in code page 437: " + std::string(character));
    i += length;
  }
  return bytes;
}

}  // namespace talsift
