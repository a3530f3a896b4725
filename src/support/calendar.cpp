// Calendar arithmetic: DateKey, YearDayText and DayNumber conversions.
//
// All day-number arithmetic is 32-bit signed, and every division truncates
// toward zero. For the dates IsValidDateKey accepts, every dividend is zero or
// positive and every intermediate value stays far below 2^31.
#include "support/calendar.h"

#include <algorithm>
#include <cstdlib>

namespace talsift {
namespace {

// January to December; February gets its leap day from MonthLength.
constexpr std::int16_t kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::int32_t MonthLength(int month, bool leap) { return kMonthLengths[month - 1] + (month == 2 && leap ? 1 : 0); }

// Reads spaces, an optional sign and one or more digits up to the end of t.
// Anything else (an empty text, spaces only, a bare sign, a stray character)
// fails, and a failed reading gives 0. The callers pass at most 4
// characters, so the value always fits.
bool ReadNumber(std::string_view t, std::int32_t& value) {
  value = 0;
  const char* p = t.data();
  const char* const end = p + t.size();
  while (p != end && *p == ' ') ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end) return false;
  std::int32_t v = 0;
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = negative ? -v : v;
  return true;
}

std::int32_t NumberOf(std::string_view t) {
  std::int32_t value = 0;
  ReadNumber(t, value);
  return value;
}

// Decimal, at least min_digits long with leading zeros; a negative value
// (never made by an accepted date) gets its sign in front.
void AppendDecimal(Text& t, std::int32_t value, int min_digits) {
  if (value < 0) t.Append('-');
  std::uint32_t v = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = n; i < min_digits; ++i) t.Append('0');
  while (n > 0) t.Append(digits[--n]);
}

// The first 8 characters; a DateKey never has more.
std::string_view KeyOf(std::string_view key) { return key.substr(0, std::min<std::size_t>(key.size(), 8)); }

}  // namespace

bool IsLeapYear(std::int16_t year) {
  if (year % 100 != 0) return year % 4 == 0;
  return year % 400 == 0;
}

Text DateKeyToYearDay(std::string_view key) {
  key = KeyOf(key);
  const std::string_view year_text = Substring(key, 1, 4);
  const auto year = static_cast<std::int16_t>(NumberOf(year_text));
  const auto month = static_cast<std::int16_t>(NumberOf(Substring(key, 5, 2)));
  const auto day = static_cast<std::int16_t>(NumberOf(Substring(key, 7, 2)));
  const bool leap = IsLeapYear(year);
  std::int32_t day_of_year = day;
  // Months beyond 12 only come from keys the range test refuses.
  for (int m = 1; m < month && m <= 12; ++m) day_of_year += MonthLength(m, leap);
  Text result(year_text);
  AppendDecimal(result, day_of_year, 3);
  return result;
}

Text YearDayToDateKey(std::string_view year_day) {
  const std::string_view year_text = Substring(year_day, 1, 4);
  const bool leap = IsLeapYear(static_cast<std::int16_t>(NumberOf(year_text)));
  std::int32_t remaining = NumberOf(Substring(year_day, 5, 3));
  // The last day of a month stays in it: day 31 is 31 January, 32 is 1 February.
  // December takes whatever is left, which no accepted date makes longer than 31.
  int month = 1;
  while (month < 12 && MonthLength(month, leap) < remaining) {
    remaining -= MonthLength(month, leap);
    ++month;
  }
  Text result(year_text);
  AppendDecimal(result, month, 2);
  AppendDecimal(result, remaining, 2);
  return result;
}

std::int32_t YearDayToDayNumber(std::string_view year_day) {
  const std::int32_t y = NumberOf(Substring(year_day, 1, 4));
  const std::int32_t d = NumberOf(Substring(year_day, 5, 3));
  const std::int32_t a = (y - 1501) / 100;                 // century years since 1500
  const std::int32_t b = (y - 1201) / 400;                 // of which every fourth is a leap year
  const std::int32_t c = ((y - 1501) * 1461) / 4 - 29872;  // 365.25 days a year; day 1 is 15 Oct 1582
  return c + d + b - a;
}

void DayNumberToYearAndDay(std::int32_t n, std::int16_t& year, std::int16_t& day) {
  const std::int32_t t = n + 139444;
  const std::int32_t c = (4 * t) / 146097;
  const std::int32_t d = t + c - c / 4;
  std::int32_t y = (4 * d) / 1461;
  // D a multiple of 1461 is the last day of a leap year, which still
  // belongs to the year before the one the division gives.
  if ((8 * d) % 1461 == 0) --y;
  year = static_cast<std::int16_t>(y + 1201);
  day = static_cast<std::int16_t>(std::abs(d - (1461 * y) / 4));
}

