// Eight characters at a time in one 64-bit word: the first character in the
// lowest byte on every machine, whatever its byte order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace talsift {

// The word whose eight bytes are all c.
constexpr std::uint64_t EightOf(unsigned char c) { return std::uint64_t{c} * 0x0101010101010101; }

// The eight characters at p.
inline std::uint64_t Load8(const char* p) {
  std::uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, 8);
  } else {
    for (int k = 0; k < 8; ++k) v |= std::uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
  }
  return v;
}

// The eight characters of v at p, its lowest byte first.
inline void Store8(char* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 8);
  } else {
    for (int k = 0; k < 8; ++k) p[k] = static_cast<char>(v >> (8 * k));
  }
}

// One bit for each byte of v that is zero, the first byte's lowest.
constexpr unsigned ZeroBytes(std::uint64_t v) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  // The high bit of each zero byte and no other bit (no carry crosses a
  // byte), then the eight high bits gathered into the top byte.
  const std::uint64_t high = ~(((v & kLow7) + kLow7) | v | kLow7);
  return static_cast<unsigned>(((high >> 7) * 0x0102040810204080) >> 56);
}

// One bit for each byte of v that is c.
constexpr unsigned BytesEqualTo(std::uint64_t v, unsigned char c) { return ZeroBytes(v ^ EightOf(c)); }

}  // namespace talsift
