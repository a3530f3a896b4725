// The name check: brings the Name column into one form and drops junk names.
//
// The check runs on every record. It trims the column a word at a time,
// builds the name in a small buffer of its own in one pass over the field
// (most names need no squeezing), runs the rarer rules only for a name with
// a dot, a dash or spaces, and writes the line once, in place where it
// already reaches past the column.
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

// A space after every dot can at most double the trimmed field; the
// column's padding is written behind the name.
constexpr int kMaxNameLength = 3 * kNameWidth;

// What each byte is to the name check: the letters A-Z in either case have
// a bit each, for the quick look for command words, and the classes below.
enum : std::uint32_t {
  kLetterBits = (std::uint32_t{1} << 26) - 1,
  kDot = std::uint32_t{1} << 26,
  kDash = std::uint32_t{1} << 27,
  kMark = std::uint32_t{1} << 28,     // ( [ ) ] / <
  kForeign = std::uint32_t{1} << 29,  // neither kept in a name nor a space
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
    if (u == '.') bits |= kDot;
    if (u == '-') bits |= kDash;
    if (u == '(' || u == '[' || u == ')' || u == ']' || u == '/' || u == '<') bits |= kMark;
    if (!IsNameChar(u) && u != ' ') bits |= kForeign;
    classes[u] = bits;
  }
  return classes;
}

constexpr std::array<std::uint32_t, 256> kByteClasses = MakeByteClasses();

// The name is built in small letters, and the capitals set at the end. That
// gives the capital of the character as typed, and two letters are one
// letter of a case pair exactly when their small forms are equal.
constexpr bool SmallFormsKeepTheCasePairs() {
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    if (CapitalOf(SmallOf(u)) != CapitalOf(u) || SmallOf(CapitalOf(u)) != SmallOf(u)) return false;
  }
  return true;
}
static_assert(SmallFormsKeepTheCasePairs());

// The small forms, then the capitals, by the case pairs.
constexpr std::array<std::array<unsigned char, 256>, 2> MakeCaseForms() {
  std::array<std::array<unsigned char, 256>, 2> forms{};
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    forms[0][u] = SmallOf(u);
    forms[1][u] = CapitalOf(u);
  }
  return forms;
}

constexpr std::array<std::array<unsigned char, 256>, 2> kCaseOf = MakeCaseForms();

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

struct Name {
  char chars[kMaxNameLength];
  int length = 0;
  int spaces = 0;
  std::uint32_t seen = 0;  // kByteClasses of the characters passed over
  bool space_pending = false;

  std::string_view View() const { return {chars, static_cast<std::size_t>(length)}; }
};

// Appends field[begin, end) to the name: every character a name does not
// keep becomes a space, and the spaces are trimmed and squeezed to one.
void FilterAndSqueeze(const char* field, int begin, int end, Name& name) {
  for (int i = begin; i < end; ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    const std::uint32_t cls = kByteClasses[c];
    name.seen |= cls;
    if (c == ' ' || (cls & kForeign)) {
      name.space_pending = name.length != 0;
      continue;
    }
    if (name.space_pending) {
      name.chars[name.length++] = ' ';
      ++name.spaces;
      name.space_pending = false;
    }
    name.chars[name.length++] = static_cast<char>(SmallOf(c));
  }
}

// The trimmed field in small letters; a field of letters, dots and dashes
// with single spaces (most names) needs nothing else. False when the field
// holds too many spaces to be a name.
bool BuildName(const char* field, int length, bool double_space, Name& name) {
  std::uint32_t seen = 0;
  int spaces = 0;
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    seen |= kByteClasses[c];
    spaces += c == ' ' ? 1 : 0;
    name.chars[i] = static_cast<char>(SmallOf(c));
  }
  if (spaces > kMaxFieldSpaces) return false;
  if (!(seen & kForeign) && !double_space) {
    name.length = length;
    name.spaces = spaces;
    name.seen = seen;
    return true;
  }
  FilterAndSqueeze(field, 0, length, name);
  // With a part to cut the name is built again without it.
  if (name.seen & kMark) {
    const Cut cut = FindBracketedPart(field, length);
    if (cut.from >= 0) {
      name = Name{};
      FilterAndSqueeze(field, 0, cut.from, name);
      FilterAndSqueeze(field, cut.to + 1, length, name);
    }
  }
  return true;
}

void RemoveSpaces(Name& name) {
  int kept = 0;
  for (int i = 0; i < name.length; ++i) {
    if (name.chars[i] != ' ') name.chars[kept++] = name.chars[i];
  }
  name.length = kept;
  name.spaces = 0;
}

// A space after every dot that is neither the first nor the last character
// and has none yet.
void SpaceAfterDots(Name& name) {
  char spaced[kMaxNameLength];
  int n = 0;
  const int last = name.length - 1;
  for (int i = 0; i <= last; ++i) {
    spaced[n++] = name.chars[i];
    if (i >= 1 && i < last && name.chars[i] == '.' && name.chars[i + 1] != ' ') {
      spaced[n++] = ' ';
    }
  }
  std::memcpy(name.chars, spaced, static_cast<std::size_t>(n));
  name.length = n;
}

// The spaces directly before and after the first "-" go.
void TidyFirstDash(Name& name) {
  const int dash = static_cast<int>(name.View().find('-'));
  int from = dash;
  while (from > 0 && name.chars[from - 1] == ' ') --from;
  int to = dash + 1;
  while (to < name.length && name.chars[to] == ' ') ++to;
  const int removed = (dash - from) + (to - dash - 1);
  if (removed == 0) return;
  name.chars[from] = '-';
  std::memmove(name.chars + from + 1, name.chars + to, static_cast<std::size_t>(name.length - to));
  name.length -= removed;
}

