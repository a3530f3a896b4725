// The command line: ParameterText, the option words and the help screen.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "settings.h"
#include "text.h"

namespace talsift {

// All parameters joined by single spaces (cut to 255 characters), trimmed
// and in upper case.
Text BuildParameterText(std::span<const std::string_view> parameters);
// True when the cut loses something: the joined parameters hold more than
// spaces beyond their first 255 characters.
bool ParameterTextCut(std::span<const std::string_view> parameters);

struct ParsedOptions {
  enum class Stop { kNone, kHelp, kWrongTimeSlice };
  // The settings as far as the words were read: for a stop, the words
  // before the stopping one.
  RunSettings settings;
  Stop stop = Stop::kNone;
  // For a run that goes on, one line for standard error (without the
  // program's name) for each word that the settings do not follow as it is
  // written: a word that sets nothing, one whose rest is skipped, a /D value
  // that is not taken or that the summary shows with other digits, a /D that
  // a later one replaces. In the order of the words; none for a stop.
  std::vector<std::string> warnings;
};

// Applies the option words of ParameterText to the defaults. The time-slice
// word compares its hour with current_hour, the clock's hour as two digits.
// Parsing only decides: the caller acts on a stop and writes the warnings.
ParsedOptions ParseOptions(std::string_view ParameterText, std::string_view current_hour);

// Max_Age from MaxAgeText: its decimal value, or 20 when it is not a number.
std::int16_t MaxAgeFromText(std::string_view MaxAgeText);

// The help screen lines, through standard output after clearing the screen.
void ShowHelpLines(Console& console);

}  // namespace talsift
