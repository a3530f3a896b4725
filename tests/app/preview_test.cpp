// The preview's text: shares, the Max_Age table, the chart scaled to the
// width; and the drop guards' limits and messages.
#include "app/preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace talsift {
namespace {

// Sets one reason's count and adds it to processed, so processed ends up as the sum over all
// reasons, kept records included. Call it once per reason: a second call would replace the
// reason's count but leave the first one in the total.
void SetCount(PreviewFigures& f, Reason r, std::uint64_t n) {
  f.reasons[static_cast<std::size_t>(r)] = n;
  f.processed += n;
}

// 16 records: shares of 1/16 (6.25, rounded up to 6.3), 3/16 (18.75) and
// 8/16; three bars, the middle one with Max_Age 45.
PreviewFigures SmallFigures() {
  // Reasons that get no SetCount call rely on starting at zero; Heading() expects their rows to be
  // printed all the same, with 0 and 0.0 %.
  PreviewFigures f;
  SetCount(f, Reason::kEmptyLine, 1);
  SetCount(f, Reason::kTooOld, 3);
  SetCount(f, Reason::kUnreadableDate, 1);
  SetCount(f, Reason::kName, 1);
  SetCount(f, Reason::kCallsign, 1);
  SetCount(f, Reason::kDuplicate, 1);
  SetCount(f, Reason::kKept, 8);
  f.max_age = 45;
  // Pairs of an age limit and the records saved under it. The entry for 45 must agree with kKept
  // and max_age: 8 saved of 16 gives the 50.0 % dropped on the row marked as in force.
  f.max_ages = {{7, 2}, {14, 3}, {20, 5}, {30, 7}, {45, 8}, {60, 9}, {90, 11}, {180, 11}, {365, 11}};
  // First day, last day and count of each bar. max_age_bar is an index into this list: 45 days
  // fall in 30 to 59, the second bar, hence 1.
  f.chart = {{0, 29, 8}, {30, 59, 1}, {60, 89, 3}};
  f.max_age_bar = 1;
  return f;
}

const LocalTime kToday{2027, 3, 2, 23, 59, 0};

RunSettings SmallSettings() {
  RunSettings settings;
  settings.name_check = settings.exclude_mode = true;
  return settings;
}

// What stands above the chart's bars: from 80 columns on, the Max_Age
// table beside the counts; on a narrower screen the heading broken at its
// spaces and the table below the counts.
std::vector<std::string> AboveTheBars(int columns) {
  if (columns >= 80) {
    return {
        "TALSIFT preview of OPER.ASC on 02-Mar-2027: nothing is written",
        "Max_Age 45 days, Name_Check ON, QTH_Check OFF, Exclude_Mode ON",
        "",
        "Records by the check that drops them:   Max_Age  kept  % dropped",
        "  empty line               1    6.3 %     /D7       2     87.5 %",
        "  too old                  3   18.8 %     /D14      3     81.3 %",
        "  unreadable date          1    6.3 %     /D20      5     68.8 %",
        "  short name               0    0.0 %     /D30      7     56.3 %",
        "  junk name                1    6.3 %     /D45      8     50.0 %  <- in force",
        "  junk QTH                 0    0.0 %     /D60      9     43.8 %",
        "  implausible callsign     1    6.3 %     /D90     11     31.3 %",
        "  locked out               0    0.0 %     /D180    11     31.3 %",
        "  duplicate                1    6.3 %     /D365    11     31.3 %",
        "  kept                     8   50.0 %",
        "  Processed Records       16  100.0 %     OPER.NEW now: none",
        "",
        "Last connects by age, 30 days to a bar:",
    };
  }
  return {
      "TALSIFT preview of OPER.ASC on",
      "02-Mar-2027: nothing is written",
      "Max_Age 45 days, Name_Check ON,",
      "QTH_Check OFF, Exclude_Mode ON",
      "",
      "Records by the check that drops them:",
      "  empty line               1    6.3 %",
      "  too old                  3   18.8 %",
      "  unreadable date          1    6.3 %",
      "  short name               0    0.0 %",
      "  junk name                1    6.3 %",
      "  junk QTH                 0    0.0 %",
      "  implausible callsign     1    6.3 %",
      "  locked out               0    0.0 %",
      "  duplicate                1    6.3 %",
      "  kept                     8   50.0 %",
      "  Processed Records       16  100.0 %",
      "",
      "Max_Age  kept  % dropped",
      "  /D7       2     87.5 %",
      "  /D14      3     81.3 %",
      "  /D20      5     68.8 %",
      "  /D30      7     56.3 %",
      "  /D45      8     50.0 %  <- in force",
      "  /D60      9     43.8 %",
      "  /D90     11     31.3 %",
      "  /D180    11     31.3 %",
      "  /D365    11     31.3 %",
      "",
      "  OPER.NEW now: none",
      "",
      "Last connects by age, 30 days to a bar:",
  };
}

TEST(PreviewText, ScalesTheBarsToTheWidthWithBlocksOrHashes) {
  struct Row {
    int columns;
    bool blocks;
    std::vector<std::string> bars;
  };
  const Row kRows[] = {
      // 80 columns leave 51 for the bars, short of the last column: 8
      // records fill them, 1 takes 51/8 rounded up, 3 take 153/8 rounded up.
      {80,
       true,
       {"     0-29 " + std::string(51, '\xDB') + "     8",
        "    30-59 " + std::string(7, '\xDB') + std::string(44, ' ') + "     1  <- Max_Age",
        "    60-89 " + std::string(20, '\xDB') + std::string(31, ' ') + "     3"}},
      {80,
       false,
       {"     0-29 " + std::string(51, '#') + "     8",
        "    30-59 " + std::string(7, '#') + std::string(44, ' ') + "     1  <- Max_Age",
        "    60-89 " + std::string(20, '#') + std::string(31, ' ') + "     3"}},
      // Wider: 69 columns of bar.
      {98,
       true,
       {"     0-29 " + std::string(69, '\xDB') + "     8",
        "    30-59 " + std::string(9, '\xDB') + std::string(60, ' ') + "     1  <- Max_Age",
        "    60-89 " + std::string(26, '\xDB') + std::string(43, ' ') + "     3"}},
      // 40 columns: 11.
      {40,
       true,
       {"     0-29 " + std::string(11, '\xDB') + "     8",
        "    30-59 " + std::string(2, '\xDB') + std::string(9, ' ') + "     1  <- Max_Age",
        "    60-89 " + std::string(5, '\xDB') + std::string(6, ' ') + "     3"}},
      // The narrowest screen that holds the chart: 8, never fewer.
      {37,
       true,
       {"     0-29 " + std::string(8, '\xDB') + "     8",
        "    30-59 " + std::string(1, '\xDB') + std::string(7, ' ') + "     1  <- Max_Age",
        "    60-89 " + std::string(3, '\xDB') + std::string(5, ' ') + "     3"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::to_string(row.columns) + (row.blocks ? " blocks" : " hashes"));
    const std::vector<std::string> text = PreviewText(SmallFigures(), SmallSettings(), kToday, row.columns, row.blocks);
    if (row.columns < 40) {
      // What stands above the bars on a screen this narrow is shown below.
      ASSERT_GE(text.size(), row.bars.size());
      EXPECT_EQ(std::vector<std::string>(text.end() - static_cast<std::ptrdiff_t>(row.bars.size()), text.end()),
                row.bars);
      continue;
    }
    std::vector<std::string> want = AboveTheBars(row.columns);
    want.insert(want.end(), row.bars.begin(), row.bars.end());
    EXPECT_EQ(text, want);
  }
}

// The words and figures of a text, whatever spaces and rows stand between
// them.
std::vector<std::string> Words(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    for (std::size_t at = line.find_first_not_of(' '); at != std::string::npos;) {
      const std::size_t end = std::min(line.find(' ', at), line.size());
      words.push_back(line.substr(at, end - at));
      at = line.find_first_not_of(' ', end);
    }
  }
  return words;
}

// Below 40 columns every word and figure that stands above the chart at 40
// stands whole, in the same order, on lines that never reach the last
// column; only the mark beside the Max_Age in force points up from below
// it where it does not fit. The chart, where it does not fit, gives way to
// the line that says so.
TEST(PreviewText, NoFigureLostDownToTwentyColumns) {
  PreviewFigures f = SmallFigures();
  f.kept_by_list = 2;
  f.standing_records = 1234567;
  const std::vector<std::string> forty = PreviewText(f, SmallSettings(), kToday, 40, false);
  const std::vector<std::string> forty_words = Words(forty);
  const auto chart = std::find(forty_words.begin(), forty_words.end(), "Last");
  ASSERT_NE(chart, forty_words.end());
  for (int columns = 20; columns < 40; ++columns) {
    SCOPED_TRACE(columns);
    const std::vector<std::string> text = PreviewText(f, SmallSettings(), kToday, columns, false);
    for (const std::string& line : text) {
      EXPECT_LT(line.size(), static_cast<std::size_t>(columns)) << line;
      EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
    }
    std::vector<std::string> words = Words(text);
    const bool mark_below = std::find(words.begin(), words.end(), "^") != words.end();
    EXPECT_EQ(mark_below, columns < 38);
    std::vector<std::string> want(forty_words.begin(), chart);
    if (mark_below) std::replace(want.begin(), want.end(), std::string("<-"), std::string("^"));
    ASSERT_GE(words.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
    if (columns < 37) {
      EXPECT_EQ(std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(want.size()), words.end()),
                (std::vector<std::string>{"(age", "chart", "left", "out:", "the", "screen", "is", "narrower", "than",
                                          "37", "columns)"}));
    } else {
      EXPECT_EQ(words.at(want.size()), "Last");
    }
  }
}

// The layout at 20 columns: each label on a row of its own above its
// figures, the mark under the row it belongs to.
TEST(PreviewText, TwentyColumns) {
  PreviewFigures f = SmallFigures();
  f.kept_by_list = 2;
  f.standing_records = 12345;
  const std::vector<std::string> kText = {
      "TALSIFT preview of",
      "OPER.ASC on",
      "02-Mar-2027:",
      "nothing is written",
      "Max_Age 45 days,",
      "Name_Check ON,",
      "QTH_Check OFF,",
      "Exclude_Mode ON",
      "",
      "Records by the",
      "check that drops",
      "them:",
      "  empty line",
      "        1    6.3 %",
      "  too old",
      "        3   18.8 %",
      "  unreadable date",
      "        1    6.3 %",
      "  short name",
      "        0    0.0 %",
      "  junk name",
      "        1    6.3 %",
      "  junk QTH",
      "        0    0.0 %",
      "  implausible",
      "  callsign",
      "        1    6.3 %",
      "  locked out",
      "        0    0.0 %",
      "  duplicate",
      "        1    6.3 %",
      "  kept",
      "        8   50.0 %",
      "  kept by KEEP.LST",
      "        2   12.5 %",
      "  Processed Records",
      "       16  100.0 %",
      "",
      "Max_Age",
      "    kept  % dropped",
      "  /D7",
      "       2     87.5 %",
      "  /D14",
      "       3     81.3 %",
      "  /D20",
      "       5     68.8 %",
      "  /D30",
      "       7     56.3 %",
      "  /D45",
      "       8     50.0 %",
      "    ^ in force",
      "  /D60",
      "       9     43.8 %",
      "  /D90",
      "      11     31.3 %",
      "  /D180",
      "      11     31.3 %",
      "  /D365",
      "      11     31.3 %",
      "",
      "  OPER.NEW now:",
      "  12345 records",
      "",
      "(age chart left",
      "out: the screen is",
      "narrower than 37",
      "columns)",
  };
  EXPECT_EQ(PreviewText(f, SmallSettings(), kToday, 20, true), kText);
}

// Counts of eight digits and more: at 40 columns a row of them would reach
// the last column, so it is laid out as on a narrower screen; at 20 the
// figures move left to fit, and where even they do not fit together, each
// stands on a row of its own.
TEST(PreviewText, WideCountsMoveLeftThenApart) {
  struct Row {
    std::uint64_t records;
    int columns;
    std::vector<std::string> kept;  // the rows of "kept"
  };
  const Row kRows[] = {
      {9999999, 40, {"  kept" + std::string(17, ' ') + "9999999  100.0 %"}},
      {12345678, 40, {"  kept", "    12345678  100.0 %"}},
      {12345678, 20, {"  kept", "  12345678  100.0 %"}},
      {1234567890, 20, {"  kept", "1234567890  100.0 %"}},
      {12345678901, 20, {"  kept", "12345678901", "100.0 %"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::to_string(row.records) + " at " + std::to_string(row.columns));
    PreviewFigures f;
    SetCount(f, Reason::kKept, row.records);
    f.max_age = 20;
    f.max_ages = {{20, row.records}};
    f.chart = {{0, 29, row.records}};
    const std::vector<std::string> text = PreviewText(f, RunSettings{}, kToday, row.columns, false);
    const auto kept = std::find(text.begin(), text.end(), row.kept.front());
    ASSERT_NE(kept, text.end());
    ASSERT_LE(row.kept.size(), static_cast<std::size_t>(text.end() - kept));
    EXPECT_EQ(std::vector<std::string>(kept, kept + static_cast<std::ptrdiff_t>(row.kept.size())), row.kept);
    for (const std::string& line : text) EXPECT_LT(line.size(), static_cast<std::size_t>(row.columns)) << line;
  }
}

TEST(PreviewText, AnExportWithoutRecordsHasNoSharesToGive) {
  PreviewFigures f;
  f.max_age = 20;
  f.max_ages = {{7, 0}, {14, 0}, {20, 0}, {30, 0}, {60, 0}, {90, 0}, {180, 0}, {365, 0}};
  f.chart = {{0, 29, 0}};
  f.standing_records = 1234567;
  const std::vector<std::string> text = PreviewText(f, RunSettings{}, LocalTime{1992, 7, 29}, 80, true);
  EXPECT_EQ(text[6], "  unreadable date          0    0.0 %     /D20      0      0.0 %  <- in force");
  EXPECT_EQ(text[13], "  kept                     0    0.0 %     OPER.NEW now: 1234567 records");
  EXPECT_EQ(text[14], "  Processed Records        0    0.0 %");
  EXPECT_EQ(text.back(), "     0-29 " + std::string(51, ' ') + "     0  <- Max_Age");
}

TEST(PreviewText, TheOlderBarAndItsMark) {
  PreviewFigures f = SmallFigures();
  f.max_age = 989;
  f.chart = {{0, 29, 2}, {30, 59, 1}, {720, std::nullopt, 4}};
  f.max_age_bar = 2;
  const std::vector<std::string> text = PreviewText(f, RunSettings{}, LocalTime{1992, 7, 29}, 80, true);
  EXPECT_EQ(text.back(), "    older " + std::string(51, '\xDB') + "     4  <- Max_Age");
}

// A run of two or more empty bars takes one row, unless it holds Max_Age;
// a single empty bar keeps its own, and so does the older bar.
TEST(PreviewText, RunsOfEmptyBarsShareARow) {
  PreviewFigures f = SmallFigures();
  f.max_age = 180;
  f.chart.clear();
  const std::uint64_t records[] = {4, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 3, 0, 0};
  for (std::int32_t i = 0; i < 14; ++i) f.chart.push_back({i * 30, i * 30 + 29, records[i]});
  f.chart.push_back({720, std::nullopt, 0});
  f.max_age_bar = 6;
  const std::vector<std::string> text = PreviewText(f, RunSettings{}, kToday, 40, false);
  const std::vector<std::string> rows(text.end() - 11, text.end());
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "     0-29 ###########     4",
                      "   30-119                 0",
                      "  120-149 ######          2",
                      "  150-179                 0",
                      "  180-209                 0  <- Max_Age",
                      "  210-269                 0",
                      "  270-299 ###             1",
                      "  300-329                 0",
                      "  330-359 #########       3",
                      "  360-419                 0",
                      "    older                 0",
                  }));
}

