// The command line: joined parameter text, option words, the age limit.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_console.h"

namespace talsift {
namespace {

Text Joined(std::vector<std::string_view> words) { return BuildParameterText(words); }

TEST(ParameterText, JoinsTrimsAndUpperCases) {
  EXPECT_EQ(Joined({"/a", "/rl", "/d30"}), "/A /RL /D30");
  EXPECT_EQ(Joined({"  /q ", "x\x84y"}), "/Q  X\x84Y");  // inner spaces stay; 128-255 unchanged
  EXPECT_EQ(Joined({""}), "");
  const std::string long_word(300, 'a');
  EXPECT_EQ(Joined({long_word, "/A"}).size(), 255u);  // cut to 255 characters: /A is lost
}

struct OptionRow {
  const char* text;  // ParameterText as built
  const char* hour;  // the clock's hour
  bool a, b, r, rl, e, l, n, q;
  const char* max_age_text;
  int max_age;
  ParsedOptions::Stop stop;
};

constexpr ParsedOptions::Stop kGo = ParsedOptions::Stop::kNone;
constexpr ParsedOptions::Stop kHelp = ParsedOptions::Stop::kHelp;
constexpr ParsedOptions::Stop kWrongHour = ParsedOptions::Stop::kWrongTimeSlice;

// clang-format off
constexpr OptionRow kOptionRows[] = {
    //text                 hour  A  B  R  RL E  L  N  Q  MaxAgeText age stop
    {"/A /RL /D30",         "10", 1, 0, 1, 1, 0, 0, 0, 0, "30",  30, kGo},
    {"/B /E /L /N /Q",      "10", 0, 1, 0, 0, 1, 1, 1, 1, "20",  20, kGo},
    {"/R",                  "10", 0, 0, 1, 0, 0, 0, 0, 0, "20",  20, kGo},
    {"/RS",                 "10", 0, 0, 1, 0, 0, 0, 0, 0, "20",  20, kGo},
    {"/RLX",                "10", 0, 0, 1, 0, 0, 0, 0, 0, "20",  20, kGo},
    {"/RL /RS",             "10", 0, 0, 1, 1, 0, 0, 0, 0, "20",  20, kGo},
    {"/ALL /BEEP",          "10", 1, 1, 0, 0, 0, 0, 0, 0, "20",  20, kGo},
    {"/A/B",                "10", 1, 0, 0, 0, 0, 0, 0, 0, "20",  20, kGo},
    {"A /X -Q QUIET",       "10", 0, 0, 0, 0, 0, 0, 0, 0, "20",  20, kGo},
    {"/D30 /D50",           "10", 0, 0, 0, 0, 0, 0, 0, 0, "50",  50, kGo},
    {"/Q /H /A",            "10", 0, 0, 0, 0, 0, 0, 0, 1, "20",  20, kHelp},
    {"/?",                  "10", 0, 0, 0, 0, 0, 0, 0, 0, "20",  20, kHelp},
    {"/HELP /A",            "10", 0, 0, 0, 0, 0, 0, 0, 0, "20",  20, kHelp},
    {"/L --HELP /A",        "10", 0, 0, 0, 0, 0, 1, 0, 0, "20",  20, kHelp},
    {"--VERSION -H --H",    "10", 0, 0, 0, 0, 0, 0, 0, 0, "20",  20, kGo},
    {"/A /T10",             "10", 1, 0, 0, 0, 0, 0, 0, 0, "20",  20, kGo},
    {"/A /T7",              "07", 1, 0, 0, 0, 0, 0, 0, 0, "20",  20, kGo},
    {"/A /T7",              "17", 1, 0, 0, 0, 0, 0, 0, 0, "20",  20, kWrongHour},
    {"/A /T",               "00", 1, 0, 0, 0, 0, 0, 0, 0, "20",  20, kGo},
    {"/A /T",               "01", 1, 0, 0, 0, 0, 0, 0, 0, "20",  20, kWrongHour},
    {"/RS /T03 /L",         "10", 0, 0, 1, 0, 0, 0, 0, 0, "20",  20, kWrongHour},
    // The hour is read after the first "/T" of the whole text, wherever it
    // stands: here inside the word /A/T05, so /T10 is judged as hour 05.
    {"/A/T05 /T10",         "05", 1, 0, 0, 0, 0, 0, 0, 0, "20",  20, kGo},
};
// clang-format on

TEST(ParseOptions, AppliesTheWordsInOrder) {
  for (const OptionRow& row : kOptionRows) {
    SCOPED_TRACE(std::string(row.text) + " at hour " + row.hour);
    const ParsedOptions p = ParseOptions(row.text, row.hour);
    EXPECT_EQ(p.stop, row.stop);
    const RunSettings& s = p.settings;
    EXPECT_EQ(s.auto_mode, row.a);
    EXPECT_EQ(s.beep, row.b);
    EXPECT_EQ(s.report_mode, row.r);
    EXPECT_EQ(s.LargeReport, row.rl);
    EXPECT_EQ(s.exclude_mode, row.e);
    EXPECT_EQ(s.make_liste, row.l);
    EXPECT_EQ(s.name_check, row.n);
    EXPECT_EQ(s.qth_check, row.q);
    EXPECT_EQ(s.MaxAgeText, row.max_age_text);
    if (row.stop == kGo) {
      EXPECT_EQ(s.max_age, row.max_age);
    }
  }
}

TEST(ParseOptions, AgeLimitBoundsAreComparedAsTexts) {
  struct Row {
    const char* word;
    const char* text;
    int age;
  };
  constexpr Row kRows[] = {
      {"/D30", "30", 30},    {"/D14", "14", 14},     {"/D98", "98", 98}, {"/D13", "20", 20},  {"/D99", "20", 20},
      {"/D5", "5", 5},       {"/D9", "9", 9},        {"/D05", "20", 20}, {"/D1", "20", 20},   {"/D100", "20", 20},
      {"/D140", "140", 140}, {"/D3650", "365", 365}, {"/D", "20", 20},   {"/DABC", "20", 20}, {"/D1A", "1A", 20},
      {"/D-5", "20", 20},    {"/D9\x84", "20", 20},  // 132 sorts after "9": an unsigned comparison
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.word);
    const ParsedOptions p = ParseOptions(row.word, "10");
    EXPECT_EQ(p.settings.MaxAgeText, row.text);
    EXPECT_EQ(p.settings.max_age, row.age);
  }
}

TEST(ShowHelpLines, ClearsTheScreenAndListsEveryOption) {
  FakeConsole console;
  ShowHelpLines(console);
  ASSERT_EQ(console.events.front(), "clear");
  ASSERT_EQ(console.lines.size(), 21u);
  EXPECT_EQ(console.lines[0], "  ");
  EXPECT_EQ(console.lines[1], "          \xDA" + std::string(35, '\xC4') + "\xBF     ");
  EXPECT_EQ(console.lines[2], "          \xB3 TALSIFT V1.09 -29-07-92 -by QQ9ZZ \xB3     ");
  EXPECT_EQ(console.lines[3], "          \xC0" + std::string(35, '\xC4') + "\xD9     ");
  EXPECT_EQ(console.lines[7], "    TALSIFT [/A] [/Txx] [/R] [/B] [/N] [/Q] [/Dyy]  ");
  EXPECT_EQ(console.lines[18], "             /Q    Checks if (Q)TH was entered ");
  EXPECT_EQ(console.lines[20], " ");
}

}  // namespace
}  // namespace talsift
