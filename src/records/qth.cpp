// The QTH check: upper case, only the characters a location needs, no
// locators or noise words, and the junk tests on what is left.
//
// The check runs on every record, so it works on local buffers in a few
// passes without a branch per character where it can: the column is mapped
// once, its words are found eight characters at a time, and the field is
// written back into the line in place. No Text is built or copied.
#include "records/qth.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace talsift {

namespace {

constexpr int kQthColumn = 36;
constexpr std::size_t kQthOffset = kQthColumn - 1;
constexpr std::size_t kQthWidth = 78;
// The line reaches the end of the column.
constexpr std::size_t kFullLine = kQthOffset + kQthWidth;
// A cleaned QTH shorter than this is not a location.
constexpr std::size_t kMinQthLength = 3;
// The room behind the column's characters in the check's buffers, so that
// eight or sixteen of them can be read or written at once anywhere in it.
constexpr std::size_t kSlack = 16;

constexpr unsigned char CharAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// --- eight characters at a time ---------------------------------------------

constexpr std::uint64_t kEachByte = 0x0101010101010101;
constexpr std::uint64_t kEightSpaces = kEachByte * ' ';

// The eight characters at p, the first in the lowest byte on every machine.
std::uint64_t Load8(const char* p) {
  std::uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, 8);
  } else {
    for (int k = 0; k < 8; ++k) v |= std::uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
  }
  return v;
}

// The high bit of the first zero byte of v is set, and no lower bit: the
// borrow that can mark a later byte falsely never reaches an earlier one.
std::uint64_t FirstZeroByte(std::uint64_t v) {
  const std::uint64_t marks = (v - kEachByte) & ~v & (kEachByte << 7);
  return marks & (~marks + 1);
}

std::size_t ByteIndex(std::uint64_t bits) { return static_cast<std::size_t>(std::countr_zero(bits)) / 8; }

// Position of the first character at or after i that is not a space, or
// end; the characters from end on are spaces.
std::size_t SkipSpaces(const char* s, std::size_t i, std::size_t end) {
  for (; i < end; i += 8) {
    const std::uint64_t other = Load8(s + i) ^ kEightSpaces;
    if (other != 0) return i + ByteIndex(other);
  }
  return end;
}

// Position of the first space at or after i; there is one within eight
// characters of the end.
std::size_t FindSpace(const char* s, std::size_t i) {
  for (;; i += 8) {
    const std::uint64_t space = FirstZeroByte(Load8(s + i) ^ kEightSpaces);
    if (space != 0) return i + ByteIndex(space);
  }
}

// Position of the first c in s[0, size), or size.
std::size_t Find(const char* s, std::size_t size, char c) {
  const std::uint64_t pattern = kEachByte * static_cast<unsigned char>(c);
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t found = FirstZeroByte(Load8(s + i) ^ pattern);
    if (found != 0) return std::min(size, i + ByteIndex(found));
  }
  return size;
}

// The column without the spaces at its end: most of a column is padding.
std::size_t WithoutTrailingSpaces(std::string_view column) {
  std::size_t n = column.size();
  for (; n >= 8; n -= 8) {
    const std::uint64_t other = Load8(column.data() + n - 8) ^ kEightSpaces;
    if (other != 0) return n - static_cast<std::size_t>(std::countl_zero(other)) / 8;
  }
  while (n > 0 && column[n - 1] == ' ') --n;
  return n;
}

// --- the cleaning ------------------------------------------------------------

// Upper case by the case pairs of code page 437 (Besançon gives BESANÇON,
// Kraków KRAKóW: ó has no capital) and the character filter, in one look-up
// per character: what the filter drops becomes a space.
constexpr std::array<char, 256> kQthMap = [] {
  std::array<char, 256> map{};
  for (int c = 0; c < 256; ++c) {
    const unsigned char u = CapitalOf(static_cast<unsigned char>(c));
    map[static_cast<std::size_t>(c)] = static_cast<char>(IsQthChar(u) ? u : ' ');
  }
  return map;
}();

// A locator in capitals: A-Z in positions 1, 2, 5, 6, digits in 3 and 4.
bool IsCapitalLocator(std::string_view w) {
  if (w.size() != 6) return false;
  return IsCapital(CharAt(w, 0)) && IsCapital(CharAt(w, 1)) && IsDigit(CharAt(w, 2)) && IsDigit(CharAt(w, 3)) &&
         IsCapital(CharAt(w, 4)) && IsCapital(CharAt(w, 5));
}

