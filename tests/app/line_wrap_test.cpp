// Lines broken at their spaces for a narrow screen.
#include "app/line_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talsift {
namespace {

TEST(WrapAtSpaces, BreaksAtTheLastSpaceThatFitsAndKeepsTheIndent) {
  struct Row {
    const char* what;
    std::string text;
    std::size_t width;
    std::vector<std::string> rows;
  };
  // The width yields only to a single word longer than itself. When the indent is what leaves too
  // little room, the indent gives way: at width 19 the 9 letters of "Processed" leave 10 columns,
  // so every row is indented by 10.
  const Row kRows[] = {
      {"a text that fits stays as it is, its spaces too", "   a  b > ", 10, {"   a  b > "}},
      {"the indent begins every row",
       "       Now execute RELOAD OPER OPER.NEW TALSIFT.DAT",
       39,
       {"       Now execute RELOAD OPER OPER.NEW", "       TALSIFT.DAT"}},
      {"the last row keeps what follows its last word",
       "   Press 'Y' if parameters Ok or 'N' to end program > ",
       39,
       {"   Press 'Y' if parameters Ok or 'N' to", "   end program > "}},
      {"a run of spaces goes with the break, one inside a row stays", "ab   cd   ef", 8, {"ab   cd", "ef"}},
      {"an indent too wide for the longest word shrinks to what leaves room",
       "                Processed Records = 12345",
       19,
       {"          Processed", "          Records =", "          12345"}},
      {"a word longer than the row stands alone", "ab abcdefgh cd", 5, {"ab", "abcdefgh", "cd"}},
      {"and one that begins the text", "abcdefgh cd", 5, {"abcdefgh", "cd"}},
      {"a text with no space at all is left whole", "abcdefgh", 5, {"abcdefgh"}},
      {"a break exactly at the width", "abcde fghij", 5, {"abcde", "fghij"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(WrapAtSpaces(row.text, row.width), row.rows);
  }
}

}  // namespace
}  // namespace talsift
