// The name check: brings the Name column into one form and drops junk names.
//
// The check runs on every record. It trims the column a word at a time,
// builds the cleaned name in one pass over the field into a small buffer of
// its own (a second pass only for a field with a bracketed part or a name to
// be joined), and writes the column into the line once, in place where the
// line already reaches past it.
#include "records/name.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "records/junk.h"

namespace talsift {

namespace {

constexpr int kNameColumn = 14;
constexpr int kNameWidth = 21;
constexpr int kNameEnd = kNameColumn + kNameWidth - 1;  // column 34

// More spaces than this in the trimmed field means the column holds a
// sentence or a remark rather than a name.
constexpr int kMaxFieldSpaces = 4;
// A cleaned name with this many spaces (five or more words) is taken for a
// name typed with a space after every letter or syllable, and is joined.
constexpr int kJoinSpaces = 4;

// What each byte is to the name check: the letters A-Z in either case have
// a bit each, for the quick look for command words, and the classes below.
enum : std::uint32_t {
  kLetterBits = (std::uint32_t{1} << 26) - 1,
  kMark = std::uint32_t{1} << 26,     // ( [ ) ] / <
  kForeign = std::uint32_t{1} << 27,  // neither kept in a name nor a space
};

constexpr std::uint32_t LetterBit(unsigned char c) {
  const unsigned char upper = UpperChar(c);
  return upper >= 'A' && upper <= 'Z' ? std::uint32_t{1} << (upper - 'A') : 0;
}

constexpr std::uint32_t LettersOf(std::string_view word) {
  std::uint32_t letters = 0;
  for (const char c : word) letters |= LetterBit(static_cast<unsigned char>(c));
  return letters;
}

constexpr std::array<std::uint32_t, 256> MakeByteClasses() {
  std::array<std::uint32_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    std::uint32_t bits = LetterBit(u);
    if (u == '(' || u == '[' || u == ')' || u == ']' || u == '/' || u == '<') bits |= kMark;
    if (!IsNameChar(u) && u != ' ') bits |= kForeign;
    classes[u] = bits;
  }
  return classes;
}

constexpr std::array<std::uint32_t, 256> kByteClasses = MakeByteClasses();

// The name is built in small letters and given its capitals as it is
// written. That gives the capital of the character as typed, and two
// letters are one letter of a case pair exactly when their small forms are
// equal.
constexpr bool SmallFormsKeepTheCasePairs() {
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    if (CapitalOf(SmallOf(u)) != CapitalOf(u) || SmallOf(CapitalOf(u)) != SmallOf(u)) return false;
  }
  return true;
}
static_assert(SmallFormsKeepTheCasePairs());

// The words DetectCommandWords looks for, by their letters: a name that
// lacks a letter of each of them holds none, and most names do.
constexpr std::uint32_t kCommandWordLetters[] = {
    LettersOf("BYE"),  LettersOf("YES"),  LettersOf("SHOW"), LettersOf("BUSY"), LettersOf("HELP"),
    LettersOf("NAME"), LettersOf("QUIT"), LettersOf("SET"),  LettersOf("LINK"),
};

bool MayHoldCommandWord(std::uint32_t letters) {
  bool may = false;
  for (const std::uint32_t word : kCommandWordLetters) may |= (letters & word) == word;
  return may;
}

// ------------------------------------------------------------ the field

// Eight characters as a word, the first in the lowest byte, whatever the
// machine's byte order.
std::uint64_t LoadWord(const char* p) {
  std::uint64_t w = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&w, p, sizeof w);
  } else {
    for (int i = 0; i < 8; ++i) w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  }
  return w;
}

// Bit i set where the i-th of eight characters is not a space.
std::uint32_t NonSpaces(const char* p) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t x = LoadWord(p) ^ 0x2020202020202020ull;      // zero bytes for spaces
  const std::uint64_t high = (((x & kLow7) + kLow7) | x) & ~kLow7;  // top bit of the others
  return static_cast<std::uint32_t>(((high >> 7) * 0x0102040810204080ull) >> 56);
}

