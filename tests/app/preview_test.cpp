// The preview's text: shares, the Max_Age table, the chart scaled to the
// width; and the drop guards' limits and messages.
#include "app/preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talsift {
namespace {

void SetCount(PreviewFigures& f, Reason r, std::uint64_t n) {
  f.reasons[static_cast<std::size_t>(r)] = n;
  f.processed += n;
}

// 16 records: shares of 1/16 (6.25, rounded up to 6.3), 3/16 (18.75) and
// 8/16; three bars, the middle one with Max_Age 45.
PreviewFigures SmallFigures() {
  PreviewFigures f;
  SetCount(f, Reason::kEmptyLine, 1);
  SetCount(f, Reason::kTooOld, 3);
  SetCount(f, Reason::kUnreadableDate, 1);
  SetCount(f, Reason::kName, 1);
  SetCount(f, Reason::kCallsign, 1);
  SetCount(f, Reason::kDuplicate, 1);
  SetCount(f, Reason::kKept, 8);
  f.max_age = 45;
  f.max_ages = {{7, 2}, {14, 3}, {20, 5}, {30, 7}, {45, 8}, {60, 9}, {90, 11}, {180, 11}, {365, 11}};
  f.chart = {{0, 29, 8}, {30, 59, 1}, {60, 89, 3}};
  f.max_age_bar = 1;
  return f;
}

std::vector<std::string> Heading() {
  return {
      "TALSIFT preview of OPER.ASC on 02-Mar-2027: nothing is written",
      "Max_Age 45 days, Name_Check ON, QTH_Check OFF, Exclude_Mode ON",
      "",
      "Records by the check that drops them, in the order of the checks:",
      "    empty line                     1     6.3 %",
      "    too old                        3    18.8 %",
      "    unreadable date                1     6.3 %",
      "    short name                     0     0.0 %",
      "    junk name                      1     6.3 %",
      "    junk QTH                       0     0.0 %",
      "    implausible callsign           1     6.3 %",
      "    locked out                     0     0.0 %",
      "    duplicate                      1     6.3 %",
      "    kept                           8    50.0 %",
      "    Processed Records             16   100.0 %",
      "    OPER.NEW now holds          none",
      "",
      "Saved Records for each Max_Age, as a run with that /D keeps them:",
      "    /D7                            2    87.5 % dropped",
      "    /D14                           3    81.3 % dropped",
      "    /D20                           5    68.8 % dropped",
      "    /D30                           7    56.3 % dropped",
      "    /D45                           8    50.0 % dropped  <- in force",
      "    /D60                           9    43.8 % dropped",
      "    /D90                          11    31.3 % dropped",
      "    /D180                         11    31.3 % dropped",
      "    /D365                         11    31.3 % dropped",
      "",
      "Last connects by their age, 30 days to a bar:",
  };
}

TEST(PreviewText, ScalesTheBarsToTheWidthWithBlocksOrHashes) {
  struct Row {
    int columns;
    bool blocks;
    std::vector<std::string> bars;
  };
  const Row kRows[] = {
      // 80 columns leave 35 for the bars: 8 records fill them, 1 takes
      // 35/8 rounded up, 3 take 105/8 rounded up.
      {80,
       true,
       {"       0-29 days  " + std::string(35, '\xDB') + "         8",
        "      30-59 days  " + std::string(5, '\xDB') + std::string(30, ' ') + "         1  <- Max_Age 45",
        "      60-89 days  " + std::string(14, '\xDB') + std::string(21, ' ') + "         3"}},
      {80,
       false,
       {"       0-29 days  " + std::string(35, '#') + "         8",
        "      30-59 days  " + std::string(5, '#') + std::string(30, ' ') + "         1  <- Max_Age 45",
        "      60-89 days  " + std::string(14, '#') + std::string(21, ' ') + "         3"}},
      // Wider: 53 columns of bar.
      {98,
       true,
       {"       0-29 days  " + std::string(53, '\xDB') + "         8",
        "      30-59 days  " + std::string(7, '\xDB') + std::string(46, ' ') + "         1  <- Max_Age 45",
        "      60-89 days  " + std::string(20, '\xDB') + std::string(33, ' ') + "         3"}},
      // Too narrow for that: never fewer than 10.
      {40,
       true,
       {"       0-29 days  " + std::string(10, '\xDB') + "         8",
        "      30-59 days  " + std::string(2, '\xDB') + std::string(8, ' ') + "         1  <- Max_Age 45",
        "      60-89 days  " + std::string(4, '\xDB') + std::string(6, ' ') + "         3"}},
  };
  const LocalTime today{2027, 3, 2, 23, 59, 0};
  RunSettings settings;
  settings.name_check = settings.exclude_mode = true;
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::to_string(row.columns) + (row.blocks ? " blocks" : " hashes"));
    std::vector<std::string> want = Heading();
    want.insert(want.end(), row.bars.begin(), row.bars.end());
    EXPECT_EQ(PreviewText(SmallFigures(), settings, today, row.columns, row.blocks), want);
  }
}

