// The lines of --why: the code page 437 columns as text for the console
// and as UTF-8 in JSON, control characters kept off the terminal and
// escaped in JSON, and the mark of a record kept by KEEP.LST.
#include "app/why_listing.h"

#include <gtest/gtest.h>

#include <string>

namespace talsift {
namespace {

WhyRecord JunkName(std::string_view match, std::string_view column) {
  WhyRecord r;
  r.line_number = 12;
  r.reason = Reason::kName;
  r.call = Text(std::string_view("PA3XYC-7"));
  r.key = Text(std::string_view("PA3XYC"));
  r.rule = JunkRule::kRepeatedCharacter;
  r.match = Text(match);
  r.column = Text(column);
  return r;
}

TEST(WhyListing, ColumnsGoOutAsCodePage437TextAndAsUtf8Json) {
  // "Müüüller" in code page 437, with a tab, a quote, a backslash and DEL.
  const WhyRecord r = JunkName("\x81\x81\x81", "M\x81\x81\x81ller\t\"A\\B\"\x7F");
  EXPECT_EQ(WhyText(r, 20),
            "    12  PA3XYC (PA3XYC-7)  junk name: repeated character \"\x81\x81\x81\", Name "
            "\"M\x81\x81\x81ller?\"A\\B\"?\"");
  EXPECT_EQ(
      WhyJson(r, 20),
      "{\"line\":12,\"call\":\"PA3XYC-7\",\"key\":\"PA3XYC\",\"reason\":\"junk_name\",\"rule\":\"repeated character\","
      "\"match\":\"\xC3\xBC\xC3\xBC\xC3\xBC\",\"name\":\"M\xC3\xBC\xC3\xBC\xC3\xBCller\\u0009\\\"A\\\\B\\\"\\u007f\"}");
}

TEST(WhyListing, ARecordKeptByTheListIsKeptWithTheReasonItWouldGoFor) {
  WhyRecord r;
  r.line_number = 1234567;
  r.call = Text(std::string_view("DB0AB"));
  r.key = Text(std::string_view("DB0AB"));
  r.reason = Reason::kKept;
  r.would_go = Reason::kTooOld;
  r.date = Text(std::string_view(" 1-Nov-2026"));
  r.age_days = 51;
  EXPECT_EQ(WhyText(r, 20),
            "1234567  DB0AB   kept by KEEP.LST, would go: too old: \" 1-Nov-2026\", 51 days, Max_Age 20");
  EXPECT_EQ(WhyJson(r, 20),
            "{\"line\":1234567,\"call\":\"DB0AB\",\"key\":\"DB0AB\",\"reason\":\"kept\",\"date\":\" "
            "1-Nov-2026\",\"age_days\":51,"
            "\"max_age\":20,\"by_list\":true,\"would_go\":\"too_old\"}");
}

// The key of a --why=CALL comes from the command line: an escape in it
// would clear the screen, a code page 437 letter is the console's to convert.
TEST(WhyListing, TheNoRecordLineShowsTheGivenKeysControlsAsQuestionMarks) {
  struct Row {
    std::string_view key, line;
  };
  const Row kRows[] = {
      {"\x1B[2J", "?[2J: no record in OPER.ASC"},
      {"DL\t1\x7F", "DL?1?: no record in OPER.ASC"},
      {"DK2\x9A"
       "BE",
       "DK2\x9A"
       "BE: no record in OPER.ASC"},
  };
  for (const Row& row : kRows) EXPECT_EQ(NoRecordText(Text(row.key)), row.line);
}

}  // namespace
}  // namespace talsift
