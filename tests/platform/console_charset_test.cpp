// Code page 437 texts in the codeset of a terminal's locale.
#include "platform/console_charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace talsift {
namespace {

constexpr std::string_view kBox = "\xDA\xC4\xBF\xB3";  // the banner's corner, line, corner, side
constexpr std::string_view kJuergen = "J\x9ARGEN";     // with a capital U umlaut
constexpr std::string_view kStrasse =
    "Stra\xE1"
    "e";                                                 // with a sharp s
constexpr std::string_view kDoubleBox = "\xC9\xCD\xBB";  // a double-lined corner, line, corner

TEST(ConsoleCharset, EachCodesetShowsTheTextInItsOwnCharacters) {
  static constexpr struct {
    const char* codeset;
    std::string_view text;
    std::string_view shown;
  } kCases[] = {
      // ASCII: transliterated, and a plain letter where that finds nothing.
      {"ANSI_X3.4-1968", kBox, "+-+|"},
      {"ANSI_X3.4-1968", kJuergen, "JURGEN"},
      {"ANSI_X3.4-1968", kStrasse, "Strasse"},
      {"ANSI_X3.4-1968", kDoubleBox, "+=+"},
      {"ANSI_X3.4-1968", "plain ASCII stays ? as it is", "plain ASCII stays ? as it is"},
      {"UTF-8", kBox, "\u250C\u2500\u2510\u2502"},
      {"UTF-8", kJuergen, "J\u00DCRGEN"},
      {"UTF-8", kDoubleBox, "\u2554\u2550\u2557"},
      {"ISO-8859-1", kJuergen, "J\xDCRGEN"},
      {"ISO-8859-1", kBox, "+-+|"},
      // A codeset with box lines of its own uses them.
      {"KOI8-R", kBox, "\x82\x80\x83\x81"},
      {"KOI8-R", kJuergen, "JURGEN"},
      // A codeset iconv does not know gets the plain stand-ins.
      {"NO-SUCH-CODESET", kBox, "+-+|"},
      {"NO-SUCH-CODESET", kJuergen, "JURGEN"},
      {"NO-SUCH-CODESET", kStrasse, "Strase"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.codeset) + ": " + std::string(c.shown));
    const ConsoleCharset charset(c.codeset);
    std::string out = "before:";
    charset.Append(c.text, std::string_view::npos, out);
    EXPECT_EQ(out, "before:" + std::string(c.shown));
  }
}

TEST(ConsoleCharset, CutsAtTheColumnsGivenAndNeverInsideACharacter) {
  static constexpr struct {
    const char* codeset;
    std::string_view text;
    std::size_t columns;
    std::string_view shown;
    std::size_t used;
  } kCases[] = {
      {"ANSI_X3.4-1968", "Reading : ", 4, "Read", 4},
      {"ANSI_X3.4-1968", kBox, 0, "", 0},
      // "ss" takes two columns: with five, it does not fit after "Stra".
      {"ANSI_X3.4-1968", kStrasse, 5, "Stra", 4},
      {"ANSI_X3.4-1968", kStrasse, 6, "Strass", 6},
      // In UTF-8 a character of several bytes takes one column.
      {"UTF-8", kBox, 2, "\u250C\u2500", 2},
      {"UTF-8", kJuergen, 3, "J\u00DCR", 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.codeset) + ": " + std::string(c.shown));
    const ConsoleCharset charset(c.codeset);
    std::string out;
    EXPECT_EQ(charset.Append(c.text, c.columns, out), c.used);
    EXPECT_EQ(out, c.shown);
  }
}

// The command line's words go the other way: from the locale's codeset to
// code page 437, exactly, for --why=CALLS to find the export's callsigns.
TEST(LocaleWordCharset, TakesTheWordsFromTheLocalesCodesetIntoCodePage437) {
  const std::optional<std::string> none;
  static const struct {
    const char* codeset;
    std::string_view word;
    std::optional<std::string> in_cp437;
    TextBytes bytes;
  } kCases[] = {
      {"UTF-8",
       "DK2\u00DC"
       "BE",
       "DK2\x9A"
       "BE",
       TextBytes::kUtf8},
      {"UTF-8", "dl1abc,\u00E4\u00DF", "dl1abc,\x84\xE1", TextBytes::kUtf8},
      {"utf8",
       "DK2\u00DC"
       "BE",
       "DK2\x9A"
       "BE",
       TextBytes::kUtf8},
      // No code page 437 form (the euro sign), no UTF-8 at all, a cut
      // character: no key can hold it, and none is guessed.
      {"UTF-8", "DK2\u20AC", none, TextBytes::kUtf8},
      {"UTF-8",
       "DK2\xDC"
       "BE",
       none, TextBytes::kUtf8},
      {"UTF-8", "DK2\xC3", none, TextBytes::kUtf8},
      {"ISO-8859-1",
       "DK2\xDC"
       "BE",
       "DK2\x9A"
       "BE",
       TextBytes::kEightBit},
      {"ISO-8859-1", "\xA4", none, TextBytes::kEightBit},
      // The C locale, and a codeset iconv does not know: bytes as given.
      {"ANSI_X3.4-1968",
       "DK2\xC3\x9C"
       "BE\x1B",
       "DK2\xC3\x9C"
       "BE\x1B",
       TextBytes::kEightBit},
      {"NO-SUCH-CODESET", "DK2\xDC", "DK2\xDC", TextBytes::kEightBit},
      // Control characters are the same bytes in code page 437.
      {"UTF-8", "\x1B[2J", "\x1B[2J", TextBytes::kUtf8},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.codeset) + ": " + std::string(c.word));
    const LocaleWordCharset words(c.codeset);
    EXPECT_EQ(words.ToCp437(c.word), c.in_cp437);
    EXPECT_EQ(words.Bytes(), c.bytes);
  }
}

}  // namespace
}  // namespace talsift
