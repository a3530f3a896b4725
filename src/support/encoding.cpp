// Telling UTF-8 from code page 437 by its bytes. In code page 437 the
// letters a sysop's export holds beyond ASCII (umlauts, accents) are single
// bytes from 80h to A5h, which UTF-8 allows only after a lead byte: a real
// code page 437 file almost never passes as UTF-8.
#include "support/encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace talsift {

namespace {

// The number of bytes that follow a lead byte, or -1 for a byte that cannot
// begin a sequence (a continuation byte, C0h, C1h, F5h to FFh).
int FollowingBytes(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

// The range the byte after the lead byte must lie in, which is narrower
// than 80h to BFh where a wider range would give an overlong form, a
// surrogate or a code point beyond U+10FFFF.
bool SecondByteFits(unsigned char lead, unsigned char second) {
  switch (lead) {
    case 0xE0:
      return second >= 0xA0 && second <= 0xBF;
    case 0xED:
      return second >= 0x80 && second <= 0x9F;
    case 0xF0:
      return second >= 0x90 && second <= 0xBF;
    case 0xF4:
      return second >= 0x80 && second <= 0x8F;
    default:
      return second >= 0x80 && second <= 0xBF;
  }
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool LooksUtf8(std::string_view sample) {
  if (StartsWithByteOrderMark(sample)) return true;
  const auto* bytes = reinterpret_cast<const unsigned char*>(sample.data());
  const std::size_t size = sample.size();
  bool multi_byte = false;
  std::size_t i = 0;
  while (i < size) {
    // ASCII eight bytes at a time: most of any export is.
    std::uint64_t eight;
    if (size - i >= sizeof eight) {
      std::memcpy(&eight, bytes + i, sizeof eight);
      if ((eight & 0x8080808080808080u) == 0) {
        i += sizeof eight;
        continue;
      }
    }
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const int following = FollowingBytes(lead);
    if (following < 0) return false;
    const auto need = static_cast<std::size_t>(following);
    const std::size_t available = std::min(size - i - 1, need);
    if (available >= 1 && !SecondByteFits(lead, bytes[i + 1])) return false;
    for (std::size_t k = 2; k <= available; ++k) {
      if (!IsContinuation(bytes[i + k])) return false;
    }
    if (available < need) break;  // cut at the end
    multi_byte = true;
    i += 1 + need;
  }
  return multi_byte;
}

}  // namespace talsift
