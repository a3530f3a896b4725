// The preview's tally and its record pass: counts by reason, the Max_Age
// table against runs of the record loop, the age chart's bars.
#include "views/preview_tally.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "pipeline/record_pass.h"
#include "rules/record_line.h"
#include "rules/recording_report.h"
#include "views/preview_records.h"
#include "views/run_writers.h"

namespace talsift {
namespace {

std::uint64_t SavedAt(const PreviewFigures& f, std::int32_t max_age) {
  for (const MaxAgeRow& row : f.max_ages) {
    if (row.max_age == max_age) return row.saved;
  }
  ADD_FAILURE() << "no row for " << max_age;
  return 0;
}

std::vector<std::int32_t> TableAges(const PreviewFigures& f) {
  std::vector<std::int32_t> ages;
  for (const MaxAgeRow& row : f.max_ages) ages.push_back(row.max_age);
  return ages;
}

// A record that passes the checks but the age and the duplicate test, with
// the reason the record pass gives it.
void Pass(PreviewTally& tally, std::int32_t age, std::string_view key, Reason reason) {
  tally.AddRecord(reason, age);
  tally.AddPassing(age, PackKey(key));
}

TEST(PreviewTally, KeepsThePerKeyLeastAgeOfTheRecordsThatPassTheOtherChecks) {
  PreviewTally tally(20);
  // DL1ABC: the first record is 40 days old, a later one 10: a run with /D7
  // keeps neither, /D14 the later one, /D60 still one record, not two.
  Pass(tally, 40, "DL1ABC", Reason::kTooOld);
  Pass(tally, 10, "DL1ABC", Reason::kKept);
  // G4ABC: its young record fails another check, so only the old one counts.
  tally.AddRecord(Reason::kName, 3);
  Pass(tally, 90, "G4ABC", Reason::kTooOld);
  // K1AB: exactly 30 days, kept from /D30 on.
  Pass(tally, 30, "K1AB", Reason::kTooOld);
  // A date that cannot be read never counts.
  tally.AddRecord(Reason::kUnreadableDate, std::nullopt);
  // Keys that differ in case or length are different callsigns; the pass
  // takes a record of a key seen within Max_Age before for a duplicate.
  Pass(tally, 0, "DL1AB", Reason::kKept);
  Pass(tally, 5, "dl1abc", Reason::kKept);
  Pass(tally, 20, "DL1ABC", Reason::kDuplicate);
  Pass(tally, 1, "K1AB", Reason::kKept);
  tally.AddRecord(Reason::kEmptyLine, std::nullopt);

  const PreviewFigures f = tally.Figures();
  EXPECT_EQ(TableAges(f), (std::vector<std::int32_t>{7, 14, 20, 30, 60, 90, 180, 365}));
  const struct {
    std::int32_t max_age;
    std::uint64_t saved;
  } kRows[] = {{7, 3}, {14, 4}, {20, 4}, {30, 4}, {60, 4}, {90, 5}, {180, 5}, {365, 5}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.max_age);
    EXPECT_EQ(SavedAt(f, row.max_age), row.saved);
  }
  EXPECT_EQ(f.processed, 11u);
  EXPECT_EQ(f.reasons[static_cast<std::size_t>(Reason::kTooOld)], 3u);
  EXPECT_EQ(f.reasons[static_cast<std::size_t>(Reason::kKept)], 4u);
  EXPECT_EQ(f.reasons[static_cast<std::size_t>(Reason::kDuplicate)], 1u);
  EXPECT_EQ(f.reasons[static_cast<std::size_t>(Reason::kName)], 1u);
}

// The records of the keep list's stations: all kept, in every row of the
// Max_Age table; those the list alone keeps counted apart.
TEST(PreviewTally, CountsTheKeepListsRecordsAsKeptAtEveryMaxAge) {
  PreviewTally tally(20, true);
  tally.AddKeptByList(400, Reason::kTooOld);
  tally.AddKeptByList(std::nullopt, Reason::kUnreadableDate);
  // The first that the chain would keep as well, then one it would take for
  // a duplicate.
  tally.AddKeptByList(3, Reason::kKept);
  tally.AddKeptByList(5, Reason::kDuplicate);
  tally.AddKeptByList(10, Reason::kName);
  tally.AddKeptByList(2, Reason::kKept);
  // A station not on the list beside them, as without it.
  Pass(tally, 30, "G4ABC", Reason::kTooOld);
  Pass(tally, 8, "G4ABC", Reason::kKept);

  const PreviewFigures f = tally.Figures();
  ASSERT_TRUE(f.kept_by_list.has_value());
  EXPECT_EQ(*f.kept_by_list, 4u);
  EXPECT_EQ(f.reasons[static_cast<std::size_t>(Reason::kKept)], 7u);
  EXPECT_EQ(f.reasons[static_cast<std::size_t>(Reason::kTooOld)], 1u);
  EXPECT_EQ(f.processed, 8u);
  const struct {
    std::int32_t max_age;
    std::uint64_t saved;
  } kRows[] = {{7, 6}, {14, 7}, {20, 7}, {30, 7}, {365, 7}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.max_age);
    EXPECT_EQ(SavedAt(f, row.max_age), row.saved);
  }
  // Charted by their ages as every other record.
  ASSERT_EQ(f.chart.size(), 14u);
  EXPECT_EQ(f.chart[0].records, 5u);
  EXPECT_EQ(f.chart[1].records, 1u);
  EXPECT_EQ(f.chart[13].records, 1u);

