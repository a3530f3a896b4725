// The rules of the two words with a value of their own: /D, the Max_Age,
// and /T, the hour of the time slice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rules/settings.h"
#include "support/text.h"

namespace talsift {

// A /D value stays as the age limit when it lies from this text up to, but
// not including, the second, in the order of the texts, not of the numbers:
// so "5" and "140" are kept, "05" and "100" are not; anything else gives the
// default Max_Age.
inline constexpr std::string_view kMaxAgeTextFrom = "14";
inline constexpr std::string_view kMaxAgeTextBelow = "99";
// A /D word reads at most this many characters after the /D.
inline constexpr int kMaxAgeTextLength = 3;

// The Max_Age text a /D word gives by the bounds rule.
Text BoundedMaxAgeText(std::string_view word);

// Max_Age from max_age_text: its decimal value, or the default when it is
// not a number.
std::int16_t MaxAgeFromText(std::string_view max_age_text);

// The line for the last /D word, when the age limit or the summary differs
// from what it says: its value not taken (the default applies), not a
// number, or shown in the summary with other digits (the last two of
// three, where a longer value is also cut to three). Empty when it works as
// written.
std::string AgeWordWarning(std::string_view word, const RunSettings& s);

// The Max_Age in force is the value the /D word gives: at most three
// characters after the /D, taken by the bounds rule, and a number.
bool AgeWordTaken(std::string_view word, const RunSettings& s);

// The hour that a /T in `text` asks for, as two digits: the two characters
// after the first "/T", trimmed, a lone digit with a 0 before it.
Text HourOfTimeSlice(std::string_view text);

}  // namespace talsift
