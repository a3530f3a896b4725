// The callsign rules, the key and its verdict, and the lockout list.
#include "callsign.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record_line.h"
#include "recording_report.h"

namespace talsift {
namespace {

using Entries = std::vector<std::string>;

// A full record line: callsign 1-12, Name 14-34, QTH 36-113, date 116-126.
std::string MakeLine(std::string_view callsign_column) {
  return RecordLine(callsign_column, "Hans", "BERLIN", "29 Jul 1992");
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
    {"DL1ABC-15", "DL1ABC", true},  // the SSID falls behind the cut
    {"DB0AB-1", "DB0AB-", false},   // the cut keeps the "-"
    {"DL1AB/P", "DL1AB/", false},   // the cut ends in "/"
    {"   DL1ABC", "DL1ABC", true},
    {"  DK2XY", "DK2XY", true},
    {"OE1234567890", "OE1234", true},  // all 12 columns used
    {"dl1abc", "dl1abc", false},       // the case is not changed
    {"", "", false},
    {"DL1\x8E"
     "BCD",
     "DL1\x8E"
     "BC",
     false},
};

TEST(CheckCallsignTest, FormsTheKeyAndJudgesIt) {
  const RunSettings settings;
  for (const KeyCase& row : kKeyCases) {
    SCOPED_TRACE(row.column);
    const std::string line = MakeLine(row.column);
    Text key(std::string_view("XXXXXX"));
    EXPECT_EQ(CheckCallsign(line, key, settings, LockoutTable{}), row.kept ? Reason::kKept : Reason::kCallsign);
    EXPECT_EQ(key.view(), std::string_view(row.key));
  }
}

TEST(CheckCallsignTest, KeepsOnlyWhatFitsInAShortLine) {
  const RunSettings settings;
  Text key;
  EXPECT_EQ(CheckCallsign("  K1AB", key, settings, LockoutTable{}), Reason::kKept);
  EXPECT_EQ(key.view(), "K1AB");
  // Column 13 is the separator and no part of the key.
  EXPECT_EQ(CheckCallsign("K1AB        X", key, settings, LockoutTable{}), Reason::kKept);
  EXPECT_EQ(key.view(), "K1AB");
  EXPECT_EQ(CheckCallsign("DB0AB-1      Hans", key, settings, LockoutTable{}), Reason::kCallsign);
  EXPECT_EQ(key.view(), "DB0AB-");
}

// Loads LOCKOUT.LST from the given content with /E on.
struct Loaded {
  bool exclude_mode;
  LockoutTable table;
  Entries entries;
};

Loaded Load(std::string_view content, bool exclude_mode = true) {
  MemorySource source(content);
  LineReader reader(source);
  RunSettings settings;
  settings.exclude_mode = exclude_mode;
  Loaded result;
  RecordingReport report;
  LoadLockoutList(&reader, settings, result.table, report);
  result.exclude_mode = settings.exclude_mode;
  result.entries = report.entries;
  return result;
}

const Entries kOnEntries{"-Exclude-Mode=ON", " "};
const Entries kOffEntries{"-Exclude-Mode OFF", " "};

struct LockoutCase {
  const char* name;
  std::string content;
  std::vector<std::string> members;  // empty: Exclude_Mode goes off
};

const LockoutCase kLockoutCases[] = {
    {"sysop's example", "dl1abc\r\n  DK2XY  \r\nDL1AB remark\r\nXYZ\r\n", {"DL1ABC", "DK2XY"}},
    {"one line without line end", "DL1ABC", {"DL1ABC"}},
    {"cut to 6", "OE1XYZ9\r\n", {"OE1XYZ"}},
    {"long callsign with remark", "DL1ABCD remark\r\n", {"DL1ABC"}},
    {"same callsign twice", "DL1ABC\r\ndl1abc\r\n", {"DL1ABC"}},
    {"empty file", "", {}},
    {"empty lines", "\r\n\r\n   \r\n", {}},
    {"invalid lines only", "XYZ\r\ndl1a\r\nK1A\r\nDL-1AB\r\n", {}},
    {"umlaut",
     "D\x8E"
     "1ABC\r\n\x84"
     "L1ABC\r\n",
     {}},
    // Only the first 255 characters of a line count.
    {"callsign behind 255 spaces", std::string(255, ' ') + "DL1ABC\r\n", {}},
    {"callsign at column 250", std::string(249, ' ') + "DL1ABC\r\n", {"DL1ABC"}},
    {"long line", "DL1ABC" + std::string(300, ' ') + "X\r\n", {"DL1ABC"}},
    {"Ctrl-Z padding at the end", "K1AB\r\n\x1A\x1A\r\n", {"K1AB"}},
    {"Ctrl-Z with lines after it", "K1AB\r\n\x1A\r\nDL1ABC\r\n", {"K1AB", "DL1ABC"}},
};

TEST(LoadLockoutListTest, TakesEveryValidCallsign) {
  for (const LockoutCase& row : kLockoutCases) {
    SCOPED_TRACE(row.name);
    const Loaded loaded = Load(row.content);
    EXPECT_EQ(loaded.exclude_mode, !row.members.empty());
    EXPECT_EQ(loaded.entries, row.members.empty() ? kOffEntries : kOnEntries);
    EXPECT_EQ(loaded.table.size(), row.members.size());
    for (const std::string& member : row.members) EXPECT_TRUE(loaded.table.Contains(member)) << member;
  }
}

TEST(LoadLockoutListTest, SysopsExampleLocksOutExactlyItsValidLines) {
  const Loaded loaded = Load("dl1abc\r\n  DK2XY  \r\nDL1AB remark\r\nXYZ\r\n");
  RunSettings settings;
  settings.exclude_mode = loaded.exclude_mode;
  for (const auto& [column, kept] :
       {std::pair{"DL1ABC", false}, std::pair{"DK2XY", false}, std::pair{"DL1AB", true}, std::pair{"DK2XYZ", true}}) {
    SCOPED_TRACE(column);
    Text key;
    EXPECT_EQ(CheckCallsign(MakeLine(column), key, settings, loaded.table), kept ? Reason::kKept : Reason::kLocked);
  }
}

TEST(LoadLockoutListTest, SwitchesOffWithoutAFileOrWithoutExcludeMode) {
  RunSettings settings;
  settings.exclude_mode = true;
  LockoutTable table;
  RecordingReport report;
  LoadLockoutList(nullptr, settings, table, report);
  EXPECT_FALSE(settings.exclude_mode);
  EXPECT_EQ(report.entries, kOffEntries);
  EXPECT_EQ(table.size(), 0u);

  // Without /E the file is not read at all.
  MemorySource source("DL1ABC\r\nK1AB\r\n");
  LineReader reader(source);
  settings.exclude_mode = false;
  report.entries.clear();
  LoadLockoutList(&reader, settings, table, report);
  EXPECT_FALSE(settings.exclude_mode);
  EXPECT_EQ(report.entries, kOffEntries);
  EXPECT_EQ(table.size(), 0u);
  std::string_view line;
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "DL1ABC");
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

