// The connect-age filter: the month-name table, today's date key and the
// per-record age test on columns 116-126 of the record line.
#include "rules/age.h"

#include <charconv>
#include <cstdlib>

#include "support/calendar.h"

namespace talsift {
namespace {

Text Decimal(int value) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return Text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

Text TwoDigits(int value) { return PadLeft(Decimal(value), 2, '0'); }

// Equality of two short texts without a call to memcmp: the month names are
// compared twelve times for every record.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

void FillMonthNames(MonthNames& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    names[i] = Text(kMonthNames[i]);
    names[i].Truncate(kMonthWidth);
  }
}

Text ComputeTodayKey(const LocalTime& today) {
  Text key = Decimal(today.year);
  key.Append(TwoDigits(today.month));
  key.Append(TwoDigits(today.day));
  key.Truncate(8);
  return key;
}

ConnectAgeFilter::ConnectAgeFilter(const MonthNames& names, std::string_view today_key, std::int16_t max_age)
    : names_(names), today_number_(DateKeyToDayNumber(today_key)), max_age_(max_age) {
  // A name that is not three characters long can never match three columns.
  static_assert(kMonthWidth == 3, "a month's name is packed into three bytes");
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const std::string_view n = names_[i];
    packed_names_[i] = n.size() != kMonthWidth ? 0xFFFFFFFFu
                                               : std::uint32_t{static_cast<unsigned char>(n[0])} << 16 |
                                                     std::uint32_t{static_cast<unsigned char>(n[1])} << 8 |
                                                     static_cast<unsigned char>(n[2]);
  }
}

Text ConnectAgeFilter::DateKey(std::string_view line) const {
  // A month that is in no entry (capitals, digits, a short line) is kept as
  // written, its last two characters; the key test then decides.
  const std::string_view month_text = Substring(line, kMonthColumn, kMonthWidth);
  Text key(Substring(line, kYearColumn, kYearWidth));
  bool month_found = false;
  for (std::size_t i = 0; i < names_.size() && !month_found; ++i) {
    if (SameText(names_[i], month_text)) {
      const int month = static_cast<int>(i) + 1;
      key.Append(static_cast<char>('0' + month / 10));
      key.Append(static_cast<char>('0' + month % 10));
      month_found = true;
    }
  }
  if (!month_found) key.Append(PadLeft(month_text, 2, '0'));
  key.Append(PadLeft(TrimView(Substring(line, kDayColumn, kDayWidth)), 2, '0'));
  key.Truncate(8);
  return key;
}

// The date as nearly every record writes it, read straight into numbers:
// a day of two digits or of one digit and a space, a month name of the
// table, a year of four digits. These give an 8-digit key, whose test on
// its numbers is the test on its text. False for anything else, which
// DateKey then spells out.
bool ConnectAgeFilter::PlainDate(std::string_view line, std::int32_t& year, std::int32_t& month,
                                 std::int32_t& day) const {
  if (line.size() < kDateEnd) return false;
  const auto at = [&](int column) { return static_cast<unsigned char>(line[static_cast<std::size_t>(column - 1)]); };
  static_assert(kDayWidth == 2 && kYearWidth == 4);
  const unsigned char d1 = at(kDayColumn), d2 = at(kDayColumn + 1);
  if (IsDigit(d1) && IsDigit(d2)) {
    day = (d1 - '0') * 10 + (d2 - '0');
  } else if ((d1 == ' ' && IsDigit(d2)) || (IsDigit(d1) && d2 == ' ')) {
    day = (d1 == ' ' ? d2 : d1) - '0';
  } else {
    return false;
  }
  year = 0;
  for (int column = kYearColumn; column <= kDateEnd; ++column) {
    if (!IsDigit(at(column))) return false;
    year = year * 10 + (at(column) - '0');
  }
  const std::uint32_t name =
      std::uint32_t{at(kMonthColumn)} << 16 | std::uint32_t{at(kMonthColumn + 1)} << 8 | at(kMonthColumn + 2);
  for (std::size_t i = 0; i < packed_names_.size(); ++i) {
    if (packed_names_[i] == name) {
      month = static_cast<std::int32_t>(i) + 1;
      return true;
    }
  }
  return false;
}

std::optional<std::int32_t> ConnectAgeFilter::ConnectAge(std::string_view line) const {
  std::int32_t day_number = 0;
  std::int32_t year = 0, month = 0, day = 0;
  const bool valid = PlainDate(line, year, month, day) ? IsValidDate(year, month, day, day_number)
                                                       : IsValidDateKey(DateKey(line), day_number);
  if (!valid) return std::nullopt;
  // Formed in 32 bits: a last connect 32768 or more days away is too old,
  // never wrapped round into a small age.
  return std::abs(day_number - today_number_);
}

Reason ConnectAgeFilter::JudgeConnectAge(std::string_view line) const {
  std::optional<std::int32_t> age;
  return JudgeConnectAge(line, age);
}

Reason ConnectAgeFilter::JudgeConnectAge(std::string_view line, std::optional<std::int32_t>& age) const {
  age = ConnectAge(line);
  if (!age) return Reason::kUnreadableDate;
  // Compared in 32 bits, so a far date never passes.
  return *age <= max_age_ ? Reason::kKept : Reason::kTooOld;
}

}  // namespace talsift
