// The QTH check: upper case, only the characters a location needs, no
// locators or noise words, and the junk tests on what is left.
//
// The check runs on every record, so it stays on local buffers: the column
// is mapped eight characters at a time, its words are found in sets of
// positions, a kept word moves only when something before it went, the
// junk tests look at sixteen positions at once, and the field is written
// back into the line in place. No Text is built or copied.
#include "rules/qth.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "rules/junk.h"
#include "support/eight_bytes.h"

namespace talsift {

namespace {

constexpr std::size_t kQthOffset = kQthColumn - 1;
// The line reaches the end of the column.
constexpr std::size_t kFullLine = kQthOffset + kQthWidth;
// The field as the check builds it: the column rounded up to blocks of
// eight, and room behind it for the junk tests' reads of sixteen
// characters from the QTH's last position on.
constexpr std::size_t kFieldRoom = kQthWidth + 24;

constexpr unsigned char CharAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

constexpr std::uint64_t kEightSpaces = EightOf(' ');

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

// A set of positions in the column, one bit each.
struct Positions {
  static constexpr std::size_t kEnd = 128;
  std::uint64_t bits[2] = {0, 0};

  // The first position at or after i in the set, or kEnd.
  std::size_t Next(std::size_t i) const {
    if (i < 64) {
      const std::uint64_t low = bits[0] & (~std::uint64_t{0} << i);
      if (low != 0) return static_cast<std::size_t>(std::countr_zero(low));
      i = 64;
    }
    if (i >= kEnd) return kEnd;
    const std::uint64_t high = bits[1] & (~std::uint64_t{0} << (i - 64));
    return high != 0 ? 64 + static_cast<std::size_t>(std::countr_zero(high)) : kEnd;
  }
  // The eight positions from i, a multiple of 8, that the bits of a byte give.
  void AddEight(std::size_t i, unsigned byte) { bits[i / 64] |= std::uint64_t{byte} << (i % 64); }
  // All positions from n on.
  void AddFrom(std::size_t n) {
    bits[0] |= n < 64 ? ~std::uint64_t{0} << n : 0;
    bits[1] |= n < 64 ? ~std::uint64_t{0} : ~std::uint64_t{0} << (n - 64);
  }
  Positions Complement() const { return {{~bits[0], ~bits[1]}}; }
};
static_assert(kQthWidth <= Positions::kEnd);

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

// A word of capitals of the given shape ('A' a capital, '9' a digit).
constexpr bool FitsShape(std::string_view w, std::string_view shape) {
  if (w.size() != shape.size()) return false;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (!(shape[i] == 'A' ? IsCapital(CharAt(w, i)) : IsDigit(CharAt(w, i)))) return false;
  }
  return true;
}

// The noise words of up to four characters, packed into a number each, by
// their length: a word is looked up with one comparison per noise word of
// its length.
constexpr std::size_t kLongestNoiseWord = [] {
  std::size_t longest = kLongestLoneNoise;
  for (const std::string_view w : kQthNoiseWords) longest = std::max(longest, w.size());
  for (const std::string_view w : kQthNoiseShapes) longest = std::max(longest, w.size());
  return longest;
}();
static_assert(kLongestNoiseWord <= 4, "a noise word is packed into 32 bits");

constexpr std::uint32_t PackedWord(std::string_view w) {
  std::uint32_t packed = 0;
  for (const char c : w) packed = packed << 8 | static_cast<unsigned char>(c);
  return packed;
}

struct NoiseWordsOfOneLength {
  std::array<std::uint32_t, std::size(kQthNoiseWords)> packed{};
  std::size_t count = 0;
};
constexpr std::array<NoiseWordsOfOneLength, kLongestNoiseWord + 1> kNoiseWordsByLength = [] {
  std::array<NoiseWordsOfOneLength, kLongestNoiseWord + 1> table{};
  for (const std::string_view w : kQthNoiseWords) {
    NoiseWordsOfOneLength& same = table[w.size()];
    same.packed[same.count++] = PackedWord(w);
  }
  return table;
}();

// The rule of IsNoiseWord, inline in the check.
inline bool NoiseWord(std::string_view w) {
  if (w.size() <= kLongestLoneNoise) return true;
  if (w.size() > kLongestNoiseWord) return false;
  for (const std::string_view shape : kQthNoiseShapes) {
    if (FitsShape(w, shape)) return true;
  }
  const NoiseWordsOfOneLength& same = kNoiseWordsByLength[w.size()];
  const std::uint32_t packed = PackedWord(w);
  for (std::size_t i = 0; i < same.count; ++i) {
    if (same.packed[i] == packed) return true;
  }
  return false;
}

// Whether a word of the mapped column goes, judged on its own, so removing
// one never changes another. A word that begins with "." is never a
// locator, even when what follows the dot is one; it loses the dot (";" is
// a space by then) before it is judged as a noise word.
bool IsDroppedWord(std::string_view word, bool dotted) {
  static_assert(kLongestNoiseWord <= kLocatorShape.size());
  if (word.size() > kLocatorShape.size()) return false;
  return (!dotted && FitsShape(word, kLocatorShape)) || NoiseWord(word);
}

// The QTH column cleaned into out: upper case, characters outside the set
// turned to spaces, locators and noise words gone, the kept words joined by
// single spaces (so the result has no spaces at its ends). out has room for
// the column rounded up to eight characters; what stands behind the result
// is a character of the column or a space.
//
// The column is mapped into out as it stands, and a kept word moves left
// only when something before it went: a plain place name is not copied.
struct CleanedQth {
  std::size_t size = 0;
  std::size_t first_dash = 0;  // position of the first "-", or size
};
CleanedQth CleanQth(std::string_view column, char* out) {
  const std::size_t n = WithoutTrailingSpaces(column);
  // Eight characters at a time: mapped, written as one, and their spaces
  // and dashes marked; the characters from n on are spaces.
  Positions spaces, dashes;
  for (std::size_t i = 0; i < n; i += 8) {
    const std::size_t count = std::min<std::size_t>(8, n - i);
    std::uint64_t block = count < 8 ? kEightSpaces << (8 * count) : 0;
    for (std::size_t k = 0; k < count; ++k) {
      block |= std::uint64_t{static_cast<unsigned char>(kQthMap[CharAt(column, i + k)])} << (8 * k);
    }
    Store8(out + i, block);
    spaces.AddEight(i, BytesEqualTo(block, ' '));
    dashes.AddEight(i, BytesEqualTo(block, '-'));
  }
  spaces.AddFrom(n);
  const Positions in_words = spaces.Complement();

  std::size_t size = 0;
  std::size_t first_dash = Positions::kEnd;
  for (std::size_t i = in_words.Next(0); i < n; i = in_words.Next(i)) {
    const std::size_t end = spaces.Next(i);
    const bool dotted = out[i] == '.';
    const std::size_t start = i + (dotted ? 1 : 0);
    const std::size_t length = end - start;
    i = end;
    if (IsDroppedWord(std::string_view(out + start, length), dotted)) continue;
    // The separator and the word; it never moves right, as at <= start.
    if (size != 0) out[size] = ' ';
    const std::size_t at = size + (size != 0 ? 1 : 0);
    if (at != start) {
      for (std::size_t k = 0; k < length; ++k) out[at + k] = out[start + k];
    }
    if (first_dash == Positions::kEnd) {
      const std::size_t dash = dashes.Next(start);
      if (dash < end) first_dash = at + (dash - start);
    }
    size = at + length;
  }
  return {size, first_dash == Positions::kEnd ? size : first_dash};
}

// Removes the spaces directly before and after the dash at p of q[0, size),
// the first one, as TidyDash does; q has single spaces, so there is at most
// one on each side. Gives the new size.
std::size_t TidyFirstDash(char* q, std::size_t size, std::size_t p) {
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
// word: the forbidden texts and the command words, each text once. The QTH
// is in capitals, so no case is folded; a command word has no space, so
// one found in the QTH lies inside one of its words, as FindCommandWord
// looks for it.
struct JunkText {
  std::string_view text;
  bool whole_word = false;
};

template <typename Each>
constexpr void ForEachJunkText(Each each) {
  for (const std::string_view text : kForbiddenQthTexts) each(JunkText{text});
  for (std::size_t w = 0; w < kCommandWordCount; ++w) {
    const std::string_view word = kCommandWords[w];
    if (!IsWholeCommandWord(w) &&
        std::find(std::begin(kForbiddenQthTexts), std::end(kForbiddenQthTexts), word) != std::end(kForbiddenQthTexts)) {
      continue;  // a forbidden text as well
    }
    each(JunkText{word, IsWholeCommandWord(w)});
  }
}

constexpr std::size_t kJunkTextCount = [] {
  std::size_t n = 0;
  ForEachJunkText([&n](JunkText) { ++n; });
  return n;
}();

constexpr std::array<JunkText, kJunkTextCount> kJunkTexts = [] {
  std::array<JunkText, kJunkTextCount> texts{};
  std::size_t n = 0;
  ForEachJunkText([&](JunkText junk) { texts[n++] = junk; });
  return texts;
}();

// The junk tests pass over the positions where no junk text begins with
// its first three characters and no run begins with three equal ones.
static_assert(std::all_of(kJunkTexts.begin(), kJunkTexts.end(),
                          [](const JunkText& junk) { return junk.text.size() >= 3; }),
              "every junk text of the QTH has three characters at least");
static_assert(kRepeatedRun >= 3, "a run of the QTH has three characters at least");
// The vectors' test for the beginning of a run knows these characters.
static_assert([] {
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    if (CountsInARun(u) != (u != ' ' && (u < '0' || u > '9'))) return false;
  }
  return true;
}());

// For each character, the junk texts that begin with it, one bit each.
constexpr auto kJunkTextsByFirst = [] {
  std::array<std::uint32_t, 256> by_first{};
  static_assert(kJunkTextCount <= 32, "the junk texts have one bit each in a 32-bit set");
  for (std::size_t t = 0; t < kJunkTextCount; ++t) {
    by_first[CharAt(kJunkTexts[t].text, 0)] |= std::uint32_t{1} << t;
  }
  return by_first;
}();

bool JunkTextAt(std::string_view q, std::size_t i) {
  const std::string_view rest = q.substr(i);
  for (std::uint32_t texts = kJunkTextsByFirst[CharAt(q, i)]; texts != 0; texts &= texts - 1) {
    const JunkText& junk = kJunkTexts[static_cast<std::size_t>(std::countr_zero(texts))];
    if (!rest.starts_with(junk.text)) continue;
    if (!junk.whole_word) return true;
    const std::size_t end = i + junk.text.size();
    if ((i == 0 || q[i - 1] == ' ') && (end == q.size() || q[end] == ' ')) return true;
  }
  return false;
}

// A run from position i; q is in capitals, so the two letters of a case
// pair are one character already.
bool RunAt(std::string_view q, std::size_t i) {
  RepeatWatch run;
  for (std::size_t k = 0; k < static_cast<std::size_t>(kRepeatedRun) && i + k < q.size(); ++k) {
    run.Take(CharAt(q, i + k));
  }
  return run.Found();
}

// Sixteen characters, one in each lane of a vector of the GCC and Clang
// extensions: an operation works on all lanes at once (SSE2, NEON, or plain
// code where the machine has no vectors). A comparison gives all ones in
// the lanes where it holds.
using Chars16 = unsigned char __attribute__((vector_size(16)));

Chars16 Load16(const char* p) {
  Chars16 v;
  std::memcpy(&v, p, 16);
  return v;
}

// Whether some lane of v is not zero.
template <typename Vector>
bool AnyLane(Vector v) {
  static_assert(sizeof v == 16);
  std::uint64_t halves[2];
  std::memcpy(halves, &v, 16);
  return (halves[0] | halves[1]) != 0;
}

// One bit for each lane of a comparison that holds, the first lane's lowest.
template <typename Vector>
unsigned Lanes(Vector holds) {
  static_assert(sizeof holds == 16);
  char lanes[16];
  std::memcpy(lanes, &holds, 16);
  // The low bit of each byte gathered into the top byte.
  const auto gather = [](std::uint64_t v) {
    return static_cast<unsigned>(((v & 0x0101010101010101) * 0x0102040810204080) >> 56);
  };
  return gather(Load8(lanes)) | gather(Load8(lanes + 8)) << 8;
}

// The junk tests of the tidied QTH q: the junk texts, and runs. Every junk
// text and every run has three characters at least, so sixteen positions
// at a time are passed over where none begins the trigram of a junk text or
// of a run; a position that does is tested exactly. q is followed by
// eighteen spaces at least, which the vectors read and no test takes.
// What it gains against the exact tests at every position, its plain form,
// is measured in bench/results/fast_paths.md.
bool IsJunkQth(std::string_view q) {
#if TALSIFT_PLAIN_FAST_PATHS
  // The plain form, which the sixteen positions at a time must agree with:
  // the exact tests at every position.
  for (std::size_t at = 0; at + 3 <= q.size(); ++at) {
    if (RunAt(q, at) || JunkTextAt(q, at)) return true;
  }
  return false;
#endif
  for (std::size_t i = 0; i < q.size(); i += 16) {
    const Chars16 a = Load16(q.data() + i), b = Load16(q.data() + i + 1), c = Load16(q.data() + i + 2);
    auto may_begin = (a == b) & (b == c) & (a != ' ') & ((a < '0') | (a > '9'));
    for (const JunkText& junk : kJunkTexts) {
      may_begin |= (a == CharAt(junk.text, 0)) & (b == CharAt(junk.text, 1)) & (c == CharAt(junk.text, 2));
    }
    if (!AnyLane(may_begin)) continue;
    // Only positions inside q; the bits from q's end on are no part of it.
    const std::size_t inside = std::min<std::size_t>(16, q.size() - i);
    unsigned positions = Lanes(may_begin) & ((1u << inside) - 1);
    for (; positions != 0; positions &= positions - 1) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(positions));
      if (at + 3 <= q.size() && (RunAt(q, at) || JunkTextAt(q, at))) return true;
    }
  }
  return false;
}

}  // namespace

Reason CheckQTH(Text& line, const RunSettings& settings) {
  if (!settings.qth_check) return Reason::kKept;

  char field[kFieldRoom];
  const CleanedQth cleaned = CleanQth(Substring(line, kQthColumn, static_cast<int>(kQthWidth)), field);
  // Reported as read: the column has not been written back yet.
  if (cleaned.size < kMinQthLength) return Reason::kQth;
  const std::size_t size = TidyFirstDash(field, cleaned.size, cleaned.first_dash);
  std::memset(field + size, ' ', sizeof field - size);

  // The line keeps its length up to 255: a short line grows to the end of the
  // column, a full one loses nothing because the column is replaced in place.
  if (line.size() >= kFullLine) {
    for (std::size_t k = 0; k < kQthWidth; ++k) {
      line.Set(kQthColumn + static_cast<int>(k), static_cast<unsigned char>(field[k]));
    }
  } else {
    line.Truncate(kQthOffset);
    line.Append(std::string_view(field, kQthWidth));
  }

  // The junk tests see the tidied QTH; the padding behind it is no part of
  // any junk.
  return IsJunkQth(std::string_view(field, size)) ? Reason::kQth : Reason::kKept;
}

}  // namespace talsift