  RunSettings settings;
  settings.exclude_mode = true;
  settings.LargeReport = true;
  Text key;
  for (const int i : {0, 498, 499, 500, 998, 999}) {
    SCOPED_TRACE(GeneratedCallsign(i));
    EXPECT_EQ(CheckCallsign(MakeLine(GeneratedCallsign(i)), key, settings, loaded.table), Reason::kLocked);
  }
  EXPECT_EQ(GeneratedCallsign(999), "DL9ADV");
  EXPECT_EQ(CheckCallsign(MakeLine(GeneratedCallsign(1000)), key, settings, loaded.table), Reason::kKept);
}

TEST(CheckCallsignTest, TheLockoutListCountsOnlyWithExcludeMode) {
  LockoutTable table;
  table.Insert("DL1ABC");
  const std::string line = MakeLine("DL1ABC-3");
  for (const bool exclude_mode : {true, false}) {
    SCOPED_TRACE(exclude_mode ? "/E" : "no /E");
    RunSettings settings;
    settings.exclude_mode = exclude_mode;
    Text key;
    EXPECT_EQ(CheckCallsign(line, key, settings, table), exclude_mode ? Reason::kLocked : Reason::kKept);
    EXPECT_EQ(key.view(), "DL1ABC");
  }
}

TEST(CheckCallsignTest, LockoutComparesTheWholeKey) {
  const Loaded loaded = Load("DL1AB\r\n");
  RunSettings settings;
  settings.exclude_mode = loaded.exclude_mode;
  for (const auto& [column, kept] :
       {std::pair{"DL1AB", false}, std::pair{"DL1ABC", true}, std::pair{"  DL1AB", false}}) {
    SCOPED_TRACE(column);
    Text key;
    EXPECT_EQ(CheckCallsign(MakeLine(column), key, settings, loaded.table), kept ? Reason::kKept : Reason::kLocked);
  }
}

}  // namespace
}  // namespace talsift
