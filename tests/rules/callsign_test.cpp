// The callsign rules, the key and its verdict, and the lockout list.
#include "rules/callsign.h"
#include "rules/callsign_lists.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/callsign_rules.h"
#include "rules/record_line.h"
#include "rules/recording_report.h"
#include "rules/recording_warnings.h"

namespace talsift {
namespace {

using Entries = std::vector<std::string>;

std::string ReadWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A full record line: callsign 1-12, Name 14-34, QTH 36-113, date 116-126.
std::string MakeLine(std::string_view callsign_column) {
  return RecordLine(callsign_column, "Hans", "BERLIN", "29 Jul 1992");
}

// What the callsign check makes of one line: its verdict and the key it
// forms. The key starts as a text the check must overwrite.
struct Checked {
  Reason reason;
  std::string key;
};

Checked Check(std::string_view line, const LockoutTable& table = LockoutTable{}, bool exclude_mode = false) {
  RunSettings settings;
  settings.exclude_mode = exclude_mode;
  Text key(std::string_view("XXXXXX"));
  const Reason reason = CheckCallsign(line, key, settings, table);
  return {reason, std::string(key.View())};
}

struct ValidityCase {
  const char* text;
  unsigned minimum;
  bool valid;
};

constexpr ValidityCase kValidityCases[] = {
    // Valid with the minimum 4 both callers use.
    {"DL1ABC", 4, true},
    {"DL1AB", 4, true},
    {"DN1A", 4, true},  // N lies beyond M: the 5-character rule does not apply
    {"K1AB", 4, true},
    {"1A2B", 4, true},
    {"AB/1", 4, true},
    {"DL1AB/P", 4, true},
    {"DLA1", 4, true},          // D, L and a letter: not the D rule
    {"D1AB", 4, true},          // D and a digit: not the D rule
    {"DA1AB", 4, true},         // the D rule met with exactly 5
    {"DL1ABC/P1234", 4, true},  // 12 characters
    {"K1A", 3, true},
    // Invalid.
    {"K1A", 4, false},  // 3 characters
    {"DL1A", 4, false},
    {"DM1A", 4, false},  // M still belongs to the D rule
    {"DL1A", 3, false},  // the D rule holds whatever the minimum
    {"dl1abc", 4, false},
    {"/DL1AB", 4, false},
    {"DL1AB/", 4, false},
    {"ABCD", 4, false},
    {"A123", 4, false},
    {"DL-1AB", 4, false},
    {"DL1 AB", 4, false},
    {"DL1ABC/P12345", 4, false},  // 13 characters
    {"", 4, false},
    {"", 0, false},
    {"DL1\x8E"
     "BC",
     4, false},  // code page 437 capital A umlaut
    {"\x9A"
     "L1ABC",
     4, false},               // capital U umlaut first
    {"DL1AB\xE1", 4, false},  // sharp s last
    {"DL1ab", 4, false},
};

TEST(IsValidCallsignTest, FollowsTheCallsignRules) {
  for (const ValidityCase& row : kValidityCases) {
    SCOPED_TRACE(std::string(row.text) + " minimum " + std::to_string(row.minimum));
    EXPECT_EQ(IsValidCallsign(row.text, row.minimum), row.valid);
  }
}

struct KeyCase {
  const char* column;  // the callsign column as it stands in the line
  const char* key;
  bool kept;
};

constexpr KeyCase kKeyCases[] = {
    {"DL1ABC", "DL1ABC", true},
    {"DL1ABC-15", "DL1ABC", true},  // the SSID is cut off
    {"DB0AB-1", "DB0AB", true},
    {"K1ABC-5", "K1ABC", true},
    {"DL1AB/P", "DL1AB", true},  // one "/" at the end of the 6 goes
    {"DA0AC/P", "DA0AC", true},
    {"DL1ABC/P", "DL1ABC", true},
    {"DL1AB//", "DL1AB", true},  // only one "/" goes, and the second lies beyond the 6
    {"K1AB/", "K1AB", true},
    {"AB/1", "AB/1", true},   // a "/" inside stays
    {"DL-1AB", "DL", false},  // the cut leaves too little
    {"-DL1AB", "", false},
    {"DL1A-1", "DL1A", false},  // the SSID does not help the D rule
    {"/DL1AB", "/DL1AB", false},
    {"DL1AB/-1", "DL1AB", true},
    {"DL1AB  R", "DL1AB", true},  // cut before the first space
    {"   DL1ABC", "DL1ABC", true},
    {"  DK2XY", "DK2XY", true},
    {"OE1234567890", "OE1234", true},  // all 12 columns used
    {"dl1abc", "dl1abc", false},       // the case is not changed
    {"db0ab-1", "db0ab", false},
    {"", "", false},
    {"DL1\x8E"
     "BCD",
     "DL1\x8E"
     "BC",
     false},
};

TEST(CheckCallsignTest, FormsTheKeyAndJudgesIt) {
  for (const KeyCase& row : kKeyCases) {
    SCOPED_TRACE(row.column);
    const Checked checked = Check(MakeLine(row.column));
    EXPECT_EQ(checked.reason, row.kept ? Reason::kKept : Reason::kCallsign);
    EXPECT_EQ(checked.key, row.key);
  }
}

TEST(CheckCallsignTest, KeepsOnlyWhatFitsInAShortLine) {
  struct Row {
    const char* line;
    const char* key;
  };
  constexpr Row kRows[] = {
      {"  K1AB", "K1AB"},
      {"K1AB        X", "K1AB"},  // column 13 is the separator and no part of the key
      {"DB0AB-1      Hans", "DB0AB"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.line);
    const Checked checked = Check(row.line);
    EXPECT_EQ(checked.reason, Reason::kKept);
    EXPECT_EQ(checked.key, row.key);
  }
}

// The plain explanation names the first part of the rule, in the manual
// page's order, that a key fails.
TEST(ExplainCallsignTest, NamesThePartOfTheRuleAKeyFails) {
  struct Row {
    const char* column;
    const char* key;
    CallsignRule rule;
  };
  constexpr Row kRows[] = {
      {"DL1ABC-15", "DL1ABC", CallsignRule::kNone},
      {"DL1AB/P", "DL1AB", CallsignRule::kNone},
      {"AB/1", "AB/1", CallsignRule::kNone},
      {"DN1A", "DN1A", CallsignRule::kNone},
      {"K1A", "K1A", CallsignRule::kLength},
      {"DL-1AB", "DL", CallsignRule::kLength},
      {"", "", CallsignRule::kLength},
      {"dl1abc", "dl1abc", CallsignRule::kCharacters},
      {"DL1\x8E"
       "BC",
       "DL1\x8E"
       "BC",
       CallsignRule::kCharacters},
      {"dl1", "dl1", CallsignRule::kLength},  // the length is looked at first
      {"A123", "A123", CallsignRule::kLetters},
      {"ABCD", "ABCD", CallsignRule::kDigit},
      {"/DL1AB", "/DL1AB", CallsignRule::kFirst},
      {"AB1///", "AB1//", CallsignRule::kLast},  // only one "/" goes
      {"DL1A-1", "DL1A", CallsignRule::kGermanPrefix},
      {"DM1A", "DM1A", CallsignRule::kGermanPrefix},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.column);
    const CallsignExplanation e = ExplainCallsign(MakeLine(row.column));
    EXPECT_EQ(e.key, std::string_view(row.key));
    EXPECT_EQ(e.rule, row.rule);
  }
  EXPECT_EQ(LabelOf(CallsignRule::kCharacters), "capital letters A to Z, digits and / only");
  EXPECT_EQ(LabelOf(CallsignRule::kNone), "");
}

// The labels of the rule's parts say the rule's numbers and letters as the
// rule's table gives them, and the manual page lists each label as it
// stands, so that neither falls behind a changed rule.
TEST(CallsignRules, TheLabelsSayTheRuleAndTheManualPageListsThem) {
  const auto word = [](int n) -> std::string {
    constexpr const char* kWords[] = {"no", "one", "two", "three", "four"};
    return n >= 0 && n < 5 ? kWords[n] : std::to_string(n);
  };
  const auto has = [](CallsignRule rule, const std::string& part) {
    return std::string_view(LabelOf(rule)).find(part) != std::string_view::npos;
  };
  EXPECT_TRUE(has(CallsignRule::kLength, "at least " + std::to_string(kMinCallsignLength) + " characters"));
  EXPECT_TRUE(has(CallsignRule::kLetters, "at least " + word(kMinCallsignLetters) + " letter"));
  EXPECT_TRUE(has(CallsignRule::kDigit, "at least " + word(kMinCallsignDigits) + " digit"));
  EXPECT_TRUE(has(CallsignRule::kCharacters, std::string(1, kCallsignSlash) + " only"));
  EXPECT_TRUE(has(CallsignRule::kLast, std::string("no ") + kCallsignSlash + " last"));
  EXPECT_TRUE(has(CallsignRule::kGermanPrefix, std::string(1, kGermanPrefixLetter) + ", a letter " +
                                                   kGermanSecondFirst + " to " + kGermanSecondLast + " and a digit"));
  EXPECT_TRUE(has(CallsignRule::kGermanPrefix, "at least " + std::to_string(kMinGermanCallsignLength) + " characters"));

  const std::string manual = ReadWhole(TALSIFT_MANUAL_PAGE);
  ASSERT_FALSE(manual.empty()) << TALSIFT_MANUAL_PAGE;
  for (std::size_t r = 1; r < std::size(kCallsignRuleLabels); ++r) {
    const std::string listed = ".RB \\(lq \"" + std::string(kCallsignRuleLabels[r]) + "\" \\(rq";
    EXPECT_NE(manual.find(listed), std::string::npos) << listed;
  }
}

// The explanation and the check form the same key and give the same
// verdict on every row of the tables above, each as a callsign column.
TEST(ExplainCallsignTest, AgreesWithTheCheckOnTheTables) {
  std::vector<std::string> columns;
  for (const ValidityCase& row : kValidityCases) columns.emplace_back(row.text);
  for (const KeyCase& row : kKeyCases) columns.emplace_back(row.column);
  for (const std::string& column : columns) {
    SCOPED_TRACE(column);
    const std::string line = MakeLine(column);
    const Checked checked = Check(line);
    const CallsignExplanation e = ExplainCallsign(line);
    EXPECT_EQ(e.key, std::string_view(checked.key));
    EXPECT_EQ(e.rule != CallsignRule::kNone, checked.reason == Reason::kCallsign);
    EXPECT_EQ(FormCallsignKey(line), std::string_view(checked.key));
  }
}

// Loads LOCKOUT.LST from the given content with /E on.
struct Loaded {
  bool exclude_mode;
  LockoutTable table;
  Entries entries;
  Entries warnings;
};

Loaded Load(std::string_view content, bool exclude_mode = true) {
  MemorySource source(content);
  LineReader reader(source);
  RunSettings settings;
  settings.exclude_mode = exclude_mode;
  Loaded result;
  RecordingReport report;
  RecordingWarnings warnings;
  LoadLockoutList(&reader, settings, result.table, report, warnings);
  result.exclude_mode = settings.exclude_mode;
  result.entries = report.entries;
  result.warnings = warnings.lines;
  return result;
}

const Entries kOnEntries{"-Exclude-Mode=ON", " "};
const Entries kOffEntries{"-Exclude-Mode OFF", " "};

std::string Skipped(int line) { return "LOCKOUT.LST line " + std::to_string(line) + ": not a callsign, skipped"; }
constexpr char kNoValidCallsign[] = "/E: LOCKOUT.LST holds no valid callsign; no station is locked out";
std::string Several(int line, std::string_view taken) {
  return "LOCKOUT.LST line " + std::to_string(line) + ": several callsigns, " +
         (taken.empty() ? std::string("none") : "only " + std::string(taken)) + " taken; write one callsign a line";
}
std::string RunTogether(int line, std::string_view taken) {
  return "LOCKOUT.LST line " + std::to_string(line) + ": lines end in CR alone; read as one line, " +
         (taken.empty() ? std::string("no callsign") : "only " + std::string(taken)) + " taken";
}

// n lines that are no callsign, numbered from 1, with an empty line after each.
std::string RemarkLines(int n) {
  std::string content;
  for (int i = 0; i < n; ++i) content += "remark\r\n\r\n";
  return content;
}

struct LockoutCase {
  const char* name;
  std::string content;
  std::vector<std::string> members;  // empty: Exclude_Mode goes off
  Entries warnings;
};

const LockoutCase kLockoutCases[] = {
    {"sysop's example", "dl1abc\r\n  DK2XY  \r\nDL1AB remark\r\nXYZ\r\n", {"DL1ABC", "DK2XY", "DL1AB"}, {Skipped(4)}},
    {"remark after a 5-character call", "DL1AB  remark\r\n", {"DL1AB"}, {}},
    {"indented with a tab", "\tDL1ABC\r\n", {"DL1ABC"}, {}},
    {"tab before the remark", "DL1AB\tpirate\r\n", {"DL1AB"}, {}},
    {"byte-order mark",
     "\xEF\xBB\xBF"
     "DL1AB\r\nK1AB\r\n",
     {"DL1AB", "K1AB"},
     {}},
    {"byte-order mark on a line of its own", "\xEF\xBB\xBF\r\nDL1ABC\r\n", {"DL1ABC"}, {}},
    {"byte-order mark not at the start",
     "K1AB\r\n\xEF\xBB\xBF"
     "DL1ABC\r\n",
     {"K1AB"},
     {Skipped(2)}},
    {"SSID", "DB0AB-1\r\n", {"DB0AB"}, {}},
    {"lower case with SSID", "db0ab-1\r\n", {"DB0AB"}, {}},
    {"portable", "dl1ab/p\r\n", {"DL1AB"}, {}},
    {"one line without line end", "DL1ABC", {"DL1ABC"}, {}},
    {"cut to 6", "OE1XYZ9\r\n", {"OE1XYZ"}, {}},
    {"long callsign with remark", "DL1ABCD remark\r\n", {"DL1ABC"}, {}},
    {"same callsign twice", "DL1ABC\r\ndl1abc\r\n", {"DL1ABC"}, {}},
    {"lines numbered as in an editor", "banned\r\n\r\nDL1ABC\r\nold one\r\n", {"DL1ABC"}, {Skipped(1), Skipped(4)}},
    // Comments pass without a word, as blank lines do, and lock out nothing,
    // not even a callsign in them; only ";" and "#" begin one.
    {"comments after spaces and tabs",
     "; banned 2019\r\n# QRM on the input\r\n  ; indented\r\n\t#tabbed\r\n \t; both\r\nDL1ABC\r\n",
     {"DL1ABC"},
     {}},
    {"comments beside lines that are still named",
     "; not welcome\r\nXYZ\r\n# DK2XY\r\n  ;DL1AB\r\n// old\r\n-- old\r\nK1AB ; pirate\r\n",
     {"K1AB"},
     {Skipped(2), Skipped(5), Skipped(6)}},
    {"comments only", "; one\r\n#two\r\n", {}, {kNoValidCallsign}},
    {"byte-order mark before a comment",
     "\xEF\xBB\xBF"
     "# stations\r\nK1AB\r\n",
     {"K1AB"},
     {}},
    {"empty file", "", {}, {kNoValidCallsign}},
    {"empty lines and blanks pass without a word", "\r\n\r\n   \r\n \t \r\n", {}, {kNoValidCallsign}},
    {"invalid lines only",
     "XYZ\r\ndl1a\r\nK1A\r\nDL-1AB\r\n",
     {},
     {Skipped(1), Skipped(2), Skipped(3), Skipped(4), kNoValidCallsign}},
    {"umlaut",
     "D\x8E"
     "1ABC\r\n\x84"
     "L1ABC\r\n",
     {},
     {Skipped(1), Skipped(2), kNoValidCallsign}},
    // Only the first 255 characters of a line count; a callsign behind them
    // is no blank line and is named.
    {"callsign behind 255 spaces", std::string(255, ' ') + "DL1ABC\r\n", {}, {Skipped(1), kNoValidCallsign}},
    {"callsign at column 250", std::string(249, ' ') + "DL1ABC\r\n", {"DL1ABC"}, {}},
    {"long line", "DL1ABC" + std::string(300, ' ') + "X\r\n", {"DL1ABC"}, {}},
    {"Ctrl-Z padding at the end", "K1AB\r\n\x1A\x1A\r\n", {"K1AB"}, {}},
    {"Ctrl-Z with lines after it", "K1AB\r\n\x1A\r\nDL1ABC\r\n", {"K1AB", "DL1ABC"}, {Skipped(2)}},
    // Lines that end in CR alone are one line for a reader of LF: its first
    // callsign is taken, and the line is named.
    {"lines that end in CR alone", "DL1ABC\rg4abc\rF5XYB\r\n", {"DL1ABC"}, {RunTogether(1, "DL1ABC")}},
    {"CR alone after a short callsign, no LF at all", "DL1AB\rG4ABC\r", {"DL1AB"}, {RunTogether(1, "DL1AB")}},
    {"CR alone after a comment", "; banned\rDL1ABC\rG4ABC\r", {}, {RunTogether(1, ""), kNoValidCallsign}},
    {"CR alone after a line that is no callsign", "K1AB\r\nXYZ\rDL1ABC\r\n", {"K1AB"}, {RunTogether(2, "")}},
    // A CR with nothing after it runs no lines together.
    {"CR before the line end", "DL1ABC\r\r\n\r\r\nK1AB \r\r\n", {"DL1ABC", "K1AB"}, {}},
    // Several callsigns on a line, between spaces, tabs or commas: the
    // first is taken as before (when the key rule gives it), and the line
    // is named.
    {"several callsigns between spaces", "DL1ABC G4ABC\r\n", {"DL1ABC"}, {Several(1, "DL1ABC")}},
    {"several callsigns between commas", "K1AB\r\ndl1abc,g4abc, f5xyb\r\n", {"K1AB", "DL1ABC"}, {Several(2, "DL1ABC")}},
    {"several SSIDs and a comment", "DB0AB-1\tdb0ab-2 ; digis\r\n", {"DB0AB"}, {Several(1, "DB0AB")}},
    {"a short callsign before a comma", "G4AB,DL1ABC\r\n", {}, {Several(1, ""), kNoValidCallsign}},
    // A remark after the callsign is no second callsign, a comment none
    // either.
    {"remarks after the callsign",
     "DL1ABC QRM on 438.300\r\nK1AB ; G4ABC\r\nG4ABC # DL1ABC F5XYB\r\nF5XYB  (pirate)\r\n",
     {"DL1ABC", "K1AB", "G4ABC", "F5XYB"},
     {}},
    // Ten lines are named, the rest counted.
    {"ten lines not a callsign",
     RemarkLines(10) + "K1AB\r\n",
     {"K1AB"},
     {Skipped(1), Skipped(3), Skipped(5), Skipped(7), Skipped(9), Skipped(11), Skipped(13), Skipped(15), Skipped(17),
      Skipped(19)}},
    {"eleven lines not a callsign",
     RemarkLines(11) + "K1AB\r\n",
     {"K1AB"},
     {Skipped(1), Skipped(3), Skipped(5), Skipped(7), Skipped(9), Skipped(11), Skipped(13), Skipped(15), Skipped(17),
      Skipped(19), "LOCKOUT.LST: 1 more line not a callsign, skipped"}},
    // Every kind of line counts towards the ten; past them each kind is
    // counted apart.
    {"eleven lines named, two kinds past the ten",
     "DL1ABC G4ABC\r\n" + RemarkLines(9) + "K1AB F5XYB\r\nF5XYB\rX\r\nXYZ\r\nDL2ABC,G4ABC\r\n",
     {"DL1ABC", "K1AB", "F5XYB", "DL2ABC"},
     {Several(1, "DL1ABC"), Skipped(2), Skipped(4), Skipped(6), Skipped(8), Skipped(10), Skipped(12), Skipped(14),
      Skipped(16), Skipped(18), "LOCKOUT.LST: 1 more line not a callsign, skipped",
      "LOCKOUT.LST: 2 more lines with several callsigns", "LOCKOUT.LST: 1 more line with lines that end in CR alone"}},
    {"fourteen lines not a callsign",
     RemarkLines(14),
     {},
     {Skipped(1), Skipped(3), Skipped(5), Skipped(7), Skipped(9), Skipped(11), Skipped(13), Skipped(15), Skipped(17),
      Skipped(19), "LOCKOUT.LST: 4 more lines not a callsign, skipped", kNoValidCallsign}},
};

TEST(LoadLockoutListTest, TakesEveryValidCallsignAndNamesTheOtherLines) {
  for (const LockoutCase& row : kLockoutCases) {
    SCOPED_TRACE(row.name);
    const Loaded loaded = Load(row.content);
    EXPECT_EQ(loaded.exclude_mode, !row.members.empty());
    EXPECT_EQ(loaded.entries, row.members.empty() ? kOffEntries : kOnEntries);
    EXPECT_EQ(loaded.warnings, row.warnings);
    EXPECT_EQ(loaded.table.size(), row.members.size());
    for (const std::string& member : row.members) EXPECT_TRUE(loaded.table.Contains(member)) << member;
  }
}

// Each list locks out the records whose key it gives, and no others.
TEST(LoadLockoutListTest, ListedCallsignsLockOutTheirRecords) {
  struct Row {
    const char* list;
    const char* column;
    bool kept;
  };
  constexpr Row kRows[] = {
      {"dl1abc\r\n  DK2XY  \r\nDL1AB remark\r\nXYZ\r\n", "DL1ABC", false},
      {"dl1abc\r\n  DK2XY  \r\nDL1AB remark\r\nXYZ\r\n", "DK2XY", false},
      {"dl1abc\r\n  DK2XY  \r\nDL1AB remark\r\nXYZ\r\n", "DL1AB", false},
      {"dl1abc\r\n  DK2XY  \r\nDL1AB remark\r\nXYZ\r\n", "DK2XYZ", true},
      {"db0ab-1\r\n", "DB0AB", false},  // every SSID of the station
      {"db0ab-1\r\n", "DB0AB-7", false},
      {"db0ab-1\r\n", "DB0AB/P", false},
      {"db0ab-1\r\n", "DB0ABC", true},
      {"DL1AB\r\n", "DL1AB", false},
      {"DL1AB\r\n", "  DL1AB", false},
      {"DL1AB\r\n", "DL1ABC", true},  // the whole key is compared
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.column) + " against " + row.list);
    const Loaded loaded = Load(row.list);
    EXPECT_EQ(Check(MakeLine(row.column), loaded.table, loaded.exclude_mode).reason,
              row.kept ? Reason::kKept : Reason::kLocked);
  }
}