// Distances, noise keywords, a lone letter or digit, codes such as E12 or
// P02 (a DOK): words that say nothing about where the station is.
bool IsNoiseWord(std::string_view w) {
  switch (w.size()) {
    case 0:
    case 1:
      return true;
    case 2:
      return (IsDigit(CharAt(w, 0)) && IsDigit(CharAt(w, 1))) || w == "KM" || w == "MI";
    case 3:
      return w == "QTH" || w == "DOK" || w == "QRV" || w == "LOC" ||
             (IsCapital(CharAt(w, 0)) && IsDigit(CharAt(w, 1)) && IsDigit(CharAt(w, 2)));
    case 4:
      return w == "TEL." || w == "TELE" || w == "LOC.";
    default:
      return false;
  }
}

// Whether a word of the mapped column goes, judged on its own, so removing
// one never changes another. A word that begins with "." is never a
// locator, even when what follows the dot is one; it loses the dot (";" is
// a space by then) before it is judged as a noise word.
bool IsDroppedWord(std::string_view word, bool dotted) {
  if (word.size() > 6) return false;
  return (!dotted && IsCapitalLocator(word)) || IsNoiseWord(word);
}

// The QTH column cleaned into out: upper case, characters outside the set
// turned to spaces, locators and noise words gone, the kept words joined by
// single spaces (so the result has no spaces at its ends); gives its length.
// out has room for the column and kSlack more; what stands behind the
// length is a space or a character of the column. The result is never longer than the column: a
// separator stands for at least one space of the column.
std::size_t CleanQth(std::string_view column, char* out) {
  char mapped[kQthWidth + kSlack];
  const std::size_t n = WithoutTrailingSpaces(column);
  for (std::size_t i = 0; i < n; ++i) mapped[i] = kQthMap[CharAt(column, i)];
  std::memset(mapped + n, ' ', kSlack);

  std::size_t size = 0;
  for (std::size_t i = SkipSpaces(mapped, 0, n); i < n; i = SkipSpaces(mapped, i, n)) {
    const std::size_t end = FindSpace(mapped, i);
    const bool dotted = mapped[i] == '.';
    const std::size_t start = i + (dotted ? 1 : 0);
    const std::string_view word(mapped + start, end - start);
    i = end;
    if (IsDroppedWord(word, dotted)) continue;
    // The word behind its separator, sixteen characters at a time.
    const std::size_t at = size + (size != 0 ? 1 : 0);
    out[size] = ' ';
    for (std::size_t k = 0; k < word.size(); k += 16) std::memcpy(out + at + k, word.data() + k, 16);
    size = at + word.size();
  }
  return size;
}

// Removes the spaces directly before and after the first "-" of q[0, size),
// as TidyDash does; q has single spaces, so there is at most one on each
// side. Gives the new size.
std::size_t TidyFirstDash(char* q, std::size_t size) {
  std::size_t p = Find(q, size, '-');
  if (p == size) return size;
  if (p > 0 && q[p - 1] == ' ') {
    std::memmove(q + p - 1, q + p, size - p);
    --size;
    --p;
  }
  if (p + 1 < size && q[p + 1] == ' ') {
    std::memmove(q + p + 1, q + p + 2, size - p - 2);
    --size;
  }
  return size;
}

// --- the junk tests ----------------------------------------------------------

// What makes a cleaned QTH junk when it stands anywhere in it, or as a whole
// word. The QTH is in capitals, so no case is folded; a command word has no
// space, so one found in the QTH lies inside one of its words, as
// DetectCommandWords looks for it.
struct JunkText {
  std::string_view text;
  bool whole_word = false;
};
constexpr JunkText kJunkTexts[] = {
    // Host commands and link messages that end up in the column instead of a place.
    {"SHOW/"},
    {"SH/"},
    {"LINK FAILURE"},
    {"HELP"},
    {"/QT"},
    {"BYE"},
    {"SQUARE"},
    // The command words of DetectCommandWords.
    {"YES"},
    {"SHOW"},
    {"BUSY"},
    {"NAME"},
    {"QUIT"},
    {"SET", true},
    {"LINK", true},
};