// The number of bits set (std::popcount is a library call on processors
// without an instruction for it).
int CountBits(std::uint32_t x) {
  x -= (x >> 1) & 0x55555555u;
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return static_cast<int>((x * 0x01010101u) >> 24);
}

// Bit i set where the i-th character of the Name column is not a space. The
// column (characters 13-33 of the line, counted from 0) is read in the four
// words at 8-39: the line was copied where it is just before, and a read at
// a multiple of eight from its start stays inside one of the copy's stores
// instead of waiting for two of them. A line that ends before character 40
// is read from a copy with spaces behind its column.
std::uint32_t FilledColumn(const Text& line, const char*& column, char (&padded)[32]) {
  constexpr int kWordsStart = 8;
  constexpr int kColumnStart = kNameColumn - 1 - kWordsStart;
  const char* words = line.data() + kWordsStart;
  const int size = static_cast<int>(line.size());
  if (size < kWordsStart + static_cast<int>(sizeof padded)) {
    std::memset(padded, ' ', sizeof padded);
    if (size >= kNameColumn) {
      const int end = size < kNameEnd ? size : kNameEnd;
      std::memcpy(padded + kColumnStart, line.data() + kNameColumn - 1,
                  static_cast<std::size_t>(end - (kNameColumn - 1)));
    }
    words = padded;
  }
  column = words + kColumnStart;
  const std::uint32_t non_spaces =
      NonSpaces(words) | NonSpaces(words + 8) << 8 | NonSpaces(words + 16) << 16 | NonSpaces(words + 24) << 24;
  return non_spaces >> kColumnStart & ((std::uint32_t{1} << kNameWidth) - 1);
}

// The part of the field that goes with its brackets, 0-based and inclusive;
// -1 when nothing goes.
struct Cut {
  int from = -1;
  int to = -1;
};

// The first complete bracket pair with what it encloses, or everything from
// a cut mark on. An opening mark starts the pair anew, even after a closing
// one; two closing marks without an opening one before them end the search
// with nothing cut, and so does a lone cut mark at the end (the filter turns
// the marks left behind into spaces).
Cut FindBracketedPart(const char* field, int length) {
  int marks = 0;
  int opening = 0;  // 1-based, 0 for none
  int closing = 0;
  for (int i = 1; i <= length && marks != 2; ++i) {
    const char c = field[i - 1];
    if (c == '(' || c == '[') {
      opening = i;
      marks = 1;
    } else if (c == ')' || c == ']') {
      closing = i;
      ++marks;
    } else if (c == '/' || c == '<') {
      opening = i;
      closing = length;
      marks = 2;
    }
  }
  Cut cut;
  if (marks != 2) return cut;
  const int a = opening < closing ? opening : closing;
  const int b = opening < closing ? closing : opening;
  if (a >= 1 && b > a) {
    cut.from = a - 1;
    cut.to = b - 1;
  }
  return cut;
}

// ------------------------------------------------------------- the name

// The cleaned name in small forms. Two spaces stand before it, so that the
// two characters before any of its characters can be read.
struct Name {
  // A space after every dot can at most double the trimmed field.
  char buffer[2 + 2 * kNameWidth];
  char* chars = buffer + 2;
  int length = 0;
  int gaps = 0;            // the spaces between the words before any rule moved them
  std::uint32_t seen = 0;  // kByteClasses of the characters passed over
  bool junk_run = false;   // three equal characters in a row among the first 21

  Name() { buffer[0] = buffer[1] = ' '; }
  Name(const Name&) = delete;
  Name& operator=(const Name&) = delete;

  std::string_view View() const { return {chars, static_cast<std::size_t>(length)}; }
};

