// Junk detectors: command words and runs of one repeated character.
#include "records/junk.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "support/text.h"

namespace talsift {

namespace {

// The contained command words all have at least 3 characters; each is found
// by its first three letters, then the rest is compared.
bool ContainsCommandWord(const unsigned char* w, std::size_t n) {
  for (std::size_t p = 0; p + 3 <= n; ++p) {
    const std::uint32_t tri = std::uint32_t{w[p]} << 16 | std::uint32_t{w[p + 1]} << 8 | w[p + 2];
    const unsigned char next = p + 3 < n ? w[p + 3] : 0;
    switch (tri) {
      case 'B' << 16 | 'Y' << 8 | 'E':
      case 'Y' << 16 | 'E' << 8 | 'S':
        return true;
      case 'S' << 16 | 'H' << 8 | 'O':
        if (next == 'W') return true;
        break;
      case 'B' << 16 | 'U' << 8 | 'S':
        if (next == 'Y') return true;
        break;
      case 'H' << 16 | 'E' << 8 | 'L':
        if (next == 'P') return true;
        break;
      case 'N' << 16 | 'A' << 8 | 'M':
        if (next == 'E') return true;
        break;
      case 'Q' << 16 | 'U' << 8 | 'I':
        if (next == 'T') return true;
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

bool DetectCommandWords(std::string_view text) {
  const std::string_view t = text.substr(0, std::min(text.size(), kMaxTextLength));
  unsigned char word[kMaxTextLength];
  for (std::size_t i = 0; i < t.size();) {
    while (i < t.size() && t[i] == ' ') ++i;
    std::size_t end = i;
    while (end < t.size() && t[end] != ' ') ++end;
    const std::size_t n = end - i;
    if (n >= 3) {
      for (std::size_t k = 0; k < n; ++k) word[k] = UpperChar(static_cast<unsigned char>(t[i + k]));
      const std::string_view w(reinterpret_cast<const char*>(word), n);
      if (ContainsCommandWord(word, n) || w == "SET" || w == "LINK") return true;
    }
    i = end;
  }
  return false;
}

// A run of n equal characters other than the space makes the text junk; the
// two letters of a case pair count as one character. Runs of digits do not
// count: old postal codes such as 1000 or 8000 are common in the QTH column
// and must not cost a station its record.
bool DetectRepeatedChars(unsigned n, std::string_view text) {
  std::string_view t = TrimView(text);
  t = t.substr(0, std::min(t.size(), kMaxTextLength));
  if (n == 0 || n > t.size()) return false;
  unsigned run = 0;
  unsigned char previous = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto c = CapitalOf(static_cast<unsigned char>(t[i]));
    if (c == ' ' || IsDigit(c)) {
      run = 0;
      continue;
    }
    run = (run != 0 && c == previous) ? run + 1 : 1;
    previous = c;
    if (run >= n) return true;
  }
  return false;
}

}  // namespace talsift