// The count of a reason and the records a Max_Age drops, as shares: none
// is 0.0 %, some that round to none are less than 0.1 %.
TEST(PreviewText, SomeRecordsNeverReadAsNoShare) {
  struct Row {
    std::uint64_t part, whole;
    const char* share;
  };
  const Row kRows[] = {
      {0, 3000, "  0.0 %"},      {1, 2001, " <0.1 %"},      {1, 2000, "  0.1 %"},
      {2, 4001, " <0.1 %"},      {1, 10000000, " <0.1 %"},  {5, 10000000, " <0.1 %"},
      {499, 1000000, " <0.1 %"}, {500, 1000000, "  0.1 %"}, {2000, 2000, "100.0 %"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::to_string(row.part) + " of " + std::to_string(row.whole));
    PreviewFigures f;
    SetCount(f, Reason::kLocked, row.part);
    SetCount(f, Reason::kKept, row.whole - row.part);
    f.max_age = 20;
    f.max_ages = {{20, row.whole - row.part}};
    f.chart = {{0, 29, row.whole - row.part}};
    const std::vector<std::string> text = PreviewText(f, RunSettings{}, kToday, 60, false);
    const std::string count = std::to_string(row.part);
    const auto locked = std::find_if(text.begin(), text.end(),
                                     [](const std::string& line) { return line.starts_with("  locked out "); });
    ASSERT_NE(locked, text.end());
    EXPECT_TRUE(locked->ends_with(" " + count + "  " + row.share)) << *locked;
    const auto in_force =
        std::find_if(text.begin(), text.end(), [](const std::string& line) { return line.starts_with("  /D20 "); });
    ASSERT_NE(in_force, text.end());
    EXPECT_TRUE(in_force->ends_with("  " + std::string(row.share) + "  <- in force")) << *in_force;
  }
}

