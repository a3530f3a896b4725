// The byte classes of code page 437 as 256-entry tables: which bytes are
// letters and digits, the case pairs of the letters, and which characters a
// cleaned name or QTH keeps. Built at compile time; every look-up is one load.
//
// The letters are A-Z, a-z, 128-154 (ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ), 160-165
// (áíóúñÑ) and 225 (ß). Their case pairs (small, capital) are a-z/A-Z and
// ü/Ü, é/É, ä/Ä, å/Å, ç/Ç, æ/Æ, ö/Ö, ñ/Ñ. The other letters have no capital
// in code page 437 and stay as they are under every change of case.
#pragma once

#include <array>
#include <cstdint>

namespace talsift {

inline constexpr unsigned char kSharpS = 225;

namespace letters_detail {

// The case pairs of code page 437 beyond a-z/A-Z, small letter first.
inline constexpr unsigned char kCasePairs[][2] = {
    {129, 154},  // ü Ü
    {130, 144},  // é É
    {132, 142},  // ä Ä
    {134, 143},  // å Å
    {135, 128},  // ç Ç
    {145, 146},  // æ Æ
    {148, 153},  // ö Ö
    {164, 165},  // ñ Ñ
};

enum : std::uint8_t {
  kLetterBit = 1 << 0,
  kDigitBit = 1 << 1,
  kNameBit = 1 << 2,
  kQthBit = 1 << 3,
};

struct Tables {
  std::array<std::uint8_t, 256> classes{};
  std::array<unsigned char, 256> capital{};  // by the case pairs
  std::array<unsigned char, 256> small{};    // by the case pairs
  std::array<unsigned char, 256> upper{};    // a-z only
};

constexpr bool InLetterRanges(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 128 && c <= 154) || (c >= 160 && c <= 165) ||
         c == kSharpS;
}

constexpr Tables MakeTables() {
  Tables t;
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    t.capital[u] = t.small[u] = t.upper[u] = u;
  }
  for (int c = 'a'; c <= 'z'; ++c) {
    const auto small = static_cast<unsigned char>(c);
    const auto capital = static_cast<unsigned char>(c - 32);
    t.capital[small] = t.upper[small] = capital;
    t.small[capital] = small;
  }
  for (const auto& pair : kCasePairs) {
    t.capital[pair[0]] = pair[1];
    t.small[pair[1]] = pair[0];
  }
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    std::uint8_t bits = 0;
    const bool letter = InLetterRanges(c);
    if (letter) bits |= kLetterBit;
    if (c >= '0' && c <= '9') bits |= kDigitBit;
    if (letter || c == '-' || c == '.') bits |= kNameBit;
    // The QTH is upper-cased first: a small letter that has a capital never
    // gets to the filter, every other letter is kept.
    if ((letter && t.capital[u] == u) || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.' || c == '/') {
      bits |= kQthBit;
    }
    t.classes[u] = bits;
  }
  return t;
}

inline constexpr Tables kTables = MakeTables();

}  // namespace letters_detail

// A letter of code page 437, in either case.
constexpr bool IsLetter(unsigned char c) {
  return (letters_detail::kTables.classes[c] & letters_detail::kLetterBit) != 0;
}
constexpr bool IsDigit(unsigned char c) {
  return (letters_detail::kTables.classes[c] & letters_detail::kDigitBit) != 0;
}
constexpr bool IsCapital(unsigned char c) { return c >= 'A' && c <= 'Z'; }

// The capital form by the case pairs: a-z and the eight small letters that
// have a capital change, every other byte stays.
constexpr unsigned char CapitalOf(unsigned char c) { return letters_detail::kTables.capital[c]; }
// The small form by the case pairs: A-Z and the eight capitals change.
constexpr unsigned char SmallOf(unsigned char c) { return letters_detail::kTables.small[c]; }

// The rule of UpperCase: a-z only.
constexpr unsigned char UpperChar(unsigned char c) { return letters_detail::kTables.upper[c]; }

// What a cleaned name keeps: every letter, "-" and ".".
constexpr bool IsNameChar(unsigned char c) {
  return (letters_detail::kTables.classes[c] & letters_detail::kNameBit) != 0;
}
// What a QTH keeps once it is upper-cased by the case pairs: the space, "-",
// ".", "/", the digits, the capitals and the letters without a capital.
constexpr bool IsQthChar(unsigned char c) {
  return (letters_detail::kTables.classes[c] & letters_detail::kQthBit) != 0;
}

}  // namespace talsift
