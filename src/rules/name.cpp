// The name check: brings the Name column into one form and drops junk names.
//
// The check runs on every record, so it works on a copy of the column in a
// few short passes, never on Texts: the name is cleaned a rule at a time in
// a small buffer and written once.
#include "rules/name.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "rules/junk.h"
#include "support/eight_bytes.h"

namespace talsift {

namespace {

constexpr int kNameEnd = kNameColumn + kNameWidth - 1;  // column 34

// The part of a trimmed Name field that goes with its marks, 0-based and
// inclusive; from is -1 when nothing goes. The first complete bracket pair
// with what it encloses, or everything from a cut mark ("/" or "<") on. An
// opening mark starts the pair anew, even after a closing one; two closing
// marks without an opening one before them end the search with nothing cut,
// and so does a cut mark at the very end (the character filter turns the
// marks left behind into spaces).
struct Remark {
  int from = -1;
  int to = -1;
};
Remark FindRemark(std::string_view field);

// What each byte is to the remark search, from the marks of name.h.
enum class RemarkMark : unsigned char { kNone, kOpening, kClosing, kCut };
constexpr std::array<RemarkMark, 256> kRemarkMarks = [] {
  std::array<RemarkMark, 256> marks{};
  for (const char c : kRemarkOpenings) marks[static_cast<unsigned char>(c)] = RemarkMark::kOpening;
  for (const char c : kRemarkClosings) marks[static_cast<unsigned char>(c)] = RemarkMark::kClosing;
  for (const char c : kRemarkCuts) marks[static_cast<unsigned char>(c)] = RemarkMark::kCut;
  return marks;
}();

// ------------------------------------------------------ the byte table

// The quick look for command words: each command word has a group of
// kGroupWidth bits, one for each of its letters (the bits past the end of a
// shorter word are set from the start), and a name holds every letter of a
// word, in either case, when the or-ed entries of its characters fill the
// word's group. Most names fill none; the others are looked at word by word.
// What it gains against the word-by-word search on every name, its plain
// form, is measured in bench/results/fast_paths.md.
constexpr std::size_t kGroupWidth = [] {
  std::size_t longest = 0;
  for (const std::string_view word : kCommandWords) longest = std::max(longest, word.size());
  return longest;
}();
constexpr std::size_t kGroupBits = kGroupWidth * kCommandWordCount;
// The groups share the byte table's entry with the classes and case forms.
constexpr std::size_t kFirstClassBit = 40;
static_assert(kGroupBits <= kFirstClassBit, "the command words' letter groups do not fit before the class bits");

constexpr std::uint64_t Bit(std::size_t n) { return std::uint64_t{1} << n; }

// The bits of one group, repeated in every group.
constexpr std::uint64_t InEveryGroup(std::uint64_t group) {
  std::uint64_t bits = 0;
  for (std::size_t w = 0; w < kCommandWordCount; ++w) bits |= group << (kGroupWidth * w);
  return bits;
}

constexpr std::uint64_t GroupsOf(unsigned char c) {
  std::uint64_t bits = 0;
  for (std::size_t w = 0; w < kCommandWordCount; ++w) {
    for (std::size_t k = 0; k < kCommandWords[w].size(); ++k) {
      if (static_cast<unsigned char>(kCommandWords[w][k]) == UpperChar(c)) bits |= Bit(kGroupWidth * w + k);
    }
  }
  return bits;
}

// The bits of the places past the end of each word.
constexpr std::uint64_t ShortWordFill() {
  std::uint64_t bits = 0;
  for (std::size_t w = 0; w < kCommandWordCount; ++w) {
    for (std::size_t k = kCommandWords[w].size(); k < kGroupWidth; ++k) bits |= Bit(kGroupWidth * w + k);
  }
  return bits;
}

// What each byte is to the name check, in one look-up: its command-word
// groups, its class, and its small form and capital by the case pairs.
enum : std::uint64_t {
  kGroups = Bit(kGroupBits) - 1,
  kMark = Bit(kFirstClassBit),         // a remark's mark: kRemarkOpenings, kRemarkClosings, kRemarkCuts
  kGap = Bit(kFirstClassBit + 1),      // a space, or a character a name does not keep
  kForeign = Bit(kFirstClassBit + 2),  // a gap other than a space
  kDot = Bit(kFirstClassBit + 3),
  kDash = Bit(kFirstClassBit + 4),
};
constexpr int kSmallShift = 48;
constexpr int kCapitalShift = kSmallShift + 8;
static_assert(kFirstClassBit + 5 <= kSmallShift);

constexpr std::array<std::uint64_t, 256> MakeByteTable() {
  std::array<std::uint64_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    std::uint64_t bits = GroupsOf(u);
    if (kRemarkMarks[u] != RemarkMark::kNone) bits |= kMark;
    if (!IsNameChar(u)) bits |= u == ' ' ? kGap : kGap | kForeign;
    if (u == '.') bits |= kDot;
    if (u == '-') bits |= kDash;
    bits |= std::uint64_t{SmallOf(u)} << kSmallShift | std::uint64_t{CapitalOf(u)} << kCapitalShift;
    table[u] = bits;
  }
  return table;
}

constexpr std::array<std::uint64_t, 256> kByteTable = MakeByteTable();

std::uint64_t EntryOf(char c) { return kByteTable[static_cast<unsigned char>(c)]; }
unsigned char SmallForm(std::uint64_t entry) { return static_cast<unsigned char>(entry >> kSmallShift); }
unsigned char CapitalForm(std::uint64_t entry) { return static_cast<unsigned char>(entry >> kCapitalShift); }
unsigned char CaseForm(std::uint64_t entry, bool capital) { return capital ? CapitalForm(entry) : SmallForm(entry); }

// True when the or-ed entries of a name fill a command word's group. In
// the build of the plain forms (TALSIFT_PLAIN_FAST_PATHS) every name is
// searched for the command words, which the quick look must agree with.
bool MayHoldCommandWord(std::uint64_t seen) {
#if TALSIFT_PLAIN_FAST_PATHS
  static_cast<void>(seen);
  return true;
#endif
  constexpr std::uint64_t kHigh = InEveryGroup(Bit(kGroupWidth - 1));  // the top bit of each group
  constexpr std::uint64_t kLow = InEveryGroup(Bit(kGroupWidth - 1) - 1);
  constexpr std::uint64_t kFill = ShortWordFill();
  const std::uint64_t missing = ~(seen | kFill) & kGroups;
  // The top bit of each group is set where a letter is missing: the sum of
  // a group's low bits carries into its top bit, never past it.
  const std::uint64_t nonzero = ((missing & kLow) + kLow) | missing;
  return (~nonzero & kHigh) != 0;
}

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

// ------------------------------------------------------------ the field

// The number of bits set (std::popcount is a library call on processors
// without an instruction for it).
int CountBits(std::uint32_t x) {
  x -= (x >> 1) & 0x55555555u;
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return static_cast<int>((x * 0x01010101u) >> 24);
}

// The Name column as read, in a copy of characters 8-39 of the line
// (counted from 0); a line that ends before character 40 reads as spaces
// past its end. The check
// reads the field here while it writes the line. The line was copied where it is just before the check, so it
// is read a word at a time at multiples of eight from its start: such a read
// stays inside one of the copy's stores instead of waiting for two of them.
class ColumnAsRead {
 public:
  explicit ColumnAsRead(const Text& line) {
    const int size = static_cast<int>(line.size());
    if (size >= kStart + static_cast<int>(sizeof chars_)) {
      for (int k = 0; k < 4; ++k) words_[k] = Load8(line.data() + kStart + 8 * k);
      for (int k = 0; k < 4; ++k) Store8(chars_ + 8 * k, words_[k]);
      return;
    }
    std::memset(chars_, ' ', sizeof chars_);
    if (size >= kNameColumn) {
      const int end = size < kNameEnd ? size : kNameEnd;
      std::memcpy(chars_ + kColumn, line.data() + kNameColumn - 1, static_cast<std::size_t>(end - (kNameColumn - 1)));
    }
    for (int k = 0; k < 4; ++k) words_[k] = Load8(chars_ + 8 * k);
  }
  ColumnAsRead(const ColumnAsRead&) = delete;
  ColumnAsRead& operator=(const ColumnAsRead&) = delete;

