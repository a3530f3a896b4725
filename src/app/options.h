// The command line: the parameter text, the option words and their parser.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/word_charset.h"
#include "rules/settings.h"
#include "support/text.h"

namespace talsift {

// All parameters joined by single spaces (cut to 255 characters), trimmed
// and in upper case: the text the report's "Parameters: " entry shows.
Text BuildParameterText(std::span<const std::string_view> parameters);
// True when the cut loses something of the words that the slash-word parser
// reads (every word but the long ones, which are read in full wherever they
// stand): joined, they hold more than spaces beyond their first 255
// characters.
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

// The long words, Unix style: a word that begins with "--", in any case,
// read wherever it stands among the parameters and however long they are.
// They live beside the slash words and change none of them.
struct LongOptions {
  // --preview: every check runs, nothing is written, the figures go to
  // standard output; the prompt and /T do not apply.
  bool preview = false;
  // --json: standard output holds JSON alone. With --preview the figures
  // as one JSON object; on a run, the run's result as the last line, and
  // the lines of its screens on standard error.
  bool json = false;
  // --why, with --preview only: instead of the figures, the records that
  // go, each with its reason; --why=CALL[,CALL...]: every record of those
  // callsigns, kept ones too. why_keys are their CallsignKeys in capitals,
  // each once, in the order given. The later of two --why words decides:
  // --why=DL1ABC --why lists every record that goes.
  bool why = false;
  std::vector<Text> why_keys;
  // --max-drop=PCT, a whole percentage from 0 to 100: a run that would drop
  // more than that share of the records leaves OPER.NEW as it was.
  std::optional<int> max_drop;
  // --backup[=N], N from 1 to 99: before the new OPER.NEW takes its name,
  // the one that stands is kept as OPER.NEW.~1~, the earlier ones moving up
  // to ~N~; backup_generations is N when given, else kDefaultBackups
  // apply. The preview writes nothing and keeps nothing.
  bool backup = false;
  std::optional<int> backup_generations;
  // --keep: the stations of KEEP.LST stay whatever their age, name or QTH,
  // every record of them.
  bool keep = false;
  // --threads=N: the record loop's threads; none for one per core.
  std::optional<int> threads;
  // --help: the help screen with the long words; --version: the version.
  bool help = false;
  bool version = false;
};

// The generations --backup keeps without a value: a week of nights.
inline constexpr int kDefaultBackups = 7;
// The generations a run keeps: none without --backup.
inline int BackupGenerations(const LongOptions& options) {
  return options.backup ? options.backup_generations.value_or(kDefaultBackups) : 0;
}

// A long word as the help screen of the Unix words lists it: as written
// ("--max-drop=PCT"), and its lines, a second one of which may be empty.
struct LongWordHelp {
  std::string written;
  std::array<std::string_view, 2> help;
};
// Every long word, in the help screen's order.
std::vector<LongWordHelp> LongWordsHelp();

struct ParsedOptions {
  enum class Stop { kNone, kHelp, kWrongTimeSlice, kUsage, kAgeNotTaken, kVersion };
  // The settings as far as the words were read: for a stop, the words
  // before the stopping one.
  RunSettings settings;
  Stop stop = Stop::kNone;
  LongOptions long_options;
  // No parameter asks for anything: there is none, or only words that
  // change how fast the run goes (--threads). The run shows the help screen.
  bool nothing_asked = true;
  // For the help screen: it was asked for with a Unix word (--help, -h, -?,
  // -help), which lists the long words after it.
  bool unix_help = false;
  // For kUsage and kAgeNotTaken: the line for standard error (without the
  // program's name).
  std::string usage_error;
  // For a run that goes on, one line for standard error (without the
  // program's name) for each word that the settings do not follow as it is
  // written: a word that sets nothing, one whose rest is skipped, a /D value
  // that is not taken or that the summary shows with other digits, a /D or a
  // long word's value that a later one replaces; first of all the cut of the
  // words past 255 characters. In the order of the words; none for a stop.
  std::vector<std::string> warnings;
};

// Applies the parameters' words to the defaults. --version, wherever it
// stands, answers alone (kVersion). A help word shows the help screen unless
// a /T outside its hour comes first; the time-slice word compares its hour
// with current_hour, the clock's hour as two digits, and with --preview it
// never stops the run. The value of --why=CALLS goes from the words'
// characters to code page 437 before the key rule. A long word that is none
// of them, or whose value is missing or cannot be taken, is a kUsage stop
// ahead of a wrong /T, unless the help screen is shown. With /A (and no --preview), a last /D word
// whose value is not the Max_Age in force is a kAgeNotTaken stop: a run
// without anyone to ask does not run with another age than it was given.
// Parsing only decides: the caller acts on a stop and writes the warnings.
// The usage error and every warning show the words' control characters as
// '?', as `words` counts them.
ParsedOptions ParseOptions(std::span<const std::string_view> parameters, std::string_view current_hour,
                           const WordCharset& words = BytesAsGiven());

}  // namespace talsift
