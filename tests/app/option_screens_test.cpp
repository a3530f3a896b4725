// The help screen and the settings summary.
#include "app/option_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/fake_console.h"

namespace talsift {
namespace {

// Whole vectors are compared, so the wording, the order of the options, the padding of the values
// and the closing line of one space are all fixed here.
TEST(ShowSettings, AllOffAndAllOn) {
  FakeConsole off;
  ShowSettings(off, RunSettings{});
  const std::vector<std::string> kOff = {
      "Report_Mode  = OFF -Not writing any report",
      "Auto_Mode    = OFF -Stops which may require keyboard action",
      "Beep         = OFF -No tone signals",
      "Exclude_Mode = OFF -Not excluding any calls",
      "Make_Liste   = OFF -Not building List of valid Calls",
      "Name_Check   = OFF -Operator Names left as found in OPER.ASC",
      "QTH_Check    = OFF -QTH not checked or changed",
      "Max_Age      = 20  -Max. Number of 'No-Connect-Days'",
      " ",
  };
  EXPECT_EQ(off.lines, kOff);

  RunSettings all;
  // large_report only chooses the wording of a report that is on, so report_mode is set with it.
  all.auto_mode = all.beep = all.report_mode = all.large_report = all.exclude_mode = true;
  all.make_list = all.name_check = all.qth_check = true;
  // Only the text of the age is set, not the number max_age, so the 30 expected below comes from
  // the text.
  all.max_age_text = Text(std::string_view("30"));
  // A second console is needed because FakeConsole keeps adding to its lines.
  FakeConsole on;
  ShowSettings(on, all);
  const std::vector<std::string> kOn = {
      "Report_Mode  = ON  -Writing a large report for debugging purposes",
      "Auto_Mode    = ON  -No Stops, no keyboard action required",
      "Beep         = ON  -Tone signal when done",
      "Exclude_Mode = ON  -Excluding LOCKOUT.LST calls from OPER.ASC",
      "Make_Liste   = ON  -Built List accepted Calls",
      "Name_Check   = ON  -Checking if name is Ok -Modifying Names",
      "QTH_Check    = ON  -Checking QTH -Writing back in Upper Case",
      "Max_Age      = 30  -Max. Number of 'No-Connect-Days'",
      " ",
  };
  EXPECT_EQ(on.lines, kOn);
}

TEST(ShowSettings, ReportSizeAndAgeText) {
  struct Row {
    bool large;
    const char* age_text;
    const char* first;
    const char* age_line;
  };
  // The age is shown in two characters, the last two of its text, with a zero in front of a single
  // one: "5" gives 05, "365" gives 65, and "1A" stays as it is, number or not.
  constexpr Row kRows[] = {
      {false, "5", "Report_Mode  = ON  -Writing a small report for debugging purposes",
       "Max_Age      = 05  -Max. Number of 'No-Connect-Days'"},
      {true, "365", "Report_Mode  = ON  -Writing a large report for debugging purposes",
       "Max_Age      = 65  -Max. Number of 'No-Connect-Days'"},
      {false, "1A", "Report_Mode  = ON  -Writing a small report for debugging purposes",
       "Max_Age      = 1A  -Max. Number of 'No-Connect-Days'"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.age_text);
    RunSettings s;
    s.report_mode = true;
    s.large_report = row.large;
    s.max_age_text = Text(std::string_view(row.age_text));
    FakeConsole console;
    ShowSettings(console, s);
    // The report line comes first and the age line eighth, just before the closing blank one; at()
    // throws if the summary is shorter.
    EXPECT_EQ(console.lines.at(0), row.first);
    EXPECT_EQ(console.lines.at(7), row.age_line);
  }
}

TEST(ShowHelpLines, ClearsTheScreenAndListsEveryOption) {
  FakeConsole console;
  ShowHelpLines(console);
  ASSERT_EQ(console.events.front(), "clear");
  ASSERT_EQ(console.lines.size(), 22u);
  EXPECT_EQ(console.lines[0], "  ");
  // The frame is drawn in code page 437 bytes: 35 horizontal strokes between two corners, the same
  // as the 35 characters between the upright strokes of the title row.
  EXPECT_EQ(console.lines[1], "          \xDA" + std::string(35, '\xC4') + "\xBF     ");
  EXPECT_EQ(console.lines[2], "          \xB3 TALSIFT V1.09 -29-07-92 -by QQ9ZZ \xB3     ");
  EXPECT_EQ(console.lines[3], "          \xC0" + std::string(35, '\xC4') + "\xD9     ");
  EXPECT_EQ(console.lines[7], "    TALSIFT [/A] [/Txx] [/R] [/B] [/N] [/Q] [/Dyy]  ");
  // The hour of /T is the host's local time, not UTC: the help says which.
  EXPECT_EQ(console.lines[15], "             /Txx  (T)ime slice the program will work, e.g. /T02 = 02..03");
  EXPECT_EQ(console.lines[16], "                   local time (TZ), the clock of cron and systemd timers");
  EXPECT_EQ(console.lines[19], "             /Q    Checks if (Q)TH was entered ");
  EXPECT_EQ(console.lines[21], " ");

  // The Unix words' screen: the same lines, then the long words.
  FakeConsole unix_console;
  ShowHelpLines(unix_console, true);
  // More than 22 lines must exist before the range of the first 22 and the heading at index 22 can
  // be read.
  ASSERT_GT(unix_console.lines.size(), 22u);
  EXPECT_EQ(std::vector<std::string>(unix_console.lines.begin(), unix_console.lines.begin() + 22), console.lines);
  EXPECT_EQ(unix_console.lines[22], "    Long options, Unix style:");
  for (const std::string& line : unix_console.lines) EXPECT_LE(line.size(), 79u) << line;
  // Every long word, each at the start of its entry.
  for (const char* word : {"--preview", "--json", "--why[=CALLS]", "--max-drop=PCT", "--backup[=N]", "--threads=N",
                           "--version", "--help"}) {
    // The count must be exactly 1, so a word that is missing and one that is listed twice both
    // fail.
    EXPECT_EQ(std::count_if(unix_console.lines.begin(), unix_console.lines.end(),
                            [word](const std::string& line) {
                              // The indent in front leaves out a word merely mentioned in another
                              // entry's text, and the space behind it leaves out a longer word
                              // that begins the same way.
                              return line.starts_with(std::string("             ") + word + " ");
                            }),
              1)
        << word;
  }
}

}  // namespace
}  // namespace talsift