  // Without a keep list, no such count.
  EXPECT_FALSE(PreviewTally(20).Figures().kept_by_list.has_value());
}

// A record is covered when a record of its key at most as old has passed:
// it could lower no least age.
TEST(PreviewTally, CoversARecordOnlyByAPassedRecordAtMostAsOld) {
  PreviewTally tally(20);
  EXPECT_FALSE(tally.Covers(PackKey("DL1ABC"), 400));  // an empty tally
  Pass(tally, 40, "DL1ABC", Reason::kTooOld);
  tally.AddRecord(Reason::kQth, 5);  // dropped records cover nothing
  EXPECT_TRUE(tally.Covers(PackKey("DL1ABC"), 40));
  EXPECT_TRUE(tally.Covers(PackKey("DL1ABC"), 41));
  EXPECT_FALSE(tally.Covers(PackKey("DL1ABC"), 39));
  EXPECT_FALSE(tally.Covers(PackKey("DL1AB"), 400));
  EXPECT_FALSE(tally.Covers(PackKey("dl1abc"), 400));
  Pass(tally, 10, "DL1ABC", Reason::kKept);
  EXPECT_TRUE(tally.Covers(PackKey("DL1ABC"), 39));
}

TEST(PreviewTally, PutsTheMaxAgeInForceInItsPlaceInTheTable) {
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
    PreviewTally tally(row.in_force);
    Pass(tally, 44, "DL1ABC", Reason::kTooOld);
    Pass(tally, 45, "G4ABC", Reason::kTooOld);
    Pass(tally, 46, "K1AB", Reason::kTooOld);
    const PreviewFigures f = tally.Figures();
    EXPECT_EQ(TableAges(f), row.ages);
    if (row.in_force == 45) {
      EXPECT_EQ(SavedAt(f, 45), 2u);
    }
  }
}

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
    PreviewTally tally(row.max_age);
    // Dropped and passing records are charted alike.
    bool passing = false;
    for (const auto& age : row.ages) {
      if (passing && age) {
        Pass(tally, *age, "DL1ABC", Reason::kTooOld);
      } else {
        tally.AddRecord(age ? Reason::kQth : Reason::kUnreadableDate, age);
      }
      passing = !passing;
    }
    const PreviewFigures f = tally.Figures();
    std::vector<std::uint64_t> bars;
    for (const AgeBar& bar : f.chart) bars.push_back(bar.records);
    EXPECT_EQ(bars, row.bars);
    EXPECT_EQ(f.max_age_bar, row.max_age_bar);
    for (std::size_t i = 0; i < f.chart.size(); ++i) {
      EXPECT_EQ(f.chart[i].from_days, static_cast<std::int32_t>(i) * 30);
      EXPECT_EQ(f.chart[i].to_days.has_value(), i < 24);
      if (i < 24) {
        EXPECT_EQ(*f.chart[i].to_days, static_cast<std::int32_t>(i) * 30 + 29);
      }
    }
  }
}

