// The preview's tally and its record pass: counts by reason, the Max_Age
// table against runs of the record loop, the age chart's bars.
#include "preview_tally.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "preview_records.h"
#include "record_line.h"
#include "record_loop.h"
#include "recording_report.h"

namespace talsift {
namespace {

// Sets each field on its own, so a test can combine verdicts and ages freely, such as a record
// that is too old yet passes all the other checks.
RecordFacts Facts(Reason reason, std::optional<std::int32_t> age, bool passes, std::string_view key) {
  RecordFacts f;
  f.reason = reason;
  f.age = age;
  f.passes_other_checks = passes;
  f.key = key;
  return f;
}

// A missing row adds a failure before the 0 is returned, so it cannot pass for a row that saved
// nothing.
std::uint64_t SavedAt(const PreviewFigures& f, std::int32_t max_age) {
  for (const MaxAgeRow& row : f.max_ages) {
    if (row.max_age == max_age) return row.saved;
  }
  ADD_FAILURE() << "no row for " << max_age;
  return 0;
}

// Keeps the order of the rows, so comparing the result also checks that the table is sorted and
// holds no age twice.
std::vector<std::int32_t> TableAges(const PreviewFigures& f) {
  std::vector<std::int32_t> ages;
  for (const MaxAgeRow& row : f.max_ages) ages.push_back(row.max_age);
  return ages;
}

TEST(PreviewTally, KeepsThePerKeyLeastAgeOfTheRecordsThatPassTheOtherChecks) {
  PreviewTally tally;
  // DL1ABC: the first record is 40 days old, a later one 10: a run with /D7
  // keeps neither, /D14 the later one, /D60 still one record, not two.
  tally.Add(Facts(Reason::kTooOld, 40, true, "DL1ABC"));
  tally.Add(Facts(Reason::kKept, 10, true, "DL1ABC"));
  // G4ABC: its young record fails another check, so only the old one counts.
  tally.Add(Facts(Reason::kName, 3, false, "G4ABC"));
  tally.Add(Facts(Reason::kTooOld, 90, true, "G4ABC"));
  // K1AB: exactly 30 days, kept from /D30 on.
  tally.Add(Facts(Reason::kTooOld, 30, true, "K1AB"));
  // A date that cannot be read never counts, whatever the other checks say.
  tally.Add(Facts(Reason::kUnreadableDate, std::nullopt, true, "OE1XYZ"));
  // Keys that differ in case or length are different callsigns.
  tally.Add(Facts(Reason::kKept, 0, true, "DL1AB"));
  tally.Add(Facts(Reason::kKept, 5, true, "dl1abc"));
  tally.Add(Facts(Reason::kEmptyLine, std::nullopt, false, ""));

  // The least ages that count are DL1AB 0, dl1abc 5, DL1ABC 10, K1AB 30 and G4ABC 90. A row's
  // saved figure is the number of these not above its Max_Age: two at 7, three at 14 and 20, four
  // at 30, five from 90 on.
  const PreviewFigures f = tally.Figures(20);
  EXPECT_EQ(TableAges(f), (std::vector<std::int32_t>{7, 14, 20, 30, 60, 90, 180, 365}));
  const struct {
    std::int32_t max_age;
    std::uint64_t saved;
  } kRows[] = {{7, 2}, {14, 3}, {20, 3}, {30, 4}, {60, 4}, {90, 5}, {180, 5}, {365, 5}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.max_age);
    EXPECT_EQ(SavedAt(f, row.max_age), row.saved);
  }
  // All nine calls to Add count as processed, also the unreadable date and the empty line, which
  // add nothing to the table.
  EXPECT_EQ(f.processed, 9u);
  EXPECT_EQ(f.reasons[static_cast<std::size_t>(Reason::kTooOld)], 3u);
  EXPECT_EQ(f.reasons[static_cast<std::size_t>(Reason::kKept)], 3u);
  // The tally counts the reasons as given. DL1ABC came twice, but neither record was handed in as
  // a duplicate.
  EXPECT_EQ(f.reasons[static_cast<std::size_t>(Reason::kDuplicate)], 0u);
}

// 20 has a row whatever is in force, so with 20 in force the table does not grow. 45 goes between
// two rows, 5 before the first and 989 after the last.
TEST(PreviewTally, PutsTheMaxAgeInForceInItsPlaceInTheTable) {
  PreviewTally tally;
  tally.Add(Facts(Reason::kKept, 44, true, "DL1ABC"));
  tally.Add(Facts(Reason::kKept, 45, true, "G4ABC"));
  tally.Add(Facts(Reason::kKept, 46, true, "K1AB"));
  struct Row {
    std::int32_t in_force;
    std::vector<std::int32_t> ages;
  };
  const Row kRows[] = {
      {45, {7, 14, 20, 30, 45, 60, 90, 180, 365}},
      {20, {7, 14, 20, 30, 60, 90, 180, 365}},
      {5, {5, 7, 14, 20, 30, 60, 90, 180, 365}},
      {989, {7, 14, 20, 30, 60, 90, 180, 365, 989}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.in_force);
    EXPECT_EQ(TableAges(tally.Figures(row.in_force)), row.ages);
  }
  // The limit is inclusive: ages 44 and 45 count, 46 does not.
  EXPECT_EQ(SavedAt(tally.Figures(45), 45), 2u);
}

// A bar's index is the age divided by 30, capped at 24: 29 falls in bar 0, 30 in bar 1, 719 in bar
// 23, and both 720 and 5000 in bar 24. The chart ends at the highest bar that holds a record or
// the Max_Age, whichever is further, so a Max_Age of 95 with one young record still gives four
// bars.
TEST(PreviewTally, ChartsEveryReadableDateIn30DayBarsUpToTheOlderBar) {
  struct Row {
    const char* name;
    std::vector<std::optional<std::int32_t>> ages;
    std::int32_t max_age;
    std::vector<std::uint64_t> bars;  // the last one is the older bar when there are 25
    std::size_t max_age_bar;
  };
  const Row kRows[] = {
      {"no record", {}, 20, {0}, 0},
      {"bar edges", {0, 29, 30, 59, 60}, 20, {2, 2, 1}, 0},
      {"the chart reaches the bar of Max_Age", {3}, 95, {1, 0, 0, 0}, 3},
      {"unreadable dates are left out", {std::nullopt, 31, std::nullopt}, 20, {0, 1}, 0},
      {"the older bar",
       {719, 720, 5000},
       20,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2},
       0},
      {"Max_Age in the older bar",
       {1},
       989,
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       24},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    PreviewTally tally;
    // The records fail the other checks and have no key, which shows that the chart needs only a
    // readable date.
    for (const auto& age : row.ages) tally.Add(Facts(Reason::kTooOld, age, false, ""));
    const PreviewFigures f = tally.Figures(row.max_age);
    std::vector<std::uint64_t> bars;
    for (const AgeBar& bar : f.chart) bars.push_back(bar.records);
    EXPECT_EQ(bars, row.bars);
    EXPECT_EQ(f.max_age_bar, row.max_age_bar);
    for (std::size_t i = 0; i < f.chart.size(); ++i) {
      EXPECT_EQ(f.chart[i].from_days, static_cast<std::int32_t>(i) * 30);
      EXPECT_EQ(f.chart[i].to_days.has_value(), i < 24);
      // The older bar has no upper end, so its to_days must not be dereferenced.
      if (i < 24) {
        EXPECT_EQ(*f.chart[i].to_days, static_cast<std::int32_t>(i) * 30 + 29);
      }
    }
  }
}