TEST(LoadLockoutListTest, SwitchesOffWithoutAFileOrWithoutExcludeMode) {
  RunSettings settings;
  settings.exclude_mode = true;
  LockoutTable table;
  RecordingReport report;
  RecordingWarnings warnings;
  // Whether the file was found is the caller's to say.
  LoadLockoutList(nullptr, settings, table, report, warnings);
  EXPECT_FALSE(settings.exclude_mode);
  EXPECT_EQ(report.entries, kOffEntries);
  EXPECT_EQ(warnings.lines, Entries{});
  EXPECT_EQ(table.size(), 0u);

  // Without /E the file is not read at all, and nothing is said of it.
  MemorySource source("XYZ\r\nK1AB\r\n");
  LineReader reader(source);
  settings.exclude_mode = false;
  report.entries.clear();
  LoadLockoutList(&reader, settings, table, report, warnings);
  EXPECT_FALSE(settings.exclude_mode);
  EXPECT_EQ(report.entries, kOffEntries);
  EXPECT_EQ(warnings.lines, Entries{});
  EXPECT_EQ(table.size(), 0u);
  std::string_view line;
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "XYZ");
}

// Another list of the same form reads by the same rules, and its lines are
// named under its own name.
TEST(ReadCallsignListTest, NamesTheLinesUnderTheListsName) {
  MemorySource source("# kept on purpose\r\nDL1ABC  club station\r\nXYZ\r\nk1ab g4abc\r\nF5XYB\rG4ABC\r\n");
  LineReader reader(source);
  KeySet keys;
  RecordingWarnings warnings;
  EXPECT_TRUE(ReadCallsignList(reader, "OTHER.LST", keys, warnings));
  EXPECT_EQ(warnings.lines, (Entries{"OTHER.LST line 3: not a callsign, skipped",
                                     "OTHER.LST line 4: several callsigns, only K1AB taken; write one callsign a line",
                                     "OTHER.LST line 5: lines end in CR alone; read as one line, only F5XYB taken"}));
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_TRUE(keys.Contains("DL1ABC"));
}

