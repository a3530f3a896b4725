// The command line: the parameter text, the option words and the help screen.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "records/settings.h"
#include "support/text.h"

namespace talsift {

// All parameters joined by single spaces (cut to 255 characters), trimmed
// and in upper case.
Text BuildParameterText(std::span<const std::string_view> parameters);
// True when the cut loses something: the joined parameters hold more than
// spaces beyond their first 255 characters.
bool ParameterTextCut(std::span<const std::string_view> parameters);

// One option word: the switch it sets, its lines on the help screen and its
// line in the settings summary. Only the first two characters of a word
// decide which one it is.
struct OptionWord {
  std::string_view head;  // as "/A"
  // The switch the word turns on; none for the words with rules of their
  // own (/D, /H, /T).
  bool RunSettings::*setting = nullptr;
  // The help screen's lines, after the indentation; a second one may be
  // empty.
  std::array<std::string_view, 2> help{};
  // The summary's line with the switch on and off; a word without a
  // summary line has neither, one whose line shows more than the switch
  // has summary_line instead.
  std::string_view on{}, off{};
  std::string (*summary_line)(const RunSettings&) = nullptr;
};

// Every option word, in the help screen's order.
std::span<const OptionWord> OptionWords();
// The words with a summary line, in the summary's order.
std::span<const std::string_view> SummaryOrder();
// The word whose first two characters are `head`; nullptr when none is.
const OptionWord* FindOptionWord(std::string_view head);

// The long words, Unix style, in any case: they live beside the slash words
// and change none of them.
struct LongOptions {
  // --preview: every check runs, nothing is written, the figures go to
  // standard output; the prompt and /T do not apply.
  bool preview = false;
  // --json, with --preview only: the figures as one JSON object.
  bool json = false;
  // --max-drop=PCT, a whole percentage from 0 to 100: a run that would drop
  // more than that share of the records leaves OPER.NEW as it was.
  std::optional<int> max_drop;
};

struct ParsedOptions {
  enum class Stop { kNone, kHelp, kWrongTimeSlice, kUsage };
  // The settings as far as the words were read: for a stop, the words
  // before the stopping one.
  RunSettings settings;
  Stop stop = Stop::kNone;
  LongOptions long_options;
  // For the help screen: it was asked for with a Unix word (--help, -h, -?,
  // -help), which lists the long words after it.
  bool unix_help = false;
  // For kUsage: the line for standard error (without the program's name).
  std::string usage_error;
  // For a run that goes on, one line for standard error (without the
  // program's name) for each word that the settings do not follow as it is
  // written: a word that sets nothing, one whose rest is skipped, a /D value
  // that is not taken or that the summary shows with other digits, a /D that
  // a later one replaces. In the order of the words; none for a stop.
  std::vector<std::string> warnings;
};

// Applies the option words of the parameter text to the defaults. The time-slice
// word compares its hour with current_hour, the clock's hour as two digits;
// with --preview it never stops the run. A long word given wrongly (a
// --max-drop without a percentage from 0 to 100, --json without --preview)
// is a kUsage stop, unless a help word comes first. Parsing only decides:
// the caller acts on a stop and writes the warnings.
ParsedOptions ParseOptions(std::string_view parameter_text, std::string_view current_hour);

// Max_Age from max_age_text: its decimal value, or 20 when it is not a number.
std::int16_t MaxAgeFromText(std::string_view max_age_text);

// The help screen lines, through standard output after clearing the screen;
// with long_words, the lines of the long words follow.
void ShowHelpLines(Console& console, bool long_words = false);

}  // namespace talsift