TEST(PreviewTally, GrowsPastManyKeys) {
  PreviewTally tally;
  std::vector<std::string> keys;
  // All the keys are made before the first is used and stay unchanged afterwards, so the views
  // handed to the tally remain valid throughout the test.
  for (int i = 0; i < 5000; ++i) keys.push_back("K" + std::to_string(i) + "X");
  // Ages run from 400 down to 1 and start over every 400 keys, so on this round alone few keys
  // would count at Max_Age 7.
  for (int i = 0; i < 5000; ++i) tally.Add(Facts(Reason::kTooOld, 400 - i % 400, true, keys[i]));
  // Each key once more, younger: the least age is kept, not the latest.
  for (int i = 0; i < 5000; ++i) tally.Add(Facts(Reason::kKept, 1 + i % 7, true, keys[i]));
  // A third, older record must not raise the least age. If the latest age won, every key would
  // stand at 300 and the row for 7 would show 0 instead of 5000.
  for (int i = 0; i < 5000; ++i) tally.Add(Facts(Reason::kDuplicate, 300, true, keys[i]));
  const PreviewFigures f = tally.Figures(20);
  EXPECT_EQ(SavedAt(f, 7), 5000u);
  EXPECT_EQ(f.processed, 15000u);
}

// ---------------------------------------------------------------- the record pass