// KEEP.LST by the rules of the other lists, under its own name; a key that
// the lockout list holds too, with /E on, stays out of the keep list and is
// named once.
TEST(LoadKeepListTest, TakesTheListsCallsignsLessTheLockedOutOnes) {
  struct Row {
    const char* name;
    std::string content;
    bool exclude_mode;
    std::vector<std::string> members;
    Entries warnings;
  };
  constexpr char kNoneKept[] = "--keep: KEEP.LST holds no valid callsign; no station is kept";
  const auto both = [](std::string key) {
    return "--keep: " + key + " stands in LOCKOUT.LST too; it stays locked out";
  };
  const Row kRows[] = {
      {"comments, a remark, an SSID, a bad line",
       "\xEF\xBB\xBF; our nodes\r\ndb0ab-1\r\n\t# DL1ABC went QRT\r\n\tdl1xyz club call\r\nXYZ\r\n",
       false,
       {"DB0AB", "DL1XYZ"},
       {"KEEP.LST line 5: not a callsign, skipped"}},
      {"on both lists, named once however often listed",
       "DK2XY\r\nDB0AB\r\ndk2xy-3\r\nG4ABC\r\n",
       true,
       {"DB0AB"},
       {both("DK2XY"), both("G4ABC")}},
      {"without /E the lockout list does not count", "DK2XY\r\n", false, {"DK2XY"}, {}},
      {"every callsign locked out: valid, but none kept", "DK2XY\r\n", true, {}, {both("DK2XY")}},
      {"no valid callsign",
       "; nothing yet\r\nXYZ\r\n",
       false,
       {},
       {"KEEP.LST line 2: not a callsign, skipped", kNoneKept}},
      {"empty", "", false, {}, {kNoneKept}},
  };
  LockoutTable lockout;
  lockout.Insert("DK2XY");
  lockout.Insert("G4ABC");
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    MemorySource source(row.content);
    LineReader reader(source);
    RunSettings settings;
    settings.exclude_mode = row.exclude_mode;
    KeepList keep;
    RecordingWarnings warnings;
    LoadKeepList(&reader, settings, lockout, keep, warnings);
    EXPECT_EQ(warnings.lines, row.warnings);
    EXPECT_EQ(keep.size(), row.members.size());
    for (const std::string& member : row.members) EXPECT_TRUE(keep.Contains(member)) << member;
  }
  // Whether the file was found is the caller's to say.
  KeepList keep;
  RecordingWarnings warnings;
  LoadKeepList(nullptr, RunSettings{}, lockout, keep, warnings);
  EXPECT_EQ(warnings.lines, Entries{});
  EXPECT_EQ(keep.size(), 0u);
}

