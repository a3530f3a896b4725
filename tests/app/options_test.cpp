// The command line: joined parameter text, option words, the age limit.
#include "app/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/fake_console.h"

namespace talsift {
namespace {

Text Joined(std::vector<std::string_view> words) { return BuildParameterText(words); }

// The words of one parameter, as a command line given in one piece.
ParsedOptions Parse(std::string_view text, std::string_view hour) {
  return ParseOptions(std::vector<std::string_view>{text}, hour);
}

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
constexpr ParsedOptions::Stop kUsage = ParsedOptions::Stop::kUsage;
constexpr ParsedOptions::Stop kAgeNotTaken = ParsedOptions::Stop::kAgeNotTaken;
constexpr ParsedOptions::Stop kVersion = ParsedOptions::Stop::kVersion;

// clang-format off
constexpr OptionRow kOptionRows[] = {
    //text                 hour  A  B  R  RL E  L  N  Q  max_age_text age stop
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
    {"-HX -HELPS /A",       "10", 1, 0, 0, 0, 0, 0, 0, 0, "20",  20, kGo},
    // The Unix habit asks for help, not for a run.
    {"/A -H",               "10", 1, 0, 0, 0, 0, 0, 0, 0, "20",  20, kHelp},
    {"-? /A",               "10", 0, 0, 0, 0, 0, 0, 0, 0, "20",  20, kHelp},
    {"/L -HELP /A",         "10", 0, 0, 0, 0, 0, 1, 0, 0, "20",  20, kHelp},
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
    const ParsedOptions p = Parse(row.text, row.hour);
    EXPECT_EQ(p.stop, row.stop);
    const RunSettings& s = p.settings;
    EXPECT_EQ(s.auto_mode, row.a);
    EXPECT_EQ(s.beep, row.b);
    EXPECT_EQ(s.report_mode, row.r);
    EXPECT_EQ(s.large_report, row.rl);
    EXPECT_EQ(s.exclude_mode, row.e);
    EXPECT_EQ(s.make_list, row.l);
    EXPECT_EQ(s.name_check, row.n);
    EXPECT_EQ(s.qth_check, row.q);
    EXPECT_EQ(s.max_age_text, row.max_age_text);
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
    const ParsedOptions p = Parse(row.word, "10");
    EXPECT_EQ(p.settings.max_age_text, row.text);
    EXPECT_EQ(p.settings.max_age, row.age);
  }
}

// Every word that the settings do not follow as written gets one line, in
// the order of the words; the settings themselves are those of the table
// above.
TEST(ParseOptions, SaysEveryWordThatIsNotTakenAsWritten) {
  struct Row {
    const char* text;
    std::vector<std::string> warnings;
    const char* hour = "10";
  };
  const Row rows[] = {
      {"/A /RS /RL /R /B /E /L /N /Q /D30 /T10", {}},
      {"/X", {"/X: not an option, ignored"}},
      {"A QUIET //A /",
       {"A: not an option, ignored", "QUIET: not an option, ignored", "//A: not an option, ignored",
        "/: not an option, ignored"}},
      {"-A -RS -D30 -X",
       {"-A: not an option, ignored (did you mean /A?)", "-RS: not an option, ignored (did you mean /RS?)",
        "-D30: not an option, ignored (did you mean /D30?)", "-X: not an option, ignored"}},
      // The long words stand among the others in their order.
      {"/X --threads=8 /Y --threads=2 /Z",
       {"/X: not an option, ignored", "/Y: not an option, ignored", "--threads=8: replaced by the later --threads=2",
        "/Z: not an option, ignored"}},
      // Glued or longer words: only the first two characters act.
      {"/N/Q", {"/N/Q: only /N taken, write options apart"}},
      {"/A/T05 /BEEP", {"/A/T05: only /A taken, write options apart", "/BEEP: only /B taken, the rest is ignored"}},
      {"/ALL /EX /LIST /NAME /QTH",
       {"/ALL: only /A taken, the rest is ignored", "/EX: only /E taken, the rest is ignored",
        "/LIST: only /L taken, the rest is ignored", "/NAME: only /N taken, the rest is ignored",
        "/QTH: only /Q taken, the rest is ignored"}},
      {"/RSX /RS/N", {"/RSX: only /RS taken, the rest is ignored", "/RS/N: only /RS taken, write options apart"}},
      {"/RLX /RX /RL/N",
       {"/RLX: taken as /RS (a small report), the rest is ignored",
        "/RX: taken as /RS (a small report), the rest is ignored",
        "/RL/N: taken as /RS (a small report), write options apart"}},
      // The hour of /T: two characters, from the first /T of the line.
      {"/T1000", {"/T1000: only /T10 taken, the rest is ignored"}},
      {"/T10 /T07", {"/T07: not taken, the hour is read after the first /T of the command line"}},
      {"/T 1", {}, "01"},
      {"/T 1X", {"1X: only 1 taken, as the hour of /T; the rest is ignored"}, "01"},
      {"/T  10", {"10: not an option, ignored"}, "00"},  // two spaces: the hour is 00
      // The age limit.
      {"/D5 /D14 /D98 /D20",
       {"/D5: replaced by the later /D20", "/D14: replaced by the later /D20", "/D98: replaced by the later /D20"}},
      {"/D100", {"/D100: not taken, Max_Age is 20 days (see the /D rule in talsift(1))"}},
      {"/D05", {"/D05: not taken, Max_Age is 20 days (see the /D rule in talsift(1))"}},
      {"/D", {"/D: not taken, Max_Age is 20 days (see the /D rule in talsift(1))"}},
      {"/DABC", {"/DABC: not taken, Max_Age is 20 days (see the /D rule in talsift(1))"}},
      {"/D1A", {"/D1A: not a number, Max_Age is 20 days; the summary shows 1A"}},
      {"/D365", {"/D365: Max_Age is 365 days; the summary shows 65"}},
      {"/D140", {"/D140: Max_Age is 140 days; the summary shows 40"}},
      {"/D3650", {"/D3650: only /D365 read, Max_Age is 365 days; the summary shows 65"}},
      {"/D1000", {"/D1000: not taken, Max_Age is 20 days (see the /D rule in talsift(1))"}},
      {"/D30/N", {"/D30/N: not a number, Max_Age is 20 days; the summary shows 0/; write options apart"}},
      {"/D365/N", {"/D365/N: only /D365 read, Max_Age is 365 days; the summary shows 65; write options apart"}},
      {"/D100/N", {"/D100/N: not taken, Max_Age is 20 days (see the /D rule in talsift(1)); write options apart"}},
      {"/D30 /X /D100",
       {"/D30: replaced by the later /D100", "/X: not an option, ignored",
        "/D100: not taken, Max_Age is 20 days (see the /D rule in talsift(1))"}},
      {"/D30 /D30", {}},
      // Under /A too, while the last /D is taken.
      {"/A /D100 /D30", {"/D100: replaced by the later /D30"}},
      {"/A /D140", {"/D140: Max_Age is 140 days; the summary shows 40"}},
      // A stop says nothing: the help screen, or a run that ends quietly.
      {"/X /D100 /H", {}},
      {"/X /D100 /T11", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Parse(row.text, row.hour).warnings, row.warnings);
  }
}

// Under /A nobody is asked: a last /D word whose value is not the Max_Age in
// force stops the run with the warning's line, unless a wrong /T or the
// help screen ends it first. At the console and in a preview it is only
// said.
TEST(ParseOptions, AgeWordNotTakenStopsAnUnattendedRun) {
  struct Row {
    const char* text;
    ParsedOptions::Stop stop;
    const char* said;  // the usage error, or the first warning
    int max_age = 20;
    const char* hour = "10";
  };
  const Row kRows[] = {
      {"/A /D120", kAgeNotTaken, "/D120: not taken, Max_Age is 20 days (see the /D rule in talsift(1)); nothing done"},
      {"/A /D13", kAgeNotTaken, "/D13: not taken, Max_Age is 20 days (see the /D rule in talsift(1)); nothing done"},
      {"/A /DABC", kAgeNotTaken, "/DABC: not taken, Max_Age is 20 days (see the /D rule in talsift(1)); nothing done"},
      {"/A /D1A", kAgeNotTaken, "/D1A: not a number, Max_Age is 20 days; the summary shows 1A; nothing done"},
      {"/A /D3650", kAgeNotTaken, "/D3650: only /D365 read, Max_Age is 365 days; the summary shows 65; nothing done"},
      {"/A /D", kAgeNotTaken, "/D: not taken, Max_Age is 20 days (see the /D rule in talsift(1)); nothing done"},
      {"/A /D 30", kAgeNotTaken, "/D: not taken, Max_Age is 20 days (see the /D rule in talsift(1)); nothing done"},
      {"/D30/N /ALL", kAgeNotTaken,
       "/D30/N: not a number, Max_Age is 20 days; the summary shows 0/; write options apart; nothing done"},
      {"/A /D30 /D100", kAgeNotTaken,
       "/D100: not taken, Max_Age is 20 days (see the /D rule in talsift(1)); nothing done"},
      // A later /D that is taken replaces the earlier one.
      {"/A /D100 /D30", kGo, "/D100: replaced by the later /D30", 30},
      {"/A /D30", kGo, "", 30},
      {"/A /D5", kGo, "", 5},
      {"/A /D140", kGo, "/D140: Max_Age is 140 days; the summary shows 40", 140},
      {"/A /D3650 /D365", kGo, "/D3650: replaced by the later /D365", 365},
      // The stops that come first.
      {"/A /D120 /T03", kWrongHour, ""},
      {"/A /T03 /D120", kWrongHour, ""},
      {"/A /D120 /H", kHelp, ""},
      {"/A /D120 --max-drop=x", kUsage, "--max-drop=x: needs a whole number from 0 to 100, as in --max-drop=20"},
      // At the console the prompt decides; a preview changes nothing.
      {"/D120", kGo, "/D120: not taken, Max_Age is 20 days (see the /D rule in talsift(1))"},
      {"--preview /A /D120", kGo, "/D120: not taken, Max_Age is 20 days (see the /D rule in talsift(1))"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    const ParsedOptions p = Parse(row.text, row.hour);
    EXPECT_EQ(p.stop, row.stop);
    if (row.stop == kAgeNotTaken || row.stop == kUsage) {
      EXPECT_EQ(p.usage_error, row.said);
      EXPECT_TRUE(p.warnings.empty());
    } else if (row.stop == kGo) {
      EXPECT_EQ(p.settings.max_age, row.max_age);
      EXPECT_EQ(p.warnings.empty() ? std::string() : p.warnings.front(), row.said);
    }
  }
}

// The long words are read in full wherever they stand, past the 255
// characters that the other words are cut to, and take no room from them.
TEST(ParseOptions, LongWordsAreReadPastTheCut) {
  std::string slash_words;
  for (int i = 0; i < 90; ++i) slash_words += "/L ";  // 270 characters
  const std::string long_words = std::string(40, ' ') + "--max-drop=50";
  const std::vector<std::string_view> parameters = {"/A", long_words, slash_words, "--PREVIEW", "/N", "--Max-Drop=0"};
  const ParsedOptions p = ParseOptions(parameters, "10");
  EXPECT_EQ(p.stop, kGo);
  EXPECT_TRUE(p.long_options.preview);
  EXPECT_EQ(p.long_options.max_drop, 0);
  EXPECT_TRUE(p.settings.auto_mode && p.settings.make_list);
  EXPECT_FALSE(p.settings.name_check);  // past the cut
  EXPECT_EQ(p.warnings,
            (std::vector<std::string>{
                "the words other than the long ones (--) are longer than 255 characters; the rest is ignored",
                "--max-drop=50: replaced by the later --Max-Drop=0"}));
  // A help word past the cut asks for the help screen, a long word given
  // wrongly there stops the run.
  EXPECT_EQ(ParseOptions(std::vector<std::string_view>{slash_words, "--help"}, "10").stop, kHelp);
  EXPECT_EQ(ParseOptions(std::vector<std::string_view>{slash_words, "--threads=x"}, "10").stop, kUsage);
  // The words before the long ones keep their 255 characters.
  const std::vector<std::string_view> padded = {
      "--max-drop=50", "--threads=4", "--json", "--preview", std::string_view(slash_words).substr(0, 252), "/N"};
  EXPECT_TRUE(ParseOptions(padded, "10").settings.name_check);
  EXPECT_TRUE(ParseOptions(padded, "10").warnings.empty());
}

// The long words beside the slash words, in any case: what they set, the
// usage errors that stop the run ahead of a wrong /T (unless a help word
// comes first), and /T, which never stops a preview.
TEST(ParseOptions, LongWords) {
  struct Row {
    const char* text;
    bool preview, json;
    std::optional<int> max_drop, threads;
    ParsedOptions::Stop stop;
    std::string said;  // the usage error, or the one warning
    const char* hour = "10";
    bool keep = false;
  };
  const auto percentage = [](std::string word) {
    return word + ": needs a whole number from 0 to 100, as in --max-drop=20";
  };
  const auto threads = [](std::string word) { return word + ": needs a whole number from 1 to 16, as in --threads=4"; };
  const auto unknown = [](std::string word) {
    return word +
           ": not an option; the long options are --preview, --json, --why[=CALLS], --changes[=FILE], --max-drop=PCT, "
           "--backup[=N], --keep, --threads=N, --version, --help";
  };
  const Row kRows[] = {
      {"--PREVIEW /N /Q /D30", true, false, {}, {}, kGo, ""},
      {"/N --preview --json", true, true, {}, {}, kGo, ""},
      {"/N --Preview --JSon", true, true, {}, {}, kGo, ""},
      {"/A --MAX-DROP=20", false, false, 20, {}, kGo, ""},
      {"/A --Max-Drop=0 --threads=16", false, false, 0, 16, kGo, ""},
      {"/A --THREADS=1", false, false, {}, 1, kGo, ""},
      {"--MAX-DROP=0 --MAX-DROP=100", false, false, 100, {}, kGo, "--MAX-DROP=0: replaced by the later --MAX-DROP=100"},
      {"--max-drop=020 --threads=04", false, false, 20, 4, kGo, ""},
      {"/A /E --Keep", false, false, {}, {}, kGo, "", "10", true},
      {"--KEEP --preview --keep", true, false, {}, {}, kGo, "", "10", true},
      // A wrong hour does not stop a preview, wherever /T stands.
      {"/T03 --PREVIEW", true, false, {}, {}, kGo, ""},
      // A long word after a bare /T is still the long word, and the hour is
      // read as if it were not there.
      {"/T --PREVIEW", true, false, {}, {}, kGo, ""},
      {"/A /T --threads=2", false, false, {}, 2, kGo, "", "00"},
      {"/T03 /A", false, false, {}, {}, kWrongHour, ""},
      // --json on a run: its result as JSON.
      {"/A --JSON", false, true, {}, {}, kGo, ""},
      // Given wrongly: a usage error, the first one, ahead of a wrong /T.
      {"--JSON=1 /T03", false, false, {}, {}, kUsage, "--JSON=1: takes no value"},
      {"--max-drop", false, false, {}, {}, kUsage, percentage("--max-drop")},
      {"--MAX-DROP=", false, false, {}, {}, kUsage, percentage("--MAX-DROP=")},
      {"--MAX-DROP=101 --MAX-DROP=X", false, false, {}, {}, kUsage, percentage("--MAX-DROP=101")},
      {"--MAX-DROP=2.5", false, false, {}, {}, kUsage, percentage("--MAX-DROP=2.5")},
      {"--MAX-DROP=-5", false, false, {}, {}, kUsage, percentage("--MAX-DROP=-5")},
      {"--threads", false, false, {}, {}, kUsage, threads("--threads")},
      {"--THREADS=abc", false, false, {}, {}, kUsage, threads("--THREADS=abc")},
      {"--Threads=17", false, false, {}, {}, kUsage, threads("--Threads=17")},
      {"--threads=0", false, false, {}, {}, kUsage, threads("--threads=0")},
      {"--PREVIEW=YES", false, false, {}, {}, kUsage, "--PREVIEW=YES: takes no value"},
      {"--PREVIEW --JSON=1", true, false, {}, {}, kUsage, "--JSON=1: takes no value"},
      {"--version=2", false, false, {}, {}, kUsage, "--version=2: takes no value"},
      {"--keep=KEEP.LST", false, false, {}, {}, kUsage, "--keep=KEEP.LST: takes no value"},
      {"--PREVIEWS", false, false, {}, {}, kUsage, unknown("--PREVIEWS")},
      {"--", false, false, {}, {}, kUsage, unknown("--")},
      {"/A --frob /T03", false, false, {}, {}, kUsage, unknown("--frob")},
      {"/A /T03 --frob", false, false, {}, {}, kUsage, unknown("--frob")},
      {"/A /T03 --threads=x", false, false, {}, {}, kUsage, threads("--threads=x")},
      // The help screen comes first, wherever the word stands and however
      // it is written, unless a wrong /T stands before it.
      {"--MAX-DROP=X /H", false, false, {}, {}, kHelp, ""},
      {"/A --frob --Help", false, false, {}, {}, kHelp, ""},
      {"--HELP /T03", false, false, {}, {}, kHelp, ""},
      {"/T03 --help", false, false, {}, {}, kWrongHour, ""},
      // --version answers alone, wherever it stands.
      {"/H --Version --frob", false, false, {}, {}, kVersion, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    const ParsedOptions p = Parse(row.text, row.hour);
    EXPECT_EQ(p.stop, row.stop);
    EXPECT_EQ(p.long_options.preview, row.preview);
    if (p.stop == kUsage) {
      EXPECT_EQ(p.usage_error, row.said);
      EXPECT_TRUE(p.warnings.empty());
      continue;
    }
    EXPECT_EQ(p.long_options.json, row.json);
    EXPECT_EQ(p.long_options.max_drop, row.max_drop);
    EXPECT_EQ(p.long_options.threads, row.threads);
    EXPECT_EQ(p.long_options.keep, row.keep);
    if (!row.said.empty()) {
      ASSERT_FALSE(p.warnings.empty());
      EXPECT_EQ(p.warnings.front(), row.said);
    } else {
      EXPECT_TRUE(p.warnings.empty());
    }
  }
  // The slash words keep their meaning beside the long ones.
  const ParsedOptions p = Parse("--PREVIEW /N /Q /E /D45 /RL /L", "10");
  EXPECT_TRUE(p.settings.name_check && p.settings.qth_check && p.settings.exclude_mode && p.settings.large_report &&
              p.settings.make_list);
  EXPECT_EQ(p.settings.max_age, 45);
}

// --backup alone keeps a week of nights, --backup=N from 1 to 99 as many;
// the later word decides, with its value or without; the preview takes the
// word (and keeps nothing); anything else is a usage error.
TEST(ParseOptions, BackupKeepsAWeekOrTheGenerationsGiven) {
  struct Row {
    const char* text;
    ParsedOptions::Stop stop;
    int generations;   // BackupGenerations
    std::string said;  // the usage error, or the one warning
  };
  const auto needs = [](std::string word) { return word + ": needs a whole number from 1 to 99, as in --backup=3"; };
  const Row kRows[] = {
      {"/A", kGo, 0, ""},
      {"/A --backup", kGo, 7, ""},
      {"/A --BACKUP=1", kGo, 1, ""},
      {"/A --Backup=99", kGo, 99, ""},
      {"/A --backup=007", kGo, 7, ""},
      {"/A --backup=3 --backup", kGo, 7, "--backup=3: replaced by the later --backup"},
      {"/A --backup --backup=3", kGo, 3, "--backup: replaced by the later --backup=3"},
      {"/A --backup=3 --backup=12", kGo, 12, "--backup=3: replaced by the later --backup=12"},
      {"--preview --backup=2", kGo, 2, ""},
      {"/A --backup=0", kUsage, 0, needs("--backup=0")},
      {"/A --backup=100", kUsage, 0, needs("--backup=100")},
      {"/A --backup=", kUsage, 0, needs("--backup=")},
      {"/A --backup=x /T03", kUsage, 0, needs("--backup=x")},
      {"/A --backup=-1", kUsage, 0, needs("--backup=-1")},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    const ParsedOptions p = Parse(row.text, "10");
    EXPECT_EQ(p.stop, row.stop);
    if (p.stop == kUsage) {
      EXPECT_EQ(p.usage_error, row.said);
      continue;
    }
    EXPECT_EQ(BackupGenerations(p.long_options), row.generations);
    if (row.said.empty()) {
      EXPECT_TRUE(p.warnings.empty());
    } else {
      EXPECT_EQ(p.warnings, std::vector<std::string>{row.said});
    }
  }
}

// --why alone, or with callsigns whose keys it keeps in capitals, each once.
TEST(ParseOptions, WhyTakesCallsignsByTheKeyRule) {
  struct Row {
    const char* text;
    ParsedOptions::Stop stop;
    std::vector<std::string> keys;
    std::string said;  // the usage error, or the one warning
  };
  const auto callsigns = [](std::string word) {
    return word + ": needs callsigns separated by commas, as in --why=DL1ABC,DB0AB";
  };
  const Row kRows[] = {
      {"--preview --why /N", kGo, {}, ""},
      {"--preview --WHY=dl1abc", kGo, {"DL1ABC"}, ""},
      // An SSID, a portable suffix, a long callsign: the key rule decides,
      // and a station asked for twice is listed once.
      {"--preview --why=DL1ABC-15,db0ab/p,DL1ABC,OE1234567890", kGo, {"DL1ABC", "DB0AB", "OE1234"}, ""},
      // A key that no plausible callsign has is still a key to look for.
      {"--preview --why=dl1a", kGo, {"DL1A"}, ""},
      {"--preview --why=DL1ABC --why=DB0AB", kGo, {"DB0AB"}, "--why=DL1ABC: replaced by the later --why=DB0AB"},
      // The later word decides wholly, with its callsigns or without.
      {"--preview --why=DL1ABC --why", kGo, {}, "--why=DL1ABC: replaced by the later --why"},
      {"--preview --why=DL1ABC --why --WHY", kGo, {}, "--why=DL1ABC: replaced by the later --why"},
      {"--preview --why --why=DB0AB", kGo, {"DB0AB"}, "--why: replaced by the later --why=DB0AB"},
      {"--why", kUsage, {}, "--why: only with --preview"},
      {"/A --why=DL1ABC", kUsage, {}, "--why=DL1ABC: only with --preview"},
      {"--preview --why=", kUsage, {}, callsigns("--why=")},
      {"--preview --why=DL1ABC,", kUsage, {}, callsigns("--why=DL1ABC,")},
      {"--preview --why=-1", kUsage, {}, callsigns("--why=-1")},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    const ParsedOptions p = Parse(row.text, "10");
    EXPECT_EQ(p.stop, row.stop);
    if (p.stop == kUsage) {
      EXPECT_EQ(p.usage_error, row.said);
      continue;
    }
    EXPECT_TRUE(p.long_options.why);
    std::vector<std::string> keys;
    for (const Text& key : p.long_options.why_keys) keys.emplace_back(key.View());
    EXPECT_EQ(keys, row.keys);
    if (row.said.empty()) {
      EXPECT_TRUE(p.warnings.empty());
    } else {
      ASSERT_EQ(p.warnings.size(), 1u);
      EXPECT_EQ(p.warnings.front(), row.said);
    }
  }
}

// The words of a UTF-8 terminal: U with umlaut (C3 9C) has the code page
// 437 form 0x9A, the euro sign (E2 82 AC) none.
class Utf8Words final : public WordCharset {
 public:
  std::optional<std::string> ToCp437(std::string_view word) const override {
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (word.substr(i, 2) == "\xC3\x9C") {
        out += '\x9A';
        ++i;
      } else if (static_cast<unsigned char>(word[i]) >= 0x80) {
        return std::nullopt;
      } else {
        out += word[i];
      }
    }
    return out;
  }
  TextBytes Bytes() const override { return TextBytes::kUtf8; }
};

// --why=CALLS in the words' characters gives code page 437 keys; every line
// that repeats a word shows its control characters as '?', as the words'
// codeset counts them.
TEST(ParseOptions, WordsGoToCodePage437AndTheirControlsAreShownAsQuestionMarks) {
  struct Row {
    std::string text;
    bool utf8;  // the words of Utf8Words, or the bytes as given
    ParsedOptions::Stop stop;
    std::vector<std::string> keys;
    std::vector<std::string> said;  // the usage error, or the warnings
  };
  const std::string no_form =
      ": a character here has no form in code page 437, the export's characters, so no record can match it";
  const Row kRows[] = {
      {"--preview --why=DK2\xC3\x9C"
       "BE",
       true,
       kGo,
       {"DK2\x9A"
        "BE"},
       {}},
      // As given, the two bytes of the UTF-8 letter stand for two code page
      // 437 characters and push the E out of the key.
      {"--preview --why=DK2\xC3\x9C"
       "BE",
       false,
       kGo,
       {"DK2\xC3\x9C"
        "B"},
       {}},
      {"--preview --why=DL1ABC,DK2\xE2\x82\xAC", true, kUsage, {}, {"--why=DL1ABC,DK2\xE2\x82\xAC" + no_form}},
      // An escape that would clear the screen, a tab, DEL, and CSI as C1.
      {"--preview --why=\x1B[2J", true, kGo, {"\x1B[2J"}, {}},
      {"--preview --why=\x1B[2J --why=DL1ABC",
       true,
       kGo,
       {"DL1ABC"},
       {"--why=?[2J: replaced by the later --why=DL1ABC"}},
      {"--preview /X\x1B[2J /A\tB /D\x7F",
       false,
       kGo,
       {},
       {"/X?[2J: not an option, ignored", "/A?B: only /A taken, the rest is ignored",
        "/D?: not taken, Max_Age is 20 days (see the /D rule in talsift(1))"}},
      {"--preview /X\xC2\x9B"
       "2J /\xC3\x9C",
       true,
       kGo,
       {},
       {"/X?2J: not an option, ignored", "/\xC3\x9C: not an option, ignored"}},
      {"--preview /X\x9B"
       "2J",
       false,
       kGo,
       {},
       {"/X?2J: not an option, ignored"}},
      {"--frob\x1B]0;owned\x07",
       true,
       kUsage,
       {},
       {"--frob?]0;owned?: not an option; the long options are "
        "--preview, --json, --why[=CALLS], --changes[=FILE], --max-drop=PCT, --backup[=N], --keep, --threads=N, "
        "--version, --help"}},
      {"--threads=\x1B[2J",
       false,
       kUsage,
       {},
       {"--threads=?[2J: needs a whole number from 1 to 16, as in --threads=4"}},
      {"/A /D2\x1B",
       false,
       kAgeNotTaken,
       {},
       {"/D2?: not a number, Max_Age is 20 days; the summary shows 2?; nothing done"}},
  };
  const Utf8Words utf8;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    const ParsedOptions p = ParseOptions(std::vector<std::string_view>{row.text}, "10",
                                         row.utf8 ? static_cast<const WordCharset&>(utf8) : BytesAsGiven());
    EXPECT_EQ(p.stop, row.stop);
    if (p.stop != kGo) {
      EXPECT_EQ(std::vector<std::string>{p.usage_error}, row.said);
      continue;
    }
    std::vector<std::string> keys;
    for (const Text& key : p.long_options.why_keys) keys.emplace_back(key.View());
    EXPECT_EQ(keys, row.keys);
    EXPECT_EQ(p.warnings, row.said);
  }
}

// The summary repeats the /D word's value: an escape in it goes out as '?'.
TEST(SummaryLine, TheAgeShowsTheDWordsControlsAsQuestionMarks) {
  const OptionWord* age = FindOptionWord("/D");
  ASSERT_NE(age, nullptr);
  for (const auto& [text, shown] : {std::pair{"/D2\x1B[", "?["}, std::pair{"/D9\x1B", "9?"}, std::pair{"/D30", "30"}}) {
    const ParsedOptions p = Parse(text, "10");
    EXPECT_EQ(age->summary_line(p.settings),
              std::string("Max_Age      = ") + shown + "  -Max. Number of 'No-Connect-Days'")
        << text;
  }
}

TEST(ParameterText, CutIsToldWhenItLosesMoreThanSpaces) {
  struct Row {
    std::size_t first, second;  // lengths of two parameters of letters
    bool cut;
  };
  constexpr Row kRows[] = {
      {100, 100, false},                  // 201 characters and a space
      {254, 0, false},                    // the space after it is the 255th character
      {255, 0, false},   {255, 1, true},  // the second parameter begins at 257
      {256, 0, true},    {200, 54, false}, {200, 55, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::to_string(row.first) + " + " + std::to_string(row.second));
    const std::string a(row.first, 'a'), b(row.second, 'b');
    const std::vector<std::string_view> parameters =
        row.second > 0 ? std::vector<std::string_view>{a, b} : std::vector<std::string_view>{a};
    EXPECT_EQ(ParameterTextCut(parameters), row.cut);
  }
  // Spaces beyond the cut lose nothing, nor do long words, which take no
  // room from the others.
  const std::string spaced = std::string(250, 'a') + std::string(20, ' ');
  EXPECT_FALSE(ParameterTextCut(std::vector<std::string_view>{spaced}));
  const std::string a250(250, 'a');
  EXPECT_FALSE(ParameterTextCut(std::vector<std::string_view>{a250, "--max-drop=50", "--threads=4"}));
  EXPECT_FALSE(ParameterTextCut(std::vector<std::string_view>{"--max-drop=50 " + a250, "/L --preview"}));
  EXPECT_TRUE(ParameterTextCut(std::vector<std::string_view>{a250, "--max-drop=50", "/NAME"}));
}

}  // namespace
}  // namespace talsift