  const char* Chars() const { return chars_ + kColumn; }

  // Bit i set where the column's i-th character is not a space.
  std::uint32_t Filled() const {
    const std::uint32_t spaces = BytesEqualTo(words_[0], ' ') | BytesEqualTo(words_[1], ' ') << 8 |
                                 BytesEqualTo(words_[2], ' ') << 16 | BytesEqualTo(words_[3], ' ') << 24;
    return ~spaces >> kColumn & ((std::uint32_t{1} << kNameWidth) - 1);
  }

 private:
  static constexpr int kStart = 8;
  static constexpr int kColumn = kNameColumn - 1 - kStart;  // where the column starts in chars_

  char chars_[32];
  std::uint64_t words_[4];
};

// ------------------------------------------------------------- any name

// Any other name is cleaned by the rules in their order, a pass for each
// rule the name needs, in small forms; the capitals are set as it is
// written.
class Name {
 public:
  // The field without the cut part: every run of characters a name does
  // not keep is a gap; the gaps at both ends go and each other one becomes
  // one space, or none when the name is joined.
  Name(const char* field, int length, Remark cut, bool joined) {
    bool gap = false;
    if (cut.from < 0) {
      Squeeze(field, 0, length, joined, gap);
    } else {
      // The two sides of the cut part close up.
      Squeeze(field, 0, cut.from, joined, gap);
      Squeeze(field, cut.to + 1, length, joined, gap);
    }
  }
  Name(const Name&) = delete;
  Name& operator=(const Name&) = delete;

