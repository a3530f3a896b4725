// Tests of the calendar arithmetic: the hand-computed examples, the gate
// IsValidDateKey, and a sweep of every day from 1501 to 9999 against
// std::chrono's proleptic Gregorian calendar.
#include "support/calendar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace talsift {
namespace {

TEST(CalendarTest, LeapYearsFollowTheCenturyRule) {
  struct Row {
    std::int16_t year;
    bool leap;
  };
  static constexpr Row kRows[] = {
      {1992, true},  {1600, true},  {2000, true},  {1996, true},  {1993, false}, {1700, false},
      {1800, false}, {1900, false}, {2100, false}, {2200, false}, {1501, false}, {9996, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.year);
    EXPECT_EQ(IsLeapYear(row.year), row.leap);
  }
}

TEST(CalendarTest, KeyAndYearDayConvertBothWays) {
  struct Row {
    std::string_view key;
    std::string_view year_day;
  };
  static constexpr Row kRows[] = {
      {"19920729", "1992211"},  // 31 + 29 + 31 + 30 + 31 + 30 = 182, plus 29
      {"19921231", "1992366"},  // last day of a leap year
      {"19931231", "1993365"}, {"19920229", "1992060"},
      {"19930301", "1993060"},                           // same day of the year, no 29 February
      {"19930131", "1993031"},                           // the last day of a month stays in it
      {"19930201", "1993032"}, {"19930105", "1993005"},  // "00" in front of a day below 10
      {"19930410", "1993100"}, {"15821015", "1582288"},
      {"15010101", "1501001"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(DateKeyToYearDay(row.key).View(), row.year_day);
    EXPECT_EQ(YearDayToDateKey(row.year_day).View(), row.key);
  }
}

TEST(CalendarTest, DayNumbersOfTheWorkedExamples) {
  struct Row {
    std::string_view key;
    std::string_view year_day;
    std::int32_t number;
  };
  static constexpr Row kRows[] = {
      {"19920729", "1992211", 149673}, {"19921231", "1992366", 149828},  {"19920101", "1992001", 149463},
      {"19911231", "1991365", 149462}, {"15821015", "1582288", 1},       {"15821014", "1582287", 0},
      {"15010101", "1501001", -29871}, {"99991231", "9999365", 3074324},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(YearDayToDayNumber(row.year_day), row.number);
    EXPECT_EQ(DateKeyToDayNumber(row.key), row.number);
    EXPECT_EQ(DayNumberToYearDay(row.number).View(), row.year_day);
    EXPECT_EQ(DayNumberToDateKey(row.number).View(), row.key);
  }
}

TEST(CalendarTest, LastDayOfALeapYearStaysInItsYear) {
  // 149828: D = 289278 = 198 x 1461, so the division alone gives 1993.
  std::int16_t year = 0;
  std::int16_t day = 0;
  DayNumberToYearAndDay(149828, year, day);
  EXPECT_EQ(year, 1992);
  EXPECT_EQ(day, 366);

  DayNumberToYearAndDay(149673, year, day);
  EXPECT_EQ(year, 1992);
  EXPECT_EQ(day, 211);

  DayNumberToYearAndDay(149829, year, day);
  EXPECT_EQ(year, 1993);
  EXPECT_EQ(day, 1);
}

TEST(CalendarTest, DaysBetweenIsSymmetricAndWide) {
  struct Row {
    std::string_view a, b;
    std::int32_t days;
  };
  static constexpr Row kRows[] = {
      {"19920729", "19920101", 210},
      {"19911231", "19920729", 211},
      {"19000228", "19000301", 1},  // 1900 has no 29 February
      {"20000228", "20000301", 2},
      {"19920729", "19920729", 0},
      {"15821014", "15821015", 1},
      // More than 32767 days apart: the distance is kept in full.
      {"15010101", "19920729", 179544},
      {"19920729", "18130212", 65546},
      {"15010101", "99991231", 3104195},
      // Only the first 8 characters count.
      {"199207291", "19920728x", 1},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.a) + " " + std::string(row.b));
    EXPECT_EQ(DaysBetween(row.a, row.b), row.days);
    EXPECT_EQ(DaysBetween(row.b, row.a), row.days);
  }
}

