// The connect-age filter: drops records whose last connect lies more than
// Max_Age days from today, or whose date cannot be read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "rules/verdict.h"
#include "support/clock.h"
#include "support/text.h"

namespace talsift {

// The month names of the export's dates, January first: the table that
// FillMonthNames fills and every date a sysop is shown is written with.
inline constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
using MonthNames = std::array<Text, kMonthNames.size()>;

// The date of the last connect in columns 116-126, as "29 Jul 1992": the
// day in two columns, a space, the month's name in three, a space, the year
// in four.
inline constexpr int kDateColumn = 116;
inline constexpr int kDateWidth = 11;
inline constexpr int kDayColumn = kDateColumn;
inline constexpr int kDayWidth = 2;
inline constexpr int kMonthColumn = kDayColumn + kDayWidth + 1;
inline constexpr int kMonthWidth = 3;
inline constexpr int kYearColumn = kMonthColumn + kMonthWidth + 1;
inline constexpr int kYearWidth = 4;
inline constexpr int kDateEnd = kDateColumn + kDateWidth - 1;
static_assert(kYearColumn + kYearWidth - 1 == kDateEnd, "the year ends the date's columns");
static_assert(kDateEnd == 126);

void FillMonthNames(MonthNames& names);

// yyyymmdd of the given local date.
Text ComputeTodayKey(const LocalTime& today);

class ConnectAgeFilter {
 public:
  ConnectAgeFilter(const MonthNames& names, std::string_view today_key, std::int16_t max_age);

  // kKept when the record's last connect (columns 116-126) lies within
  // max_age days of today, kTooOld when it lies further away, and
  // kUnreadableDate when the columns hold no real date (a short line too).
  Reason JudgeConnectAge(std::string_view line) const;
  // The same, with the age it found (ConnectAge) left in `age`.
  Reason JudgeConnectAge(std::string_view line, std::optional<std::int32_t>& age) const;

  // The date key the test is made on: yyyymmdd when the columns hold a date,
  // otherwise whatever they give ("0000" for a line that ends before them).
  Text DateKey(std::string_view line) const;

  // The days between today and the last connect, the same for a date in the
  // future; none when the columns hold no real date.
  std::optional<std::int32_t> ConnectAge(std::string_view line) const;

 private:
  bool PlainDate(std::string_view line, std::int32_t& year, std::int32_t& month, std::int32_t& day) const;

  const MonthNames& names_;
  std::array<std::uint32_t, 12> packed_names_{};  // three bytes each, for the plain date
  std::int32_t today_number_ = 0;
  std::int16_t max_age_;
};

}  // namespace talsift