  // A space after every dot that is neither the first nor the last
  // character and has none yet; then the spaces directly before and after
  // the first "-" go.
  void SpaceDotsAndTidyDash() {
    if (seen_ & kDot) {
      char spaced[kMaxLength];
      int n = 0;
      for (int i = 0; i < length_; ++i) {
        spaced[n++] = chars_[i];
        if (chars_[i] == '.' && i >= 1 && i + 1 < length_ && chars_[i + 1] != ' ') spaced[n++] = ' ';
      }
      std::memcpy(chars_, spaced, static_cast<std::size_t>(n));
      length_ = n;
    }
    if (seen_ & kDash) {
      const int dash = static_cast<int>(View().find('-'));
      int from = dash;
      while (from > 0 && chars_[from - 1] == ' ') --from;
      int to = dash + 1;
      while (to < length_ && chars_[to] == ' ') ++to;
      chars_[from] = '-';
      std::memmove(chars_ + from + 1, chars_ + to, static_cast<std::size_t>(length_ - to));
      length_ -= (dash - from) + (to - dash - 1);
    }
  }

  // Writes the first 21 characters over the column of a line that reaches
  // past it, with a capital first and after every space and every "-" from
  // the second character on, and spaces after them up to end; true when
  // they hold a run of equal characters. A line that ends before column 34
  // gets the whole column.
  bool Write(Text& line, int end) const {
    const int written = length_ < kNameWidth ? length_ : kNameWidth;
    const bool in_place = static_cast<int>(line.size()) >= kNameEnd;
    if (!in_place) line.Truncate(kNameColumn - 1);
    RepeatWatch run;
    char last = 0;
    for (int i = 0; i < written; ++i) {
      const char c = chars_[i];
      const int capital = (i == 0) | ((i >= 2) & ((last == ' ') | (last == '-')));
      const unsigned char as_written = CaseForm(EntryOf(c), capital != 0);
      if (in_place) {
        line.Set(kNameColumn + i, as_written);
      } else {
        line.Append(static_cast<char>(as_written));
      }
      run.Take(static_cast<unsigned char>(c));
      last = c;
    }
    if (in_place) {
      for (int i = written; i < end; ++i) line.Set(kNameColumn + i, ' ');
    } else {
      while (static_cast<int>(line.size()) < kNameEnd) line.Append(' ');
    }
    return run.Found();
  }