TEST(PreviewTally, GrowsPastManyKeys) {
  PreviewTally tally(20);
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) {
    std::string key(1, 'K');
    key += std::to_string(i);
    key += 'X';
    keys.push_back(key);
  }
  for (int i = 0; i < 5000; ++i) Pass(tally, 21 + i % 300, keys[i], Reason::kTooOld);
  // Each key once more, younger: the least age is kept, not the latest.
  for (int i = 0; i < 5000; ++i) Pass(tally, 1 + i % 7, keys[i], Reason::kKept);
  for (int i = 0; i < 5000; ++i) Pass(tally, 300, keys[i], Reason::kTooOld);
  for (int i = 0; i < 5000; ++i) Pass(tally, 20, keys[i], Reason::kDuplicate);
  const PreviewFigures f = tally.Figures();
  EXPECT_EQ(SavedAt(f, 7), 5000u);
  EXPECT_EQ(f.processed, 20000u);
}

// ---------------------------------------------------------------- the record pass

// dd-Mon-yyyy of the day `days` before (a negative number: after) 22 Dec 2026.
std::string DateBefore(int days) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Days since 1970-01-01 and back (the civil-from-days algorithm).
  long z = 20809 - days + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1;
  const long m = mp < 10 ? mp + 3 : mp - 9;
  const long y = yoe + era * 400 + (m <= 2);
  char text[48];
  std::snprintf(text, sizeof text, "%02ld-%s-%04ld", d, kMonths[m - 1], y);
  return text;
}