// dd-Mon-yyyy of the day `days` before (a negative number: after) 22 Dec 2026.
std::string DateBefore(int days) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Days since 1970-01-01 and back (the civil-from-days algorithm).
  long z = 20809 - days + 719468;
  // Division truncates toward zero, so a negative z is shifted first to round down. That keeps doe
  // within 0 to 146096.
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // Days are counted from 1 March, which puts the leap day at the end of the year, where it does
  // not move any month's start. For days = 0, z is 740277, era 5, doe 9792, yoe 26 and doy 296; mp
  // is then 9, giving day 22 of month 12.
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1;
  const long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year that began in March, so they belong to the next calendar
  // year.
  const long y = yoe + era * 400 + (m <= 2);
  // Even two 64-bit numbers of 20 characters each, with the month, the dashes and the final zero,
  // fit in 48.
  char text[48];
  std::snprintf(text, sizeof text, "%02ld-%s-%04ld", d, kMonths[m - 1], y);
  return text;
}

// An export of every kind of record: stations heard again and again over
// two years, some in the future, with junk names and QTHs, bad callsigns,
// locked-out ones, unreadable dates, short and empty lines.
std::string MixedExport() {
  // The draws below use the literal sizes of these three tables, 20, 8 and 7; change both
  // together.
  static const char* const kCalls[] = {"DL1ABC",  "DL1ABC-2", "G4ABC", "OE1XYZ", "K1AB",  "DK2XY",   "dl9low",
                                       "DL1A",    "PA3XYZ",   "F5XYZ", "9A1ABC", "DL1AB", "DB0AB-1", "EA4ZZ",
                                       "DK2XY-7", "SP9AA",    "I2XYZ", "ON4AB",  "HB9ZZ", "OK1AA"};
  static const char* const kNames[] = {"Hans", "Franz", "x", "SET", "Ivo", "Piet", "Jean", "Dora"};
  static const char* const kQths[] = {"Berlin", "Wien", "HELP", "Lyon", "Delft", "Aa", "Zagreb"};
  std::string text = "preamble\r\n" + std::string(RecordLine("Call", "Name", "QTH", "Last connect")) + "\r\n";
  std::uint64_t state = 12345;
  // The fixed start value makes the draws repeatable, and unsigned overflow simply wraps. The
  // upper bits are used because the low bits of such a generator repeat after short cycles.
  auto next = [&state](std::uint32_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>((state >> 33) % n);
  };
  for (int i = 0; i < 4000; ++i) {
    const std::uint32_t kind = next(100);
    if (kind < 2) {
      text += "\r\n";
      continue;
    }
    std::string date;
    // Three in a hundred records get an unreadable date: a day that does not exist, a month in
    // capitals, which matches no month name, or no date at all.
    if (kind < 5) {
      date = kind == 2 ? "31-Feb-2026" : (kind == 3 ? "12-DEC-2026" : "");
    } else {
      // Gives -30 to 769 days before the fixed today, so the dates reach from a month ahead to
      // beyond the table's last regular step of 365.
      date = DateBefore(static_cast<int>(next(800)) - 30);
    }
    // The language does not fix the order in which the arguments draw their numbers, so no
    // expectation should rely on which record stands at a given place.
    std::string line = RecordLine(kCalls[next(20)], kNames[next(8)], kQths[next(7)], date);
    if (kind == 4) line.resize(60);  // ends before the date columns
    text += line + "\r\n";
  }
  return text;
}

class NoOutput final : public RecordOutput {
 public:
  void WriteNew(std::string_view) override {}
  void WriteList(std::string_view) override {}
};

class NoProgress final : public ProgressView {
 public:
  void ShowLabels() override {}
  void ShowProcessed(std::uint64_t) override {}
  void ShowSaved(std::uint64_t) override {}
  void Finish(std::uint64_t, std::uint64_t) override {}
};

// Each comparison yields 0 or 1, so the sum is the number of matching entries.
std::size_t EntriesWith(const std::vector<std::string>& entries, std::string_view prefix) {
  std::size_t n = 0;
  for (const std::string& e : entries) n += e.starts_with(prefix);
  return n;
}