Text DayNumberToYearDay(std::int32_t n) {
  std::int16_t year = 0;
  std::int16_t day = 0;
  DayNumberToYearAndDay(n, year, day);
  Text result;
  // Right-aligned in 4 places; only a year below 1000, never an accepted
  // one, gets spaces in front.
  if (year >= 0) {
    for (int limit = 1000; limit > 1 && year < limit; limit /= 10) result.Append(' ');
  }
  AppendDecimal(result, year, 1);
  AppendDecimal(result, day, 3);
  return result;
}

Text DayNumberToDateKey(std::int32_t n) { return YearDayToDateKey(DayNumberToYearDay(n)); }

std::int32_t DateKeyToDayNumber(std::string_view key) { return YearDayToDayNumber(DateKeyToYearDay(key)); }

std::int32_t DaysBetween(std::string_view a, std::string_view b) {
  return std::abs(DateKeyToDayNumber(KeyOf(a)) - DateKeyToDayNumber(KeyOf(b)));
}

bool IsValidDateKey(std::string_view key) {
  std::int32_t day_number = 0;
  return IsValidDateKey(key, day_number);
}

namespace {

// The round trip of the conversions above (DateKeyToDayNumber, then
// DayNumberToDateKey), on the numbers they pass between them instead of
// their texts: the age filter runs it for every record. After the range
// tests the year has four digits and the day of the year at most three, so
// the texts would carry exactly these numbers.
struct RoundTrip {
  std::int32_t day_number;
  std::int32_t year, month, day;  // the date the day number gives back
};

RoundTrip GoAndBack(std::int32_t year, std::int32_t month, std::int32_t day) {
  // DateKeyToDayNumber: the day of the year, then its day number.
  const bool leap = IsLeapYear(static_cast<std::int16_t>(year));
  std::int32_t day_of_year = day;
  for (int m = 1; m < month; ++m) day_of_year += MonthLength(m, leap);
  const std::int32_t n = ((year - 1501) * 1461) / 4 - 29872 + day_of_year + (year - 1201) / 400 - (year - 1501) / 100;

  // DayNumberToDateKey: back to the year and day of the year, then to the
  // month and day, the last day of a month staying in it.
  std::int16_t back_year = 0;
  std::int16_t back_day = 0;
  DayNumberToYearAndDay(n, back_year, back_day);
  const bool back_leap = IsLeapYear(back_year);
  std::int32_t remaining = back_day;
  int back_month = 1;
  while (back_month < 12 && MonthLength(back_month, back_leap) < remaining) {
    remaining -= MonthLength(back_month, back_leap);
    ++back_month;
  }
  return {n, back_year, back_month, remaining};
}

bool InRange(std::int32_t year, std::int32_t month, std::int32_t day) {
  return year > 1500 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace

bool IsValidDateKey(std::string_view key, std::int32_t& day_number) {
  key = KeyOf(key);
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  if (!ReadNumber(Substring(key, 1, 4), year) || !ReadNumber(Substring(key, 5, 2), month) ||
      !ReadNumber(Substring(key, 7, 2), day)) {
    return false;
  }
  if (!InRange(year, month, day)) return false;
  const RoundTrip back = GoAndBack(year, month, day);
  // A day beyond its month comes back as a day of the next month, and a key
  // with a space, a sign or fewer than 8 characters never equals the 8
  // digits the conversion writes.
  char written[8];
  const std::int32_t fields[] = {back.year / 100, back.year % 100, back.month, back.day};
  for (int i = 0; i < 4; ++i) {
    written[2 * i] = static_cast<char>('0' + fields[i] / 10);
    written[2 * i + 1] = static_cast<char>('0' + fields[i] % 10);
  }
  if (key != std::string_view(written, 8)) return false;
  day_number = back.day_number;
  return true;
}

// The round trip fails exactly for a day beyond the length of its month
// (the sweep over every day from 1501 to 9999 in the tests holds the two
// against each other), so that is tested directly here, and the day number
// computed without the way back.
bool IsValidDate(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t& day_number) {
  if (!InRange(year, month, day)) return false;
  const bool leap = IsLeapYear(static_cast<std::int16_t>(year));
  if (day > MonthLength(month, leap)) return false;
  static constexpr std::int16_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const std::int32_t day_of_year = kDaysBefore[month - 1] + (leap && month > 2 ? 1 : 0) + day;
  day_number = ((year - 1501) * 1461) / 4 - 29872 + day_of_year + (year - 1201) / 400 - (year - 1501) / 100;
  return true;
}

}  // namespace talsift
