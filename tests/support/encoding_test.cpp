// Telling an export saved as UTF-8 from one in code page 437 (0x81
// u-umlaut, 0x84 a-umlaut, 0x94 o-umlaut, 0xE1 sharp s, 0xC4 box line).
#include "support/encoding.h"

#include <gtest/gtest.h>

#include <string_view>

namespace talsift {
namespace {

using namespace std::string_view_literals;

// A sample counts as UTF-8 if it starts with the whole byte-order mark, or if it holds at least
// one complete multi-byte sequence and no malformed one. Pure ASCII gives false, since nothing in
// it decides the matter. A sequence cut off by the end of the sample is forgiven but proves
// nothing: "abc" plus C3 gives false, while the same kind of cut after a complete u-umlaut gives
// true.
TEST(LooksUtf8, JudgesTheBytesOfTheSample) {
  struct Row {
    const char* what;
    std::string_view bytes;
    bool utf8;
  };
  // The sv suffix keeps the NUL inside "a\0b", where a plain C string would end. Some literals are
  // split because a hex escape takes in every hex digit after it: \xE1 followed directly by e
  // would be read as one number. The rows with more than 16 ASCII bytes in front check that a late
  // byte above 127 is still found.
  const Row rows[] = {
      {"nothing", ""sv, false},
      {"ASCII reads the same either way", "Call  Name\r\nDL1ABC  Hans\r\n"sv, false},
      {"NUL and control bytes are ASCII", "a\0b\x1A\x7F"sv, false},
      {"a byte-order mark alone", "\xEF\xBB\xBF"sv, true},
      {"a byte-order mark before Call",
       "\xEF\xBB\xBF"
       "Call  Name\r\n"sv,
       true},
      {"a byte-order mark decides even before code page 437", "\xEF\xBB\xBFM\x81nchen"sv, true},
      {"two bytes of a byte-order mark", "\xEF\xBB"sv, false},
      {"an umlaut in UTF-8", "M\xC3\xBCnchen"sv, true},
      {"three-byte euro sign", "5 \xE2\x82\xAC"sv, true},
      {"four-byte character", "\xF0\x9F\x98\x80"sv, true},
      {"the highest code point", "\xF4\x8F\xBF\xBF"sv, true},
      {"umlauts in code page 437", "M\x81nchen K\x94ln J\x84ger"sv, false},
      {"a code page 437 umlaut after blocks of ASCII", "DL1ABC       Hans   M\x81nchen 1"sv, false},
      {"UTF-8 in the last bytes, after blocks of ASCII", "0123456789abcdef M\xC3\xBC"sv, true},
      {"code page 437 in the last bytes, after UTF-8", "M\xC3\xBCnchen 0123456789 \x81"sv, false},
      {"sharp s in code page 437 before ASCII",
       "Stra\xE1"
       "e 1"sv,
       false},
      {"box lines in code page 437", "\xDA\xC4\xC4\xC4\xBF"sv, false},
      {"UTF-8 first, then one code page 437 byte", "M\xC3\xBCnchen K\x94ln"sv, false},
      {"a continuation byte alone", "\x80"sv, false},
      {"overlong two-byte slash", "\xC0\xAF"sv, false},
      {"overlong lead C1", "\xC1\xBF"sv, false},
      {"overlong three-byte form", "\xE0\x80\xAF"sv, false},
      {"a surrogate", "\xED\xA0\x80"sv, false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"sv, false},
      {"lead byte F5", "\xF5\x80\x80\x80"sv, false},
      {"a lead byte followed by ASCII",
       "\xC3"
       "A"sv,
       false},
      {"a three-byte lead with one continuation, then ASCII",
       "\xE2\x82"
       "A"sv,
       false},
      {"a sequence cut at the end of the sample", "M\xC3\xBCnchen \xE2\x82"sv, true},
      {"only a cut sequence", "abc\xC3"sv, false},
      {"a cut sequence that is already wrong", "M\xC3\xBCnchen \xE0\x80"sv, false},
  };
  for (const Row& row : rows) {
    // The trace names the row in words, since the raw bytes would be hard to read in a failure
    // message.
    SCOPED_TRACE(row.what);
    EXPECT_EQ(LooksUtf8(row.bytes), row.utf8);
  }
}

}  // namespace
}  // namespace talsift