// An export of every kind of record: stations heard again and again over
// two years, some in the future, with junk names and QTHs, bad callsigns,
// locked-out ones, unreadable dates, short and empty lines.
std::string MixedExport() {
  static const char* const kCalls[] = {"DL1ABC",  "DL1ABC-2", "G4ABC", "OE1XYZ", "K1AB",  "DK2XY",   "dl9low",
                                       "DL1A",    "PA3XYZ",   "F5XYZ", "9A1ABC", "DL1AB", "DB0AB-1", "EA4ZZ",
                                       "DK2XY-7", "SP9AA",    "I2XYZ", "ON4AB",  "HB9ZZ", "OK1AA"};
  static const char* const kNames[] = {"Hans", "Franz", "x", "SET", "Ivo", "Piet", "Jean", "Dora"};
  static const char* const kQths[] = {"Berlin", "Wien", "HELP", "Lyon", "Delft", "Aa", "Zagreb"};
  std::string text = "preamble\r\n" + std::string(RecordLine("Call", "Name", "QTH", "Last connect")) + "\r\n";
  std::uint64_t state = 12345;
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
    if (kind < 5) {
      date = kind == 2 ? "31-Feb-2026" : (kind == 3 ? "12-DEC-2026" : "");
    } else {
      date = DateBefore(static_cast<int>(next(800)) - 30);
    }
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

std::size_t EntriesWith(const std::vector<std::string>& entries, std::string_view prefix) {
  std::size_t n = 0;
  for (const std::string& e : entries) n += e.starts_with(prefix);
  return n;
}

TEST(PreviewRecords, GivesEveryRecordTheVerdictOfARunAndTheTableTheSavedRecordsOfRuns) {
  const std::string text = MixedExport();
  MonthNames months;
  FillMonthNames(months);
  LockoutTable lockout;
  lockout.Insert("DK2XY");
  RunSettings settings;
  settings.name_check = settings.qth_check = settings.exclude_mode = true;
  settings.report_mode = settings.large_report = true;

  // Stations the sysop keeps: two often heard, one SSID of a third.
  KeepList keep_list;
  for (const char* key : {"DL1ABC", "K1AB", "DB0AB"}) keep_list.Insert(key);
  // A run, on small chunks as the preview's pass below, with its counts by
  // reason.
  RunReasons run_reasons;
  const auto run = [&](const RunSettings& s, const KeepList* keep, RecordingReport& report, unsigned threads = 1) {
    const ConnectAgeFilter run_age(months, "20261222", s.max_age);
    KeySet accepted;
    MemorySource run_source(text, 7);
    LineReader run_reader(run_source, 4096);
    NoOutput out;
    NoProgress progress;
    RecordCounters counters;
    run_reasons = {};
    CopyColumnTitleLine(run_reader, out);
    ProcessRecords(run_reader, out, report, progress, LineChecks{s, run_age, lockout, keep}, accepted, counters,
                   threads, nullptr, &run_reasons);
    return counters;
  };

  for (const auto& [in_force, threads, keep] : {std::tuple<std::int16_t, unsigned, bool>{20, 1, false},
                                                {20, 4, false},
                                                {45, 1, false},
                                                {45, 3, false},
                                                {989, 1, false},
                                                {989, 8, false},
                                                {20, 1, true},
                                                {20, 4, true},
                                                {45, 3, true},
                                                {989, 8, true}}) {
    SCOPED_TRACE(std::to_string(in_force) + " days, " + std::to_string(threads) + " threads" +
                 (keep ? ", keep list" : ""));
    const KeepList* const keep_list_used = keep ? &keep_list : nullptr;
    settings.max_age = in_force;
    const ConnectAgeFilter age(months, "20261222", in_force);
    PreviewTally tally(in_force, keep);
    // Small chunks, so that the export takes many and lines cross them.
    MemorySource source(text, 7);
    LineReader reader(source, 4096);
    NoOutput out;
    ASSERT_EQ(CopyColumnTitleLine(reader, out), TitleLine::kCopied);
    PreviewRecords(reader, LineChecks{settings, age, lockout, keep_list_used}, tally, threads);
    const PreviewFigures f = tally.Figures();

    for (const MaxAgeRow& row : f.max_ages) {
      SCOPED_TRACE(row.max_age);
      RunSettings s = settings;
      s.max_age = static_cast<std::int16_t>(row.max_age);
      RecordingReport report;
      const RecordCounters counters = run(s, keep_list_used, report, threads);
      EXPECT_EQ(row.saved, counters.saved_count);
      if (row.max_age != in_force) continue;
      // The run counts its records by reason as the preview does.
      EXPECT_EQ(run_reasons.records, f.reasons);
      EXPECT_EQ(run_reasons.kept_by_list, f.kept_by_list.value_or(0));
      // The records the list alone keeps are those a run without it drops.
      EXPECT_EQ(f.kept_by_list.has_value(), keep);
      if (keep) {
        RecordingReport without;
        EXPECT_EQ(*f.kept_by_list, counters.saved_count - run(s, nullptr, without).saved_count);
        EXPECT_GT(*f.kept_by_list, 0u);
      }
      // The counts by reason: each reported reason has its own prefix,
      // except that an age entry stands for too old and unreadable alike.
      const auto count = [&f](Reason r) { return f.reasons[static_cast<std::size_t>(r)]; };
      EXPECT_EQ(f.processed, counters.processed_count);
      EXPECT_EQ(count(Reason::kKept), counters.saved_count);
      EXPECT_EQ(count(Reason::kTooOld) + count(Reason::kUnreadableDate), EntriesWith(report.entries, kAgePrefix));
      EXPECT_EQ(count(Reason::kName), EntriesWith(report.entries, kNamePrefix));
      EXPECT_EQ(count(Reason::kQth), EntriesWith(report.entries, kQthPrefix));
      EXPECT_EQ(count(Reason::kCallsign), EntriesWith(report.entries, kCallPrefix));
      EXPECT_EQ(count(Reason::kLocked), EntriesWith(report.entries, kLockPrefix));
      EXPECT_EQ(count(Reason::kDuplicate), EntriesWith(report.entries, kDoubleCallPrefix));
      const std::uint64_t reported = EntriesWith(report.entries, "-");
      EXPECT_EQ(count(Reason::kEmptyLine) + count(Reason::kShortName),
                counters.processed_count - counters.saved_count - reported);
      if (in_force != 20) continue;
      for (Reason r : {Reason::kEmptyLine, Reason::kTooOld, Reason::kUnreadableDate, Reason::kShortName, Reason::kName,
                       Reason::kQth, Reason::kCallsign, Reason::kLocked, Reason::kDuplicate}) {
        EXPECT_GT(count(r), 0u) << "the export holds no record for reason " << static_cast<int>(r);
      }
    }
  }
}

}  // namespace
}  // namespace talsift
