// The connect-age filter: month names, today's key, and the age verdict and
// refused date key for the date in columns 116-126.
#include "rules/age.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "rules/record_line.h"
#include "support/calendar.h"

namespace talsift {
namespace {

// A record line with the last-connect date text (such as "09-Jul-1992")
// from column 116 on: callsign 1-12, Name 14-34, QTH 36-113.
std::string MakeLine(std::string_view date) {
  return RecordLine("DL1ABC", "Hans M\x81ller", "M\x9anchen JN58TD", date);
}

MonthNames Months() {
  MonthNames names;
  FillMonthNames(names);
  return names;
}

TEST(AgeTest, MonthNamesAreTheEnglishAbbreviations) {
  const MonthNames names = Months();
  static constexpr std::string_view kExpected[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i].View(), kExpected[i]) << i;
}

TEST(AgeTest, TodayKeyHasTwoDigitMonthAndDay) {
  struct Row {
    LocalTime now;
    std::string_view key;
  };
  static constexpr Row kRows[] = {
      {{1992, 7, 29, 23, 59, 59}, "19920729"},
      {{2000, 1, 5, 0, 0, 0}, "20000105"},
      {{2024, 12, 31, 12, 0, 0}, "20241231"},
      {{2009, 10, 1, 8, 30, 0}, "20091001"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.key);
    const FixedClock clock(row.now);
    EXPECT_EQ(ComputeTodayKey(clock.Now()).View(), row.key);
  }
}

constexpr Reason kKept = Reason::kKept;
constexpr Reason kOld = Reason::kTooOld;
constexpr Reason kBad = Reason::kUnreadableDate;

struct AgeCase {
  const char* date;  // columns 116 on
  Reason reason;
  const char* key;  // the refused date key, or nullptr for a readable date
};

// Today 29 July 1992, Max_Age 20.
constexpr AgeCase kAgeCases[] = {
    {"09-Jul-1992", kKept, nullptr},  // 20 days before today
    {"08-Jul-1992", kOld, nullptr},   // 21: too old, reported by the record loop only
    {"18-Aug-1992", kKept, nullptr},  // 20 days ahead
    {"19-Aug-1992", kOld, nullptr},
    {"29-Jul-1992", kKept, nullptr},
    {"01-Aug-1992", kKept, nullptr},  // across a month end
    {"29-Jul-1993", kOld, nullptr},
    {" 9-Jul-1992", kKept, nullptr},  // day part "09" either way
    {"9 -Jul-1992", kKept, nullptr},
    {"09- 07-1992", kKept, nullptr},  // no name matches, but " 07" gives "07"
    {"29-Feb-1992", kOld, nullptr},   // valid, 151 days
    {"09-JUL-1992", kBad, "1992UL09"},
    {"09-jul-1992", kBad, "1992ul09"},
    {"09-J\x81l-1992", kBad, "1992\x81l09"},
    {"29-Feb-1993", kBad, "19930229"},
    {"31-Apr-1992", kBad, "19920431"},
    {"           ", kBad, "      00"},  // the date columns all blank
    {"09-Jul-92", kBad, "920709"},      // a two-digit year
    {"09-Jul-1500", kBad, "15000709"},
    {"XX-Jul-1992", kBad, "199207XX"},
    {"-1-Jul-1992", kBad, "199207-1"},
    {"09-Jul-+992", kBad, "+9920709"},
    {"9", kBad, "0009"},      // a line of 116 characters: day only
    {"09-Ju", kBad, "Ju09"},  // 120 characters: no year, month "Ju"
};

TEST(AgeTest, VerdictAndRefusedKeyForTheDateColumns) {
  const MonthNames names = Months();
  const ConnectAgeFilter filter(names, "19920729", 20);
  for (const AgeCase& row : kAgeCases) {
    SCOPED_TRACE(row.date);
    const std::string line = MakeLine(row.date);
    EXPECT_EQ(filter.JudgeConnectAge(line), row.reason);
    if (row.key != nullptr) {
      EXPECT_EQ(filter.DateKey(line).View(), row.key);
    }
  }
}

TEST(AgeTest, LinesEndingBeforeTheDateHaveTheKeyOfNoDate) {
  const MonthNames names = Months();
  const ConnectAgeFilter filter(names, "19920729", 20);
  // Up to column 115 the key is "0000": year, month and day parts all empty.
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{115}}) {
    SCOPED_TRACE(length);
    const std::string line = MakeLine("").substr(0, length);
    EXPECT_EQ(filter.JudgeConnectAge(line), kBad);
    EXPECT_EQ(filter.DateKey(line).View(), "0000");
  }
}