// Seven-digit counts at 40 columns, and beside each other at 80: no line
// reaches the last column, and every figure stands on its line with both
// marks.
TEST(PreviewText, EveryFigureAndBothMarksFitTheWidth) {
  PreviewFigures f;
  SetCount(f, Reason::kEmptyLine, 1);
  SetCount(f, Reason::kTooOld, 2345678);
  SetCount(f, Reason::kUnreadableDate, 12);
  SetCount(f, Reason::kShortName, 345);
  SetCount(f, Reason::kName, 6789);
  SetCount(f, Reason::kQth, 98765);
  SetCount(f, Reason::kCallsign, 432);
  SetCount(f, Reason::kLocked, 10);
  SetCount(f, Reason::kDuplicate, 543210);
  SetCount(f, Reason::kKept, 6999999);
  f.max_age = 989;
  f.max_ages = {{7, 1000000},  {14, 2000000},  {20, 3000000},  {30, 4000000}, {60, 5000000},
                {90, 6000000}, {180, 6500000}, {365, 6999999}, {989, 6999999}};
  f.chart = {{0, 29, 6999999}, {30, 59, 0}, {60, 89, 0}, {90, 119, 12}, {720, std::nullopt, 3}};
  f.max_age_bar = 4;
  ASSERT_EQ(f.processed, 9995241u);
  // Each figure after the label that begins its line or its part of a line.
  const std::vector<std::pair<std::string, std::string>> kFigures = {
      {"\n  empty line ", " 1   <0.1 %"},
      {"\n  too old ", " 2345678   23.5 %"},
      {"\n  unreadable date ", " 12   <0.1 %"},
      {"\n  short name ", " 345   <0.1 %"},
      {"\n  junk name ", " 6789    0.1 %"},
      {"\n  junk QTH ", " 98765    1.0 %"},
      {"\n  implausible callsign ", " 432   <0.1 %"},
      {"\n  locked out ", " 10   <0.1 %"},
      {"\n  duplicate ", " 543210    5.4 %"},
      {"\n  kept ", " 6999999   70.0 %"},
      {"\n  Processed Records ", " 9995241  100.0 %"},
      {"  /D7 ", " 1000000     90.0 %"},
      {"  /D14 ", " 2000000     80.0 %"},
      {"  /D20 ", " 3000000     70.0 %"},
      {"  /D30 ", " 4000000     60.0 %"},
      {"  /D60 ", " 5000000     50.0 %"},
      {"  /D90 ", " 6000000     40.0 %"},
      {"  /D180 ", " 6500000     35.0 %"},
      {"  /D365 ", " 6999999     30.0 %"},
      {"  /D989 ", " 6999999     30.0 %  <- in force"},
      {"\n     0-29 ", " 6999999"},
      {"\n    30-89 ", " 0"},
      {"\n   90-119 ", " 12"},
      {"\n    older ", " 3  <- Max_Age"},
  };
  for (const int columns : {40, 80}) {
    SCOPED_TRACE(columns);
    const std::vector<std::string> text = PreviewText(f, RunSettings{}, kToday, columns, false);
    for (const std::string& line : text) EXPECT_LT(line.size(), static_cast<std::size_t>(columns)) << line;
    std::string joined;
    for (const std::string& line : text) joined += "\n" + line;
    for (const auto& [label, figure] : kFigures) {
      SCOPED_TRACE(label);
      const std::size_t at = joined.find(label);
      ASSERT_NE(at, std::string::npos);
      const std::string part = joined.substr(at, joined.find('\n', at + 1) - at);
      EXPECT_NE(part.find(figure), std::string::npos) << part;
    }
    // At 80 the table stands beside the counts, at 40 below them.
    EXPECT_EQ(joined.find("\n  empty line ") < joined.find("/D7 ") && joined.find("/D7 ") < joined.find("\n  too old "),
              columns == 80);
  }
}

// The limit is exceeded only by a share strictly above it, and the message rounds that share up.
// With 796 saved of 1000, 20.4 % is dropped; rounding to the nearest would claim that 20 % is more
// than 20, so the text says 21. A limit of 100 can't be exceeded, and the row with 3000000000
// records needs arithmetic wider than 32 bits once multiplied by 100.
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
      // The fallback text makes a missing message fail as a plain mismatch; value() would throw
      // and end the test before the remaining rows.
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