bool StartsWith(std::string_view s, std::string_view prefix) {
  if (prefix.size() > s.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k) {
    if (s[k] != prefix[k]) return false;
  }
  return true;
}

bool JunkTextAt(std::string_view q, std::size_t i) {
  for (const JunkText& junk : kJunkTexts) {
    if (!StartsWith(q.substr(i), junk.text)) continue;
    if (!junk.whole_word) return true;
    const std::size_t end = i + junk.text.size();
    if ((i == 0 || q[i - 1] == ' ') && (end == q.size() || q[end] == ' ')) return true;
  }
  return false;
}

// Every junk text has at least three characters. Their first three, hashed
// into a set of 4096 bits, pass over nearly every position of a real place
// name at the cost of one look-up, without a branch that a place name's
// letters would make hard to predict.
constexpr unsigned TrigramHash(unsigned char a, unsigned char b, unsigned char c) {
  const std::uint32_t trigram = std::uint32_t{a} << 16 | std::uint32_t{b} << 8 | c;
  return static_cast<unsigned>((trigram * std::uint32_t{0x9E3779B1}) >> 20);
}
constexpr std::array<std::uint64_t, 64> kJunkTrigrams = [] {
  std::array<std::uint64_t, 64> set{};
  for (const JunkText& junk : kJunkTexts) {
    const unsigned h = TrigramHash(CharAt(junk.text, 0), CharAt(junk.text, 1), CharAt(junk.text, 2));
    set[h / 64] |= std::uint64_t{1} << (h % 64);
  }
  return set;
}();
bool MayStartJunkText(unsigned char a, unsigned char b, unsigned char c) {
  const unsigned h = TrigramHash(a, b, c);
  return (kJunkTrigrams[h / 64] >> (h % 64) & 1) != 0;
}

// The junk tests of the tidied QTH q in one pass: the junk texts, and a run
// of three as DetectRepeatedChars finds it (q is in capitals and has no
// spaces at its ends).
bool IsJunkQth(std::string_view q) {
  bool run = false;
  for (std::size_t i = 0; i + 3 <= q.size(); ++i) {
    const unsigned char a = CharAt(q, i), b = CharAt(q, i + 1), c = CharAt(q, i + 2);
    run |= (a == b) & (b == c) & (a != ' ') & !IsDigit(a);
    if (MayStartJunkText(a, b, c) && JunkTextAt(q, i)) return true;
  }
  return run;
}

}  // namespace

Reason CheckQTH(Text& line, const RunSettings& settings) {
  if (!settings.qth_check) return Reason::kKept;

  char field[kQthWidth + kSlack];
  std::memset(field, ' ', sizeof field);
  const std::size_t cleaned = CleanQth(Substring(line, kQthColumn, static_cast<int>(kQthWidth)), field);
  // Reported as read: the column has not been written back yet.
  if (cleaned < kMinQthLength) return Reason::kQth;
  const std::size_t size = TidyFirstDash(field, cleaned);
  // What stands behind the QTH is a space or a character moved or copied
  // beyond its end.
  for (std::size_t k = size; k < kQthWidth; k += 16) std::memcpy(field + k, "                ", 16);

  // The line keeps its length up to 255: a short line grows to the end of the
  // column, a full one loses nothing because the column is replaced in place.
  if (line.size() >= kFullLine) {
    for (std::size_t k = 0; k < kQthWidth; ++k)
      line.Set(kQthColumn + static_cast<int>(k), static_cast<unsigned char>(field[k]));
  } else {
    line.Truncate(kQthOffset);
    line.Append(std::string_view(field, kQthWidth));
  }

  // The junk tests see the tidied QTH without its padding, which none of
  // them would find anything in.
  return IsJunkQth(std::string_view(field, size)) ? Reason::kQth : Reason::kKept;
}

bool IsLocator(std::string_view word) {
  const std::string_view s = TrimView(word);
  if (s.size() != 6) return false;
  char capitals[6];
  for (std::size_t i = 0; i < 6; ++i) capitals[i] = static_cast<char>(UpperChar(CharAt(s, i)));
  return IsCapitalLocator(std::string_view(capitals, 6));
}

}  // namespace talsift
