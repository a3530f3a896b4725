// Calendar arithmetic on the proleptic Gregorian calendar from 1501 on.
//
// Dates travel as a DateKey text (yyyymmdd), a YearDayText (yyyyddd) or a
// DayNumber (15 October 1582 is day 1). IsValidDateKey is the only gate:
// every other operation expects a key it accepted, or a value made from one.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/text.h"

namespace talsift {

bool IsLeapYear(std::int16_t year);
Text DateKeyToYearDay(std::string_view key);
Text YearDayToDateKey(std::string_view year_day);
std::int32_t YearDayToDayNumber(std::string_view year_day);
void DayNumberToYearAndDay(std::int32_t n, std::int16_t& year, std::int16_t& day);
Text DayNumberToYearDay(std::int32_t n);
Text DayNumberToDateKey(std::int32_t n);
std::int32_t DateKeyToDayNumber(std::string_view key);
// Days between two accepted keys, in either order. Formed and returned in
// 32 bits: dates 32768 or more days apart keep their true distance.
std::int32_t DaysBetween(std::string_view a, std::string_view b);
// True exactly for 8 decimal digits naming a real day from 1501 to 9999.
bool IsValidDateKey(std::string_view key);
// The same gate; for a valid key also gives its DayNumber.
bool IsValidDateKey(std::string_view key, std::int32_t& day_number);
// The same gate on the numbers of an 8-digit key (year, month, day): true
// exactly when IsValidDateKey is true for the key they spell.
bool IsValidDate(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t& day_number);

}  // namespace talsift
