// The command line: ParameterText, the option words and the help screen.
#pragma once

#include <span>
#include <string_view>

#include "console.h"
#include "settings.h"
#include "text.h"

namespace talsift {

// All parameters joined by single spaces (cut to 255 characters), trimmed
// and in upper case.
Text BuildParameterText(std::span<const std::string_view> parameters);

struct ParsedOptions {
  enum class Stop { kNone, kHelp, kWrongTimeSlice };
  // The settings as far as the words were read: for a stop, the words
  // before the stopping one.
  RunSettings settings;
  Stop stop = Stop::kNone;
};

// Applies the option words of ParameterText to the defaults. The time-slice
// word compares its hour with current_hour, the clock's hour as two digits.
// Parsing only decides: the caller acts on a stop.
ParsedOptions ParseOptions(std::string_view ParameterText, std::string_view current_hour);

// Max_Age from MaxAgeText: its decimal value, or 20 when it is not a number.
std::int16_t MaxAgeFromText(std::string_view MaxAgeText);

// The help screen lines, through standard output after clearing the screen.
void ShowHelpLines(Console& console);

}  // namespace talsift