// Builds the name from field[0, length) without the cut part, with the
// rules in one pass:
//   - every character a name does not keep is a gap, the gaps at both ends
//     go and each other one becomes one space (or none, when the name is
//     joined);
//   - a space goes after every dot that is not the first character and has
//     a character after it;
//   - the first "-" has no space directly before or after it;
//   - three equal characters in a row among the first 21 are a junk run;
//     spaces break a run, digits would too but are never kept.
// A name is joined when it has kJoinSpaces gaps or more; its spaces are
// gone before the dots are given theirs.
void BuildName(const char* field, int length, Cut cut, bool joined, Name& name) {
  char* const out = name.chars;
  int n = 0;
  int gaps = 0;
  std::uint32_t seen = 0;
  bool gap = false;
  bool dash_seen = false;
  bool after_first_dash = false;
  bool junk_run = false;
  for (int i = 0; i < length; ++i) {
    if (i == cut.from) {
      i = cut.to;  // the two sides of the cut part close up
      continue;
    }
    const auto c = static_cast<unsigned char>(field[i]);
    const std::uint32_t cls = kByteClasses[c];
    seen |= cls;
    if (c == ' ' || (cls & kForeign) != 0) {
      gap = n != 0;
      continue;
    }
    const auto small = static_cast<char>(SmallOf(c));
    gaps += gap ? 1 : 0;
    bool space = (gap && !joined) || (n >= 2 && out[n - 1] == '.');
    if (small == '-' && !dash_seen) {
      dash_seen = true;
      space = false;
      after_first_dash = true;
    } else if (after_first_dash) {
      space = false;
      after_first_dash = false;
    }
    if (space) out[n++] = ' ';
    junk_run |= n < kNameWidth && out[n - 1] == small && out[n - 2] == small;
    out[n++] = small;
    gap = false;
  }
  name.length = n;
  name.gaps = gaps;
  name.seen = seen;
  name.junk_run = junk_run;
}

// The trimmed field as a name, in the order of the rules; false means the
// record is rejected with its line as it was read.
bool CleanName(const char* field, int length, Name& name) {
  Cut cut;
  BuildName(field, length, cut, false, name);
  // The marks went as gaps; with a part to cut the name is built again
  // without it.
  if (name.seen & kMark) {
    cut = FindBracketedPart(field, length);
    if (cut.from >= 0) BuildName(field, length, cut, false, name);
  }
  if (name.length < 2) return false;
  if (name.gaps >= kJoinSpaces) BuildName(field, length, cut, true, name);
  // The command words are looked for in the whole name, in either case: they
  // are made of the letters a-z, whose small and capital forms
  // DetectCommandWords takes for one.
  return !(MayHoldCommandWord(name.seen & kLetterBits) && DetectCommandWords(name.View()));
}

// The name's character at i as written: a capital first and after every
// space and every "-" from the second character on.
unsigned char WrittenChar(const Name& name, int i) {
  const auto c = static_cast<unsigned char>(name.chars[i]);
  const char before = name.chars[i - 1];
  const bool capital = i == 0 || (i >= 2 && (before == ' ' || before == '-'));
  return capital ? CapitalOf(c) : c;
}

}  // namespace

Reason CheckName(Text& line, const RunSettings& settings) {
  if (!settings.name_check) return Reason::kKept;
  char padded[32];
  const char* column = nullptr;
  const std::uint32_t filled = FilledColumn(line, column, padded);
  if (filled == 0) return Reason::kShortName;
  const int begin = std::countr_zero(filled);
  const int end = 32 - std::countl_zero(filled);
  // An empty or one-character field is not worth a report entry.
  if (end - begin < 2) return Reason::kShortName;
  if (end - begin - CountBits(filled) > kMaxFieldSpaces) return Reason::kName;
  Name name;
  if (!CleanName(column + begin, end - begin, name)) return Reason::kName;

  // Only the first 21 characters of a name that grew are written back. The
  // field may be the line's own characters, all read by now; past the name
  // only the places the field took need spaces. A line that ends before
  // column 34 gets the whole column.
  const int written = name.length < kNameWidth ? name.length : kNameWidth;
  if (static_cast<int>(line.size()) >= kNameEnd) {
    for (int i = 0; i < written; ++i) line.Set(kNameColumn + i, WrittenChar(name, i));
    for (int i = written; i < end; ++i) line.Set(kNameColumn + i, ' ');
  } else {
    line.Truncate(kNameColumn - 1);
    for (int i = 0; i < written; ++i) line.Append(static_cast<char>(WrittenChar(name, i)));
    while (static_cast<int>(line.size()) < kNameEnd) line.Append(' ');
  }
  return name.junk_run ? Reason::kName : Reason::kKept;
}

}  // namespace talsift