  std::string_view View() const { return {chars_, static_cast<std::size_t>(length_)}; }
  int size() const { return length_; }
  int Gaps() const { return gaps_; }
  std::uint64_t Seen() const { return seen_; }  // the or-ed entries of the characters passed over

 private:
  // A space after every dot can at most double the trimmed field.
  static constexpr int kMaxLength = 2 * kNameWidth;

  void Squeeze(const char* field, int from, int to, bool joined, bool& gap) {
    for (int i = from; i < to; ++i) {
      const std::uint64_t entry = EntryOf(field[i]);
      seen_ |= entry;
      if (entry & kGap) {
        gap = length_ != 0;
        continue;
      }
      if (gap) {
        ++gaps_;
        if (!joined) chars_[length_++] = ' ';
        gap = false;
      }
      chars_[length_++] = static_cast<char>(SmallForm(entry));
    }
  }

  char chars_[kMaxLength];
  int length_ = 0;
  int gaps_ = 0;
  std::uint64_t seen_ = 0;
};

// Cleans any name; false means the record is rejected.
bool CleanName(const char* field, int length, std::optional<Name>& name) {
  Remark cut;
  name.emplace(field, length, cut, false);
  // The marks went as gaps until here.
  if (name->Seen() & kMark) {
    cut = FindRemark(std::string_view(field, static_cast<std::size_t>(length)));
    if (cut.from >= 0) name.emplace(field, length, cut, false);
  }
  if (name->size() < 2) return false;
  if (name->Gaps() + 1 >= kJoinedWords) name.emplace(field, length, cut, true);
  name->SpaceDotsAndTidyDash();
  return !(MayHoldCommandWord(name->Seen()) && HoldsCommandWord(name->View()));
}

}  // namespace

namespace {

Remark FindRemark(std::string_view field) {
  const int length = static_cast<int>(field.size());
  int marks = 0;
  int opening = 0;  // 1-based, 0 for none
  int closing = 0;
  for (int i = 1; i <= length && marks != 2; ++i) {
    const RemarkMark mark = kRemarkMarks[static_cast<unsigned char>(field[static_cast<std::size_t>(i - 1)])];
    if (mark == RemarkMark::kOpening) {
      opening = i;
      marks = 1;
    } else if (mark == RemarkMark::kClosing) {
      closing = i;
      ++marks;
    } else if (mark == RemarkMark::kCut) {
      opening = i;
      closing = length;
      marks = 2;
    }
  }
  Remark cut;
  if (marks != 2) return cut;
  const int a = opening < closing ? opening : closing;
  const int b = opening < closing ? closing : opening;
  if (a >= 1 && b > a) {
    cut.from = a - 1;
    cut.to = b - 1;
  }
  return cut;
}

}  // namespace

Reason CheckName(Text& line, const RunSettings& settings) {
  if (!settings.name_check) return Reason::kKept;
  const ColumnAsRead column(line);
  const std::uint32_t filled = column.Filled();
  if (filled == 0) return Reason::kShortName;
  const int begin = std::countr_zero(filled);
  const int end = 32 - std::countl_zero(filled);
  // An empty or one-character field is not worth a report entry.
  if (end - begin < 2) return Reason::kShortName;
  const std::uint32_t gaps = ~filled & ((std::uint32_t{1} << end) - (std::uint32_t{1} << begin));
  const int spaces = CountBits(gaps);
  if (spaces >= kManySpaces) return Reason::kName;

  std::optional<Name> name;
  if (!CleanName(column.Chars() + begin, end - begin, name)) return Reason::kName;
  return name->Write(line, end) ? Reason::kName : Reason::kKept;
}

}  // namespace talsift