// A caller that asks gets the line of each key, counted as an editor counts
// them (the comments and blank lines too): the first that gives the key.
TEST(ReadCallsignListTest, GivesTheLineOfEachKey) {
  MemorySource source(
      "\xEF\xBB\xBF; stations that are not welcome\r\n\r\n  # DK6LCK: QRM\r\ndk6lck\r\nXYZ\r\nDK2XY-1\r\nDK2XY\r\n");
  LineReader reader(source);
  KeySet keys;
  RecordingWarnings warnings;
  KeyLines lines;
  EXPECT_TRUE(ReadCallsignList(reader, "LOCKOUT.LST", keys, warnings, &lines));
  EXPECT_EQ(lines, (KeyLines{{PackKey("DK6LCK"), 4}, {PackKey("DK2XY"), 6}}));
  EXPECT_EQ(keys.size(), 2u);
}

// DL0AAA, DL1AAA, ..., DL9AAA, DL0AAB, ...: all valid and all different.
std::string GeneratedCallsign(int i) {
  std::string call = "DL";
  call += static_cast<char>('0' + i % 10);
  int rest = i / 10;
  std::string suffix(3, 'A');
  for (int k = 2; k >= 0; --k) {
    suffix[static_cast<std::size_t>(k)] = static_cast<char>('A' + rest % 26);
    rest /= 26;
  }
  return call + suffix;
}