// The written column: the name's first 21 characters and spaces behind it,
// with a capital first and after every space and every "-" from the second
// character on. A capital is never a space or a "-", so each character's
// case follows from the small form before it.
void FormColumn(const Name& name, char (&column)[kNameWidth]) {
  column[0] = static_cast<char>(CapitalOf(static_cast<unsigned char>(name.chars[0])));
  column[1] = name.chars[1];
  for (int i = 2; i < kNameWidth; ++i) {
    const char before = name.chars[i - 1];
    const auto c = static_cast<unsigned char>(name.chars[i]);
    column[i] = static_cast<char>(before == ' ' || before == '-' ? CapitalOf(c) : c);
  }
}

// Three equal characters in a row among the first 21, as
// DetectRepeatedChars finds them in the written column: a case pair counts
// as one letter, spaces break a run (digits, which would too, never reach a
// cleaned name). Asked of the small forms, where the two letters of a pair
// are one byte.
bool HasJunkRun(const Name& name) {
  bool found = false;
  for (int i = 0; i + 2 < kNameWidth; ++i) {
    const char c = name.chars[i];
    found |= c != ' ' && c == name.chars[i + 1] && c == name.chars[i + 2];
  }
  return found;
}

// The verdict on the name as far as the line is not yet written.
enum class Cleaned { kRejected, kJunkRun, kName };

// A name of letters and single spaces, fewer than kJoinSpaces of them, as
// most are: the rules come down to the case changes and the tests, and the
// field can be judged as it stands. kNotPlain for any other field.
enum class Plain { kNotPlain, kRejected, kJunkRun, kName };

Plain JudgePlainName(const char* field, int length) {
  std::uint32_t seen = 0;
  int spaces = 0;
  int run = 0;
  unsigned char before = ' ';  // small forms
  unsigned char before_that = ' ';
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    const unsigned char small = SmallOf(c);
    seen |= kByteClasses[c];
    spaces += c == ' ' ? 1 : 0;
    run |= (small == before ? 1 : 0) & (small == before_that ? 1 : 0) & (small != ' ' ? 1 : 0);
    before_that = before;
    before = small;
  }
  if ((seen & (kForeign | kDot | kDash)) != 0 || spaces >= kJoinSpaces) return Plain::kNotPlain;
  // The command words are looked for in either case: they are made of the
  // letters a-z, whose small and capital forms DetectCommandWords takes for
  // one.
  if (MayHoldCommandWord(seen & kLetterBits) &&
      DetectCommandWords(std::string_view(field, static_cast<std::size_t>(length)))) {
    return Plain::kRejected;
  }
  return run != 0 ? Plain::kJunkRun : Plain::kName;
}

// Writes a plain name over the Name column of a line that reaches past it,
// from its small forms with a capital first and after each space. The field
// may be the line's own characters: each is read before its place is
// written, and only the places the name moved away from need spaces.
void WritePlainName(Text& line, const char* field, int length, int begin) {
  unsigned char before = ' ';
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    line.Set(kNameColumn + i, kCaseOf[before == ' ' ? 1 : 0][c]);
    before = c;
  }
  for (int i = length; i < length + begin; ++i) line.Set(kNameColumn + i, ' ');
}

// The trimmed field as a name, in the order of the rules, and its column.
Cleaned CleanName(const char* field, int length, bool double_space, char (&column)[kNameWidth]) {
  Name name;
  if (!BuildName(field, length, double_space, name)) return Cleaned::kRejected;
  if (name.length < 2) return Cleaned::kRejected;
  if (name.spaces >= kJoinSpaces) RemoveSpaces(name);
  if (name.seen & kDot) SpaceAfterDots(name);
  if (name.seen & kDash) TidyFirstDash(name);
  if (MayHoldCommandWord(name.seen & kLetterBits) && DetectCommandWords(name.View())) return Cleaned::kRejected;
  // Only the first 21 characters of a name that grew are written back and
  // judged for runs.
  std::memset(name.chars + name.length, ' ', kNameWidth);
  FormColumn(name, column);
  return HasJunkRun(name) ? Cleaned::kJunkRun : Cleaned::kName;
}

// Bit i set where the i-th character of the Name column is not a space. The
// column (characters 13-33 of the line, counted from 0) is read in the four
// words at 8-39: the line was copied where it is just before, and a read at a
// multiple of eight from its start stays inside one of the copy's stores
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
  const std::uint32_t gaps = ~filled & ((std::uint32_t{1} << end) - (std::uint32_t{1} << begin));
  const bool double_space = (gaps & gaps >> 1) != 0;
  const char* field = column + begin;
  const int length = end - begin;
  const bool reaches_past = static_cast<int>(line.size()) >= kNameEnd;
  if (!double_space && reaches_past) {
    const Plain plain = JudgePlainName(field, length);
    if (plain == Plain::kRejected) return Reason::kName;
    if (plain != Plain::kNotPlain) {
      WritePlainName(line, field, length, begin);
      return plain == Plain::kJunkRun ? Reason::kName : Reason::kKept;
    }
  }

  char written[kNameWidth];
  const Cleaned cleaned = CleanName(field, length, double_space, written);
  if (cleaned == Cleaned::kRejected) return Reason::kName;
  // A line that ends before column 34 gets the whole column.
  if (reaches_past) {
    for (int i = 0; i < kNameWidth; ++i) line.Set(kNameColumn + i, static_cast<unsigned char>(written[i]));
  } else {
    line.Truncate(kNameColumn - 1);
    line.Append(std::string_view(written, kNameWidth));
  }
  return cleaned == Cleaned::kJunkRun ? Reason::kName : Reason::kKept;
}

}  // namespace talsift