TEST(CalendarTest, ValidKeysAreRealDaysInEightDigits) {
  struct Row {
    std::string_view key;
    bool valid;
  };
  static constexpr Row kRows[] = {
      {"19920229", true},     {"20000229", true},     {"16000229", true},
      {"19930229", false},    {"19000229", false},    {"17000229", false},
      {"21000229", false},    {"19920431", false},    {"15010101", true},
      {"15001231", false},    {"99991231", true},     {"19920729", true},
      {"19920001", false},    {"19921301", false},    {"19920700", false},
      {"19920732", false},    {"1992 729", false},    {"199207 1", false},
      {"1992 701", false},    {" 1992072", false},    {"1992+701", false},
      {"1992-701", false},    {"+1992072", false},    {"1992071", false},
      {"00000000", false},    {"0000", false},        {"", false},
      {"        ", false},    {"1992UL09", false},    {"1992O729", false},
      {"1992\201729", false}, {"19920\34129", false}, {"199207290", true},
      {"19920729\x81", true}, {"19920732 ", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(IsValidDateKey(row.key), row.valid);
  }
}

// Writes y, m and d as yyyymmdd into key.
void FormatKey(int y, int m, int d, char* key) {
  const int fields[] = {y / 1000, y / 100 % 10, y / 10 % 10, y % 10, m / 10, m % 10, d / 10, d % 10};
  for (int i = 0; i < 8; ++i) key[i] = static_cast<char>('0' + fields[i]);
}

// What one slice of years of the sweep found.
struct SweepResult {
  std::int32_t first_number = 0;
  std::int32_t last_number = 0;
  std::vector<std::string> failures;
};

// Days 1 to 31 of every month of the years from..to: each such key passes
// the range test, so the round trip alone has to tell 31 April from 1 May.
// Day numbers are compared with std::chrono's count of days, which also
// makes them consecutive.
SweepResult SweepYears(int from, int to) {
  namespace chr = std::chrono;
  // 15 October 1582 is day 1.
  const std::int64_t epoch = chr::sys_days(chr::year(1582) / 10 / 15).time_since_epoch().count() - 1;
  SweepResult result;
  char buffer[8] = {};
  const std::string_view key(buffer, sizeof buffer);
  bool first = true;
  for (int y = from; y <= to && result.failures.size() < 5; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= 31; ++d) {
        FormatKey(y, m, d, buffer);
        const chr::year_month_day date{chr::year(y), chr::month(static_cast<unsigned>(m)),
                                       chr::day(static_cast<unsigned>(d))};
        const bool valid = IsValidDateKey(key);
        if (valid != date.ok()) {
          result.failures.push_back(std::string(key) + ": IsValidDateKey gives " + (valid ? "true" : "false"));
          continue;
        }
        // The test on the numbers agrees with the test on the text.
        std::int32_t from_numbers = 0;
        if (IsValidDate(y, m, d, from_numbers) != valid || (valid && from_numbers != DateKeyToDayNumber(key))) {
          result.failures.push_back(std::string(key) + ": IsValidDate disagrees");
        }
        if (!valid) continue;
        const std::int32_t number = DateKeyToDayNumber(key);
        const std::int64_t expected = chr::sys_days(date).time_since_epoch().count() - epoch;
        if (number != expected || (!first && number != result.last_number + 1)) {
          result.failures.push_back(std::string(key) + ": day number " + std::to_string(number) + ", expected " +
                                    std::to_string(expected));
        }
        const Text back = DayNumberToDateKey(number);
        if (back != key) result.failures.push_back(std::string(key) + ": comes back as " + std::string(back.View()));
        if (first) result.first_number = number;
        result.last_number = number;
        first = false;
      }
    }
  }
  return result;
}

TEST(CalendarTest, NumbersOutsideTheRangeAreNoDate) {
  struct Row {
    std::int32_t year, month, day;
  };
  for (const Row& r : {Row{1500, 12, 31}, Row{0, 1, 1}, Row{10000, 1, 1}, Row{2026, 0, 1}, Row{2026, 13, 1},
                       Row{2026, 12, 0}, Row{2026, 12, 32}, Row{2026, -1, 5}}) {
    SCOPED_TRACE(testing::Message() << r.year << "-" << r.month << "-" << r.day);
    std::int32_t n = 77;
    EXPECT_FALSE(IsValidDate(r.year, r.month, r.day, n));
    EXPECT_EQ(n, 77);
  }
}

TEST(CalendarTest, AgreesWithChronoOnEveryDayFrom1501To9999) {
  // Sliced over threads: the whole range is over three million keys.
  constexpr int kFirstYear = 1501, kLastYear = 9999, kSlices = 8;
  constexpr int kYearsPerSlice = (kLastYear - kFirstYear + kSlices) / kSlices;
  std::vector<SweepResult> results(kSlices);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSlices; ++i) {
    const int from = kFirstYear + i * kYearsPerSlice;
    const int to = std::min(kLastYear, from + kYearsPerSlice - 1);
    threads.emplace_back([&results, i, from, to] { results[static_cast<std::size_t>(i)] = SweepYears(from, to); });
  }
  for (std::thread& t : threads) t.join();

  for (int i = 0; i < kSlices; ++i) {
    SCOPED_TRACE(i);
    const SweepResult& r = results[static_cast<std::size_t>(i)];
    for (const std::string& f : r.failures) ADD_FAILURE() << f;
    if (i > 0) {
      EXPECT_EQ(r.first_number, results[static_cast<std::size_t>(i - 1)].last_number + 1);
    }
  }
  EXPECT_EQ(results.front().first_number, -29871);
  EXPECT_EQ(results.back().last_number, 3074324);
}

}  // namespace
}  // namespace talsift
