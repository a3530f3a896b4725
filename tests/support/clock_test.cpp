// Tests of the clock texts: month-first dates and 24-hour times, every field
// two digits, read anew from the clock at each call.
#include "support/clock.h"

#include <gtest/gtest.h>

#include <string_view>

namespace talsift {
namespace {

// The year keeps its last two digits only, so 1999 and 2099 both give "12/31/99", and 2000 and
// 2100 both end in "00". A test that compares these texts therefore cannot tell one century from
// another.
TEST(ClockTest, DateStringIsMonthDayYearWithTwoDigitsEach) {
  struct Row {
    int year, month, day;
    std::string_view expected;
  };
  static constexpr Row kRows[] = {
      {1995, 6, 14, "06/14/95"}, {1980, 1, 1, "01/01/80"},  {1999, 12, 31, "12/31/99"},
      {2000, 1, 5, "01/05/00"},  {2024, 2, 29, "02/29/24"}, {2099, 12, 31, "12/31/99"},
      {2100, 3, 1, "03/01/00"},  {2009, 10, 9, "10/09/09"}, {1910, 11, 30, "11/30/10"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.expected);
    LocalTime t;
    t.year = row.year;
    t.month = row.month;
    t.day = row.day;
    t.hour = 13;  // the time of day has no part in the date
    EXPECT_EQ(DateString(t).View(), row.expected);
    // A clock that holds the same fields has to lead to the same text as the fields themselves.
    EXPECT_EQ(DateString(FixedClock(t)).View(), row.expected);
  }
}

TEST(ClockTest, TimeStringIsTheTwentyFourHourClock) {
  struct Row {
    int hour, minute, second;
    std::string_view expected;
  };
  static constexpr Row kRows[] = {
      {0, 0, 0, "00:00:00"},    {9, 5, 7, "09:05:07"}, {23, 59, 59, "23:59:59"}, {12, 0, 0, "12:00:00"},
      {13, 10, 50, "13:10:50"}, {0, 0, 1, "00:00:01"}, {19, 9, 10, "19:09:10"},
  };
  // Each row starts from a fresh LocalTime, so no field carries over from the row before.
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.expected);
    LocalTime t;
    t.year = 1995;
    t.month = 6;
    t.day = 14;
    t.hour = row.hour;
    t.minute = row.minute;
    t.second = row.second;
    EXPECT_EQ(TimeString(t).View(), row.expected);
    EXPECT_EQ(TimeString(FixedClock(t)).View(), row.expected);
  }
}

TEST(ClockTest, TheNineOClockHourKeepsItsLeadingZero) {
  LocalTime t;
  t.hour = 9;
  for (t.minute = 0; t.minute <= 59; ++t.minute) {
    for (t.second = 0; t.second <= 59; ++t.second) {
      const Text time = TimeString(t);
      // ASSERT ends the test at the first bad time; with EXPECT one lost zero could be reported
      // for all 60 x 60 = 3600 times.
      ASSERT_EQ(time.size(), 8u);
      ASSERT_EQ(time.View().substr(0, 2), "09") << time.View();
    }
  }
}

TEST(ClockTest, EveryCallReadsTheClockAnew) {
  LocalTime before;
  before.year = 1999;
  before.month = 12;
  before.day = 31;
  before.hour = 23;
  before.minute = 59;
  before.second = 59;
  // One clock object serves both halves of the test. A text kept from the first call would still
  // show 12/31/99 after Set.
  FixedClock clock(before);
  EXPECT_EQ(DateString(clock).View(), "12/31/99");
  EXPECT_EQ(TimeString(clock).View(), "23:59:59");

  // The time fields are left at their defaults, and the expected "00:00:00" relies on those being
  // zero.
  LocalTime after;
  after.year = 2000;
  after.month = 1;
  after.day = 1;
  clock.Set(after);
  EXPECT_EQ(DateString(clock).View(), "01/01/00");
  EXPECT_EQ(TimeString(clock).View(), "00:00:00");
}

}  // namespace
}  // namespace talsift