TEST(PreviewText, AnExportWithoutRecordsHasNoSharesToGive) {
  PreviewFigures f;
  f.max_age = 20;
  f.max_ages = {{7, 0}, {14, 0}, {20, 0}, {30, 0}, {60, 0}, {90, 0}, {180, 0}, {365, 0}};
  f.chart = {{0, 29, 0}};
  f.standing_records = 1234567;
  const std::vector<std::string> text = PreviewText(f, RunSettings{}, LocalTime{1992, 7, 29}, 80, true);
  EXPECT_EQ(text[14], "    Processed Records              0     0.0 %");
  EXPECT_EQ(text[15], "    OPER.NEW now holds       1234567");
  EXPECT_EQ(text[20], "    /D20                           0     0.0 % dropped  <- in force");
  EXPECT_EQ(text.back(), "       0-29 days  " + std::string(35, ' ') + "         0  <- Max_Age 20");
}

TEST(PreviewText, TheOlderBarAndItsMark) {
  PreviewFigures f = SmallFigures();
  f.max_age = 989;
  f.chart = {{0, 29, 2}, {720, std::nullopt, 4}};
  f.max_age_bar = 1;
  const std::vector<std::string> text = PreviewText(f, RunSettings{}, LocalTime{1992, 7, 29}, 80, true);
  EXPECT_EQ(text.back(), "    older         " + std::string(35, '\xDB') + "         4  <- Max_Age 989");
}

TEST(MaxDropExceeded, AtTheLimitNothingOverItTheShareRoundedUp) {
  struct Row {
    std::uint64_t processed, saved;
    int max_drop;
    const char* said;  // nullptr: within the limit
  };
  const Row kRows[] = {
      {100, 3, 20, "97 % of the records would be dropped, more than --max-drop=20; OPER.NEW left as it was"},
      {100, 80, 20, nullptr},  // exactly 20 %
      {1000, 796, 20, "21 % of the records would be dropped, more than --max-drop=20; OPER.NEW left as it was"},
      {1000, 999, 0, "1 % of the records would be dropped, more than --max-drop=0; OPER.NEW left as it was"},
      {1000, 1000, 0, nullptr},
      {7, 0, 99, "100 % of the records would be dropped, more than --max-drop=99; OPER.NEW left as it was"},
      {7, 0, 100, nullptr},
      {0, 0, 0, nullptr},  // no records: nothing to drop
      {3000000000ull, 1, 50, "100 % of the records would be dropped, more than --max-drop=50; OPER.NEW left as it was"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::to_string(row.processed) + " " + std::to_string(row.saved) + " " + std::to_string(row.max_drop));
    const std::optional<std::string> said = MaxDropExceeded(row.processed, row.saved, row.max_drop);
    if (row.said == nullptr) {
      EXPECT_FALSE(said.has_value());
    } else {
      EXPECT_EQ(said.value_or("(nothing)"), row.said);
    }
  }
}

// The records the new OPER.NEW would hold against those of the one that
// stands: fewer than (100 - PCT) % of them keep it.
TEST(MaxDropShrinks, UnderTheShareItKeepsAndNotAtIt) {
  struct Row {
    std::uint64_t standing, saved;
    int max_drop;
    const char* said;  // nullptr: within the limit
  };
  const Row kRows[] = {
      {1000, 100, 50,
       "the new OPER.NEW would hold 100 records, fewer than 50 % of the 1000 records it holds now (--max-drop=50); "
       "OPER.NEW left as it was"},
      {1000, 499, 50,
       "the new OPER.NEW would hold 499 records, fewer than 50 % of the 1000 records it holds now (--max-drop=50); "
       "OPER.NEW left as it was"},
      {1000, 500, 50, nullptr},  // exactly 50 %
      {1000, 2000, 50, nullptr},
      {3, 2, 0,
       "the new OPER.NEW would hold 2 records, fewer than 100 % of the 3 records it holds now (--max-drop=0); "
       "OPER.NEW left as it was"},
      {3, 3, 0, nullptr},
      {1000, 0, 99,
       "the new OPER.NEW would hold 0 records, fewer than 1 % of the 1000 records it holds now (--max-drop=99); "
       "OPER.NEW left as it was"},
      {2, 1, 50, nullptr},
      {2, 1, 49,
       "the new OPER.NEW would hold 1 record, fewer than 51 % of the 2 records it holds now (--max-drop=49); "
       "OPER.NEW left as it was"},
      {1, 0, 0,
       "the new OPER.NEW would hold 0 records, fewer than 100 % of the 1 record it holds now (--max-drop=0); "
       "OPER.NEW left as it was"},
      {1000, 0, 100, nullptr},
      {0, 0, 50, nullptr},  // an OPER.NEW without records has none to lose
      {6000000000ull, 2999999999ull, 50,
       "the new OPER.NEW would hold 2999999999 records, fewer than 50 % of the 6000000000 records it holds now "
       "(--max-drop=50); OPER.NEW left as it was"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::to_string(row.standing) + " " + std::to_string(row.saved) + " " + std::to_string(row.max_drop));
    const std::optional<std::string> said = MaxDropShrinks(row.standing, row.saved, row.max_drop);
    if (row.said == nullptr) {
      EXPECT_FALSE(said.has_value());
    } else {
      EXPECT_EQ(said.value_or("(nothing)"), row.said);
    }
  }
}

}  // namespace
}  // namespace talsift