TEST(LoadLockoutListTest, HasNoCap) {
  std::string content;
  for (int i = 0; i < 1000; ++i) content += GeneratedCallsign(i) + "\r\n";
  const Loaded loaded = Load(content);
  ASSERT_TRUE(loaded.exclude_mode);
  EXPECT_EQ(loaded.table.size(), 1000u);

  for (const int i : {0, 498, 499, 500, 998, 999}) {
    SCOPED_TRACE(GeneratedCallsign(i));
    EXPECT_EQ(Check(MakeLine(GeneratedCallsign(i)), loaded.table, true).reason, Reason::kLocked);
  }
  EXPECT_EQ(GeneratedCallsign(999), "DL9ADV");
  EXPECT_EQ(Check(MakeLine(GeneratedCallsign(1000)), loaded.table, true).reason, Reason::kKept);
}

TEST(CheckCallsignTest, TheLockoutListCountsOnlyWithExcludeMode) {
  LockoutTable table;
  table.Insert("DL1ABC");
  const std::string line = MakeLine("DL1ABC-3");
  for (const bool exclude_mode : {true, false}) {
    SCOPED_TRACE(exclude_mode ? "/E" : "no /E");
    const Checked checked = Check(line, table, exclude_mode);
    EXPECT_EQ(checked.reason, exclude_mode ? Reason::kLocked : Reason::kKept);
    EXPECT_EQ(checked.key, "DL1ABC");
  }
}

}  // namespace
}  // namespace talsift