// Most dates are read straight into numbers, the rest through the date key:
// both give the verdict that the key's text gives, for every kind of day,
// month and year columns.
TEST(AgeTest, EveryWayOfWritingADateGetsTheVerdictOfItsKey) {
  const MonthNames names = Months();
  const ConnectAgeFilter filter(names, "20261222", 30);
  const std::int32_t today = DateKeyToDayNumber("20261222");
  const char* const days[] = {"01", "09", "9 ", " 9", "29", "30", "31", "32",
                              "00", " 0", "0 ", "  ", "1-", "-1", "+1", "\x81\x31"};
  const char* const months[] = {"Jan", "Feb", "Apr", "Nov", "Dec", "DEC", "dec", " 12", "12 ", "Mai", "De", "Decx"};
  const char* const years[] = {"2026", "2027", "2024", "1500",   "1501", "9999", "0000",
                               " 202", "+202", "202 ", "20\x8E", "6",    "26"};
  for (const char* day : days) {
    for (const char* month : months) {
      for (const char* year : years) {
        const std::string date = std::string(day) + "-" + month + "-" + year;
        for (const std::string& line : {MakeLine(date), MakeLine(date + " and more")}) {
          SCOPED_TRACE(date);
          std::int32_t n = 0;
          const Reason expected = !IsValidDateKey(filter.DateKey(line), n) ? kBad
                                  : std::abs(n - today) <= 30              ? kKept
                                                                           : kOld;
          EXPECT_EQ(filter.JudgeConnectAge(line), expected);
        }
      }
    }
  }
}

TEST(AgeTest, MaxAgeZeroKeepsOnlyToday) {
  const MonthNames names = Months();
  const ConnectAgeFilter filter(names, "19920729", 0);
  EXPECT_EQ(filter.JudgeConnectAge(MakeLine("29-Jul-1992")), kKept);
  EXPECT_EQ(filter.JudgeConnectAge(MakeLine("28-Jul-1992")), kOld);
  EXPECT_EQ(filter.JudgeConnectAge(MakeLine("30-Jul-1992")), kOld);
}

TEST(AgeTest, TodayFromTheClockCountsAcrossAYearEnd) {
  const MonthNames names = Months();
  const FixedClock clock({1993, 1, 10, 9, 0, 0});
  const ConnectAgeFilter filter(names, ComputeTodayKey(clock.Now()), 20);
  EXPECT_EQ(filter.JudgeConnectAge(MakeLine("21-Dec-1992")), kKept);  // 20 days
  EXPECT_EQ(filter.JudgeConnectAge(MakeLine("20-Dec-1992")), kOld);   // 21 days
  EXPECT_EQ(filter.JudgeConnectAge(MakeLine("30-Jan-1993")), kKept);
  EXPECT_EQ(filter.JudgeConnectAge(MakeLine("31-Jan-1993")), kOld);
}

TEST(AgeTest, DatesFarAwayAreAlwaysTooOld) {
  // Distances from 29 July 1992 that a 16-bit age would wrap round to a
  // value of at most 20 (negative, or 65536 plus a few days).
  struct Row {
    const char* date;
    int days;
  };
  static constexpr Row kRows[] = {
      {"01-Jan-1501", 179544}, {"11-Nov-1902", 32768}, {"16-Apr-2082", 32768},
      {"22-Feb-1813", 65536},  {"12-Feb-1813", 65546}, {"13-Jan-2172", 65546},
  };
  const MonthNames names = Months();
  for (const std::int16_t max_age : {std::int16_t{20}, std::int16_t{0}}) {
    for (const Row& row : kRows) {
      SCOPED_TRACE(std::string(row.date) + " max_age " + std::to_string(max_age));
      const ConnectAgeFilter filter(names, "19920729", max_age);
      EXPECT_EQ(filter.JudgeConnectAge(MakeLine(row.date)), kOld);
    }
  }
  // Just inside 16 bits the age is still exact.
  const ConnectAgeFilter wide(names, "19920729", 32767);
  EXPECT_EQ(wide.JudgeConnectAge(MakeLine("12-Nov-1902")), kKept);
  EXPECT_EQ(wide.JudgeConnectAge(MakeLine("11-Nov-1902")), kOld);
}

}  // namespace
}  // namespace talsift