// Checks the preview against the real loop: one preview pass per Max_Age in force, then a full run
// over the same text for each row of its table. The figures come from the runs, not from
// constants, so the export can change without new expected numbers.
TEST(PreviewRecords, GivesEveryRecordTheVerdictOfARunAndTheTableTheSavedRecordsOfRuns) {
  const std::string text = MixedExport();
  MonthNames months;
  FillMonthNames(months);
  LockoutTable lockout;
  lockout.Insert("DK2XY");
  RunSettings settings;
  settings.name_check = settings.qth_check = settings.exclude_mode = true;
  settings.report_mode = settings.LargeReport = true;

  for (std::int16_t in_force : {std::int16_t{20}, std::int16_t{45}, std::int16_t{989}}) {
    SCOPED_TRACE(in_force);
    settings.max_age = in_force;
    // The date must be the day DateBefore counts from, or the ages in the export shift.
    const ConnectAgeFilter age(months, "20261222", in_force);
    PreviewTally tally;
    MemorySource source(text);
    LineReader reader(source);
    NoOutput out;
    // Reading past the title line first keeps the preamble and the title from being counted as
    // records. The runs below do the same.
    ASSERT_TRUE(CopyColumnTitleLine(reader, out));
    AcceptedCallList kept;
    PreviewRecords(reader, LineChecks{settings, age, lockout}, kept, tally);
    const PreviewFigures f = tally.Figures(in_force);

    for (const MaxAgeRow& row : f.max_ages) {
      SCOPED_TRACE(row.max_age);
      RunSettings s = settings;
      s.max_age = static_cast<std::int16_t>(row.max_age);
      RecordingReport report;
      const ConnectAgeFilter run_age(months, "20261222", s.max_age);
      // Each run needs its own empty list, since callsigns accepted by an earlier run would turn
      // this run's first records into duplicates.
      AcceptedCallList accepted;
      MemorySource run_source(text);
      LineReader run_reader(run_source);
      NoProgress progress;
      RecordCounters counters;
      CopyColumnTitleLine(run_reader, out);
      ProcessRecords(run_reader, out, report, progress, LineChecks{s, run_age, lockout}, accepted, counters);
      EXPECT_EQ(row.saved, counters.SavedCount);
      // Only the run with the same Max_Age gives each record the same verdict. A record 40 days
      // old is too old at 20 but may be saved at 60.
      if (row.max_age != in_force) continue;
      // The counts by reason: each reported reason has its own prefix,
      // except that an age entry stands for too old and unreadable alike.
      const auto count = [&f](Reason r) { return f.reasons[static_cast<std::size_t>(r)]; };
      EXPECT_EQ(f.processed, counters.ProcessedCount);
      EXPECT_EQ(count(Reason::kKept), counters.SavedCount);
      EXPECT_EQ(count(Reason::kTooOld) + count(Reason::kUnreadableDate), EntriesWith(report.entries, kAgePrefix));
      EXPECT_EQ(count(Reason::kName), EntriesWith(report.entries, kNamePrefix));
      EXPECT_EQ(count(Reason::kQth), EntriesWith(report.entries, kQthPrefix));
      EXPECT_EQ(count(Reason::kCallsign), EntriesWith(report.entries, kCallPrefix));
      EXPECT_EQ(count(Reason::kLocked), EntriesWith(report.entries, kLockPrefix));
      EXPECT_EQ(count(Reason::kDuplicate), EntriesWith(report.entries, kDoubleCallPrefix));
      const std::uint64_t reported = EntriesWith(report.entries, "-");
      // Empty lines and short names leave no report entry, so together they are what remains after
      // the saved and the reported records.
      EXPECT_EQ(count(Reason::kEmptyLine) + count(Reason::kShortName),
                counters.ProcessedCount - counters.SavedCount - reported);
      // At 989 no record can be too old, as the oldest readable date lies 769 days back, so the
      // check below would fail there.
      if (in_force != 20) continue;
      // Without a record for every reason, the comparisons above could pass by matching zero with
      // zero.
      for (Reason r : {Reason::kEmptyLine, Reason::kTooOld, Reason::kUnreadableDate, Reason::kShortName, Reason::kName,
                       Reason::kQth, Reason::kCallsign, Reason::kLocked, Reason::kDuplicate}) {
        EXPECT_GT(count(r), 0u) << "the export holds no record for reason " << static_cast<int>(r);
      }
    }
  }
}

}  // namespace
}  // namespace talsift
