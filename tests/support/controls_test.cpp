// Controls as '?' in each kind of text.
#include "support/controls.h"

#include <gtest/gtest.h>

#include <string>

namespace talsift {
namespace {

TEST(ControlsShownAsQuestionMarks, EachKindOfTextKeepsItsCharactersAndLosesItsControls) {
  using enum TextBytes;
  struct Row {
    std::string text;
    TextBytes bytes;
    std::string shown;
  };
  const Row kRows[] = {
      // A screen clear, a tab, a bell, DEL and a line end.
      {"\x1b[2J", kCodePage437, "?[2J"},
      {"A\tB\x07\x7F\r\n", kEightBit, "A?B????"},
      {"DL1ABC", kUtf8, "DL1ABC"},
      // Code page 437: 128-255 are letters (0x9B is a cent sign, 0x9A an
      // U with umlaut).
      {"DK2\x9A"
       "BE\x9B",
       kCodePage437,
       "DK2\x9A"
       "BE\x9B"},
      // An 8-bit terminal obeys 0x9B as ESC [; 0xA0-0xFF are characters.
      {"\x9B"
       "2J\x85\xDC\xFF",
       kEightBit, "?2J?\xDC\xFF"},
      // UTF-8: U with umlaut (C3 9C) and the euro sign stay; U+009B (C2 9B)
      // is CSI; a lone continuation byte, a cut character, an overlong
      // form and a surrogate are no characters.
      {"DK2\xC3\x9C"
       "BE \xE2\x82\xAC",
       kUtf8,
       "DK2\xC3\x9C"
       "BE \xE2\x82\xAC"},
      {"\xC2\x9B"
       "2J\xC2\xA0",
       kUtf8, "?2J\xC2\xA0"},
      {"\x9B"
       "2J",
       kUtf8, "?2J"},
      {"A\xE2\x82", kUtf8, "A??"},
      {"\xC0\xAF\xED\xA0\x80", kUtf8, "?????"},
      {"\xF0\x9F\x98\x80\xF4\x90\x80\x80", kUtf8, "\xF0\x9F\x98\x80????"},
      {"", kUtf8, ""},
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(ControlsShownAsQuestionMarks(row.text, row.bytes), row.shown) << row.text;
  }
}

}  // namespace
}  // namespace talsift
