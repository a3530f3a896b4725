// Tests of the 255-character Text value and of the word, case, padding,
// squeezing, removing and dash operations, with code page 437 bytes above 127
// in every table (0x81 u-umlaut, 0x84 a-umlaut, 0x94 o-umlaut, 0x82 e-acute,
// 0xE1 sharp s, 0xDB full block, 0xFF non-breaking space).
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace talsift {
namespace {

using namespace std::string_view_literals;

// A text of n characters that differ from their neighbours, so that a cut or
// a shift in the wrong place shows; never a space.
std::string Pattern(std::size_t n, std::size_t offset = 0) {
  // These are 41 different characters, so a pattern repeats only after 41 places and a shift by
  // any smaller amount shows. The byte 0xFF is among them although code page 437 shows it as
  // blank: the word and trim tests rely on its not counting as a space.
  static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\x81\x84\x94\xE1\xFF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += kChars[(i + offset) % kChars.size()];
  return s;
}

// Zero copies give an empty string. The squeeze test uses this to build an expected text of
// exactly 255 characters from a three-character part.
std::string Repeat(std::string_view part, std::size_t copies) {
  std::string s;
  for (std::size_t i = 0; i < copies; ++i) s += part;
  return s;
}

// ---- The Text value ---------------------------------------------------------

TEST(TextValueTest, AssigningALongerStringKeepsTheLeading255) {
  // The loss must come off the end: keeping the last 255 of the 300 would start at index 45, which
  // is 'E' (45 - 41 = 4), and not at 'A'.
  const std::string long_text = Pattern(300);
  const Text t(long_text);
  EXPECT_EQ(t.size(), 255u);
  EXPECT_EQ(t.View(), std::string_view(long_text).substr(0, 255));

  // One value goes from short to full to empty to full again, so a length or characters left over
  // from the assignment before would show.
  Text u("short");
  u.Assign(long_text);
  EXPECT_EQ(u.View(), std::string_view(long_text).substr(0, 255));
  u.Assign("");
  EXPECT_TRUE(u.empty());
  // Exactly 255 characters is the largest text that loses nothing.
  u.Assign(Pattern(255));
  EXPECT_EQ(u.View(), Pattern(255));
}

// The result must be unsigned: where plain char is signed, 0x84 would come back as -124 instead of
// 132. Position 5 is the first one past this four-character text, and 0 the first one before it.
TEST(TextValueTest, AtIsOneBasedUnsignedAndZeroOutside) {
  Text t("A\x84\xE1\xFF"sv);
  EXPECT_EQ(t.At(1), 'A');
  EXPECT_EQ(t.At(2), 132);
  EXPECT_EQ(t.At(3), 225);
  EXPECT_EQ(t.At(4), 255);
  EXPECT_EQ(t.At(0), 0);
  EXPECT_EQ(t.At(-1), 0);
  EXPECT_EQ(t.At(5), 0);
  // Set replaces one character in place, also counted from 1; the length stays 4. The value 142 is
  // the byte 0x8E.
  t.Set(1, 142);
  t.Set(4, 'z');
  EXPECT_EQ(t.View(), "\x8E\x84\xE1z"sv);
}

TEST(TextValueTest, AppendKeepsTheFirst255Characters) {
  // 250 characters leave room for five of the eight appended: 0x84, b, c, d and e go in, while f,
  // g and h are dropped. The part that fits is kept, so an append is not all or nothing.
  Text t(Pattern(250));
  // The literal is in two pieces because a hex escape takes every hex digit that follows it:
  // written as one, b to f would become part of the escape. Other literals in these tables are
  // split for the same reason.
  t.Append(
      "\x84"
      "bcdefgh"sv);
  EXPECT_EQ(t.size(), 255u);
  EXPECT_EQ(t.View(), Pattern(250) +
                          "\x84"
                          "bcde");
  // Once the text is full, both the string and the single-character append leave it unchanged.
  t.Append("more");
  t.Append('x');
  EXPECT_EQ(t.View(), Pattern(250) +
                          "\x84"
                          "bcde");

  // A default-made Text starts empty, and appending nothing in between must not disturb what
  // follows.
  Text u;
  u.Append('\xE1');
  u.Append("");
  u.Append("ab"sv);
  EXPECT_EQ(u.View(),
            "\xE1"
            "ab"sv);
}

// Positions count from 1. A count that runs past the end is cut short, but a start outside the
// text deletes nothing at all: position 0 with count 2 does not remove the first character.
// Substring differs here, since it moves a low start up to 1.
TEST(TextValueTest, EraseDeletesInsideTheTextOnly) {
  struct Row {
    int pos;
    int count;
    std::string_view expected;
  };
  static constexpr std::string_view kText =
      "AB\x84"
      "DE\xE1";
  static constexpr Row kRows[] = {
      {1, 1,
       "B\x84"
       "DE\xE1"},  // first character
      {6, 1,
       "AB\x84"
       "DE"},  // last character
      {3, 2, "ABE\xE1"},
      {4, 10, "AB\x84"},  // count past the end stops there
      {1, 6, ""},
      {7, 1,
       "AB\x84"
       "DE\xE1"},  // one past the end: nothing
      {0, 2,
       "AB\x84"
       "DE\xE1"},  // before the start: nothing
      {-3, 2,
       "AB\x84"
       "DE\xE1"},
      {2, 0,
       "AB\x84"
       "DE\xE1"},
      {2, -1,
       "AB\x84"
       "DE\xE1"},
  };
  for (const Row& row : kRows) {
    // EXPECT_EQ lets the loop run on after a failure, so the trace is what tells which row failed.
    SCOPED_TRACE(testing::Message() << "pos " << row.pos << " count " << row.count);
    // Erase changes the text in place, so each row needs a fresh copy of the sample.
    Text t(kText);
    t.Erase(row.pos, row.count);
    EXPECT_EQ(t.View(), row.expected);
  }
}

// The three lengths run downwards because each call works on what the one before left: 10 is above
// the size of 5 and changes nothing, 3 cuts, and 0 empties.
TEST(TextValueTest, TruncateOnlyShortens) {
  Text t(
      "AB\x94"
      "CD"sv);
  t.Truncate(10);
  EXPECT_EQ(t.View(),
            "AB\x94"
            "CD"sv);
  t.Truncate(3);
  EXPECT_EQ(t.View(), "AB\x94"sv);
  t.Truncate(0);
  EXPECT_TRUE(t.empty());
}

// A start below 1 is raised to 1 without shortening the count: start -5 with count 2 still gives
// "HE". In the record rows the call sign and its padding fill 13 places, so a column of 21 from
// place 14 finds only the four letters of "Hans", or nothing when the line ends earlier.
TEST(TextValueTest, SubstringNeverFails) {
  struct Row {
    std::string_view text;
    int p;
    int n;
    std::string_view expected;
  };
  static constexpr Row kRows[] = {
      {"HELLO", 1, 3, "HEL"},
      {"HELLO", 2, 3, "ELL"},
      {"HELLO", 0, 2, "HE"},  // p below 1 counts as 1
      {"HELLO", -5, 2, "HE"},
      {"HELLO", 5, 1, "O"},
      {"HELLO", 6, 1, ""},  // p beyond the end
      {"HELLO", 300, 1, ""},
      {"HELLO", 4, 10, "LO"},  // n past the end stops at the end
      {"HELLO", 3, 0, ""},
      {"HELLO", 3, -1, ""},
      {"", 1, 5, ""},
      {"K\x84se \xE1", 2, 4, "\x84se "},
      // A column of a short record line is shorter or empty.
      {"DL1ABC       Hans", 14, 21, "Hans"},
      {"DL1ABC", 14, 21, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.text << " p " << row.p << " n " << row.n);
    EXPECT_EQ(Substring(row.text, row.p, row.n), row.expected);
  }
}

// The needle comes first, the text searched second. The result counts from 1, with 0 for not
// found. An empty needle is found at 1 in "ABC" but gives 0 in an empty text, so a caller cannot
// take it as always found.
TEST(TextValueTest, FindTextGivesTheFirstPositionCaseSensitively) {
  struct Row {
    std::string_view needle;
    std::string_view hay;
    int expected;
  };
  static constexpr Row kRows[] = {
      {"B", "ABCB", 2},       {"CB", "ABCB", 3},      {"ABCB", "ABCB", 1}, {"b", "ABCB", 0},
      {"ABCBX", "ABCB", 0},   {"", "ABC", 1},         {"", "", 0},         {"A", "", 0},
      {"\x84", "K\x84se", 2}, {"\x8E", "K\x84se", 0}, {"-", "A\tB-C-", 4},
  };
  for (const Row& row : kRows) {
    // The quotes make an empty needle or text visible in the failure message.
    SCOPED_TRACE(testing::Message() << '"' << row.needle << "\" in \"" << row.hay << '"');
    EXPECT_EQ(FindText(row.needle, row.hay), row.expected);
  }
}

// Compared as signed characters, 0x80 would be -128 and sort before 'z'. Equal texts must give
// false, because the standard sorting functions need a strict order.
TEST(TextValueTest, TextsCompareAsUnsignedBytes) {
  EXPECT_TRUE(TextLess("z", "\x80"));  // 122 < 128
  EXPECT_FALSE(TextLess("\xE1", "z"));
  EXPECT_TRUE(TextLess("AB", "ABC"));  // a proper beginning is smaller
  EXPECT_FALSE(TextLess("ABC", "AB"));
  EXPECT_FALSE(TextLess("AB", "AB"));
  EXPECT_TRUE(TextLess("", "A"));
  EXPECT_TRUE(TextLess("DL1\x7F", "DL1\x81"));
}

// ---- Word operations --------------------------------------------------------

TEST(WordTest, WordsAreRunsOfNonSpaces) {
  struct Row {
    std::string_view text;
    std::vector<std::string_view> words;
  };
  // The vectors of words keep this table from being static constexpr like the others. The row with
  // a NUL needs its sv suffix, as a view made from a plain literal would end at the NUL.
  const Row rows[] = {
      {"", {}},
      {"     ", {}},
      {"   HELLO   WORLD  ", {"HELLO", "WORLD"}},
      {"x", {"x"}},
      {"A\tB", {"A\tB"}},  // a tab is a word character
      {"\tCall sign", {"\tCall", "sign"}},
      {"a,b. c;", {"a,b.", "c;"}},
      {"M\x81ller Stra\xE1"
       "e",
       {"M\x81ller",
        "Stra\xE1"
        "e"}},
      {"\xFF \xFF\xFF", {"\xFF", "\xFF\xFF"}},  // 255 is not a space
      {"A\0B C"sv, {"A\0B"sv, "C"}},
      {" \x01\x1A ", {"\x01\x1A"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << '"' << row.text << '"');
    const int count = static_cast<int>(row.words.size());
    EXPECT_EQ(WordCount(row.text), count);
    // Words count from 1 and the vector from 0, hence the n - 1 below. For a text without words
    // this loop does not run, and n = 1 is then tried among the numbers that must give nothing.
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(WordView(row.text, n), row.words[static_cast<std::size_t>(n - 1)]);
    }
    // Beyond the last word, and n below 1, there is no word.
    for (int n : {count + 1, count + 2, 0, -1, -32768, 32767}) {
      SCOPED_TRACE(n);
      EXPECT_TRUE(WordView(row.text, n).empty());
    }
  }
}

// The pattern holds no space, so all 255 characters are one word and its end is the end of the
// text, with no space to stop at.
TEST(WordTest, OneWordFillingTheWholeText) {
  const std::string word = Pattern(255);
  EXPECT_EQ(WordCount(word), 1);
  EXPECT_EQ(WordView(word, 1), word);
  EXPECT_TRUE(WordView(word, 2).empty());
}

TEST(WordTest, HundredTwentyEightOneLetterWords) {
  std::string text;
  // 128 letters and 127 single spaces make 255 characters, the most words such a text can hold.
  // The letters start over after 26, so word 27 is "a" again; the last is 0x9A to tell it from the
  // rest.
  for (int i = 0; i < 128; ++i) {
    if (i != 0) text += ' ';
    text += static_cast<char>(i == 127 ? '\x9A' : 'a' + i % 26);
  }
  // ASSERT ends the test here if the length is off, since the counts below would then mean
  // nothing.
  ASSERT_EQ(text.size(), 255u);
  EXPECT_EQ(WordCount(text), 128);
  EXPECT_EQ(WordView(text, 1), "a");
  EXPECT_EQ(WordView(text, 27), "a");
  EXPECT_EQ(WordView(text, 28), "b");
  EXPECT_EQ(WordView(text, 128), "\x9A");
  EXPECT_TRUE(WordView(text, 129).empty());
}

TEST(TrimTest, SpacesGoFromBothEnds) {
  struct Row {
    std::string_view text;
    std::string_view expected;
  };
  static constexpr Row kRows[] = {
      {" a ", "a"},
      {"a", "a"},
      {"  a", "a"},
      {"a  ", "a"},
      {"   a  b   ", "a  b"},  // inner spaces stay
      {"\ta\t", "\ta\t"},      // only the space is trimmed
      {" \t a \t ", "\t a \t"},
      {"  \x84\xE1  ", "\x84\xE1"},
      {" \xFF ", "\xFF"},
      {"\xFF\xFF", "\xFF\xFF"},
      {"", ""},
      {"    ", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << '"' << row.text << '"');
    // The same rows run through both trimming functions, which must agree.
    EXPECT_EQ(TrimSpaces(row.text).View(), row.expected);
    EXPECT_EQ(TrimView(row.text), row.expected);
  }
}

TEST(TrimTest, A255CharacterTextKeepsItsLength) {
  // One space, 253 characters and one space fill the text completely; only the two spaces go.
  EXPECT_EQ(TrimSpaces(std::string(" ") + Pattern(253) + " ").View(), Pattern(253));
  EXPECT_EQ(TrimSpaces(Pattern(255)).View(), Pattern(255));
}

// ---- Case operations --------------------------------------------------------

TEST(CaseTest, UpperCaseChangesOnlyAToZ) {
  struct Row {
    std::string_view text;
    std::string_view upper;
  };
  // The neighbours catch a range that is one too wide: '`' is 96 and would become '@' (64), and
  // '{' is 123 and would become '[' (91).
  static constexpr Row kRows[] = {
      {"", ""},
      {"abcxyz", "ABCXYZ"},
      {"ABC 123 .,;-!", "ABC 123 .,;-!"},
      {"`{@[", "`{@["},  // the neighbours of a-z and A-Z
      {"\x84\x94\x81", "\x84\x94\x81"},
      {"\x82\xE1", "\x82\xE1"},          // e-acute and sharp s stay
      {"\x8E\x99\x9A", "\x8E\x99\x9A"},  // already upper case
      {"m\x81nchen", "M\x81NCHEN"},
      {"k\x94ln a.\tr.", "K\x94LN A.\tR."},
      {"\xA0\xA4\x87\xFF", "\xA0\xA4\x87\xFF"},  // other accents stay
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << '"' << row.text << '"');
    EXPECT_EQ(UpperCase(row.text).View(), row.upper);
  }
}

TEST(CaseTest, EveryByteFollowsTheRule) {
  // Bytes 1 to 255 make a text of exactly 255 characters.
  std::string text, upper;
  // Byte 0 is left out because 256 characters would lose the last one.
  for (int b = 1; b <= 255; ++b) {
    const unsigned char c = static_cast<unsigned char>(b);
    text += static_cast<char>(c);
    // The expected text is worked out here from the rule alone: 'a' is 97 and becomes 65, 'A';
    // anything outside a to z is copied.
    upper += static_cast<char>(c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c);
  }
  EXPECT_EQ(UpperCase(text).View(), upper);
  EXPECT_EQ(UpperChar(129), 129);
}

// ---- Padding ----------------------------------------------------------------

TEST(PadTest, PadLeftAlignsToTheRight) {
  struct Row {
    std::string_view text;
    int width;
    char fill;
    std::string_view expected;
  };
  static constexpr Row kRows[] = {
      {"", 2, '0', "00"},
      {"5", 2, '0', "05"},
      {"12", 2, '0', "12"},
      {"123", 2, '0', "23"},  // a number too long keeps its rightmost digits
      {" 7", 2, '0', " 7"},   // spaces are not replaced
      {"", 1, ' ', " "},
      {"abc", 0, '0', ""},
      {"abc", -1, '0', ""},
      {"abc", -32768, '0', ""},
      {"\x84", 3, '\xDB', "\xDB\xDB\x84"},
      {"M\x81ller", 3, '.', "ler"},
      {"\xE1", 1, '0', "\xE1"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << '"' << row.text << "\" width " << row.width);
    EXPECT_EQ(PadLeft(row.text, row.width, row.fill).View(), row.expected);
  }
}

// A longer text loses its right end here: "abc" in width 2 gives "ab". Width 0 empties the text,
// but a negative width returns it whole, unlike PadLeft.
TEST(PadTest, PadRightAlignsToTheLeft) {
  struct Row {
    std::string_view text;
    int width;
    char fill;
    std::string_view expected;
  };
  static constexpr Row kRows[] = {
      {"", 21, ' ', "                     "},
      {"Hans M\x81ller", 14, ' ', "Hans M\x81ller   "},
      {"M\x81ller", 8, '.', "M\x81ller.."},
      {"ab", 2, '.', "ab"},
      {"abc", 2, '.', "ab"},
      {"", 3, '\xDB', "\xDB\xDB\xDB"},
      {"abc", 0, ' ', ""},
      {"abc", -1, ' ', "abc"},  // a negative width leaves the text as it is
      {"\xE1x ", -32768, '.', "\xE1x "},
      {"", -1, '.', ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << '"' << row.text << "\" width " << row.width);
    EXPECT_EQ(PadRight(row.text, row.width, row.fill).View(), row.expected);
  }
}

TEST(PadTest, ColumnWidthsAndWidthsAbove255) {
  const std::string thirty = Pattern(30);
  EXPECT_EQ(PadRight(thirty, 21, ' ').View(), thirty.substr(0, 21));
  EXPECT_EQ(PadRight("DL", 78, ' ').View(), "DL" + std::string(76, ' '));

  for (int width : {256, 300, 32767}) {
    SCOPED_TRACE(width);
    // The width must be limited to 255 before the fill is counted. Filling for width 300 first
    // would put 298 stars in front, and the cut at 255 would then lose the text itself.
    EXPECT_EQ(PadLeft("a\x84", width, '*').View(), std::string(253, '*') + "a\x84");
    EXPECT_EQ(PadRight("a\x84", width, '-').View(), "a\x84" + std::string(253, '-'));
    EXPECT_EQ(PadLeft(Pattern(255), width, '*').View(), Pattern(255));
    EXPECT_EQ(PadRight(Pattern(255), width, '*').View(), Pattern(255));
  }
  // The two rightmost characters are at indexes 253 and 254.
  EXPECT_EQ(PadLeft(Pattern(255), 2, '0').View(), Pattern(255).substr(253));
  EXPECT_EQ(PadLeft("", 255, '0').View(), std::string(255, '0'));
}

// ---- Squeezing --------------------------------------------------------------

TEST(SqueezeTest, InnerRunsBecomeNSpaces) {
  struct Row {
    std::string_view text;
    int n;
    std::string_view expected;
  };
  static constexpr Row kRows[] = {
      {"  ab  cd   ef  ", 1, "ab cd ef"},
      {"    ", 1, ""},
      {"", 1, ""},
      {"", 5, ""},
      {"word", 1, "word"},
      {" word ", 0, "word"},
      {"a b", 0, "ab"},
      {"a   b  c", 0, "abc"},
      {"a b", -3, "ab"},   // below 0 counts as 0
      {"a b", 2, "a  b"},  // even a single space becomes two
      {"a   b  c", 2, "a  b  c"},
      {"a\tb  c", 1, "a\tb c"},  // a tab is copied like a letter
      {"\t a  \t", 1, "\t a \t"},
      {" M\x81ller   \xE1 ", 1, "M\x81ller \xE1"},
      {"\xFF  \xFF", 1, "\xFF \xFF"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << '"' << row.text << "\" n " << row.n);
    EXPECT_EQ(SqueezeSpaces(row.text, row.n).View(), row.expected);
  }
}

TEST(SqueezeTest, WritingStopsAt255Characters) {
  // n above 254 counts as 254; the second letter no longer fits.
  for (int n : {254, 255, 300, 32767}) {
    SCOPED_TRACE(n);
    // The letter and 254 spaces already make 255. The spaces written before the lost letter stay,
    // so a cut result can end in spaces.
    EXPECT_EQ(SqueezeSpaces("a \x84", n).View(), std::string(1, 'a') + std::string(254, ' '));
  }
  // One space fewer leaves exactly one place for the second letter: 1 + 253 + 1 = 255.
  EXPECT_EQ(SqueezeSpaces("a \x84", 253).View(), std::string(1, 'a') + std::string(253, ' ') + "\x84");

  // The cut falls in the middle of a run of spaces...
  std::string letters = "x";
  for (int i = 1; i < 128; ++i) letters += " x";
  ASSERT_EQ(letters.size(), 255u);
  EXPECT_EQ(SqueezeSpaces(letters, 1).View(), letters);
  // Each letter with its two spaces takes three places, and 85 times 3 is 255. The other 43
  // letters are lost, and the last two spaces are not trimmed.
  EXPECT_EQ(SqueezeSpaces(letters, 2).View(), Repeat("x  ", 85));

  // ...or in the middle of a word.
  const std::string word = Pattern(250);
  // The first letter and ten spaces use 11 places, which leaves 244 of the word's 250 characters.
  EXPECT_EQ(SqueezeSpaces(std::string("a ") + word, 10).View(),
            std::string(1, 'a') + std::string(10, ' ') + word.substr(0, 244));
}

// ---- Removing ---------------------------------------------------------------

TEST(RemoveCharTest, EveryEqualCharacterGoes) {
  struct Row {
    std::string_view text;
    char c;
    std::string_view expected;
  };
  static constexpr Row kRows[] = {
      {"a b c", ' ', "abc"},
      {"   ", ' ', ""},
      {"", ' ', ""},
      {"aAa", 'a', "A"},  // no case folding
      {"a\tb", ' ', "a\tb"},
      {"M\x81ller", '\x81', "Mller"},
      {"\x84\x8E\x84", '\x84', "\x8E"},
      {"\x84\x8E", '\x8E', "\x84"},
      {"Hans M\x81ller ", ' ', "HansM\x81ller"},
  };
  for (const Row& row : kRows) {
    // The character is shown as a number, since a space or a byte above 127 would be hard to read
    // in the message.
    SCOPED_TRACE(testing::Message() << '"' << row.text << "\" without " << static_cast<int>(row.c));
    EXPECT_EQ(RemoveChar(row.text, row.c).View(), row.expected);
  }
}

struct DashCase {
  std::string_view text;
  std::string_view tidied;
};

// Spaces go only where they touch the first dash: "  - A" loses its leading ones for that reason,
// while "A B" has no dash and keeps its space. In "A - B - C" the second dash keeps both of its
// spaces.
constexpr DashCase kDashCases[] = {
    {"A - B", "A-B"},
    {"A- B", "A-B"},
    {"A -B", "A-B"},
    {"A-B", "A-B"},
    {"A   -   B", "A-B"},
    {"A - B - C", "A-B - C"},  // only the first dash
    {"  - A", "-A"},
    {"A -  ", "A-"},
    {"-", "-"},
    {"", ""},
    {"A B", "A B"},
    {"M\x81ller - Stra\xE1"
     "e",
     "M\x81ller-Stra\xE1"
     "e"},
    {"\x84 - \x94", "\x84-\x94"},
};

TEST(TidyDash, RemovesTheSpacesAroundTheFirstDash) {
  for (const DashCase& row : kDashCases) {
    SCOPED_TRACE(row.text);
    // TidyDash works in place and returns nothing that is checked here, so it gets a Text of its
    // own for each row.
    Text text(row.text);
    TidyDash(text);
    EXPECT_EQ(text.View(), row.tidied);
  }
}

}  // namespace
}  // namespace talsift
