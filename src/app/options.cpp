// Option words: only the first two characters of a word decide.
#include "app/options.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "app/age_and_hour_words.h"
#include "app/option_screens.h"
#include "pipeline/record_pass.h"
#include "rules/callsign.h"
#include "support/controls.h"

namespace talsift {

namespace {

// A long word is one that begins with this, whatever follows.
constexpr std::string_view kLongWordStart = "--";

// The text of joined parameters as the parser and the report take it.
Text ParameterTextOf(std::string_view joined) {
  Text text;
  text.Append(joined);
  return UpperCase(TrimSpaces(text));
}

// A long word as given, and where it stood: the position in the joined
// slash words (0-based) at which it was taken out.
struct LongWordAt {
  std::string_view word;
  std::size_t at;
};

// The parameters split in two: the long words, each read whole, and the
// rest, joined as all parameters are (a space after each, the spaces inside
// one kept), with every long word taken out together with the space after
// it, so that a long word never moves, cuts or stands in for a slash word.
struct SplitParameters {
  std::string slash_words;
  std::vector<LongWordAt> long_words;
};

SplitParameters Split(std::span<const std::string_view> parameters) {
  SplitParameters split;
  for (std::string_view p : parameters) {
    std::size_t i = 0;
    bool space_taken = false;  // the space after the parameter went with a long word
    while (i < p.size()) {
      if (p[i] == ' ') {
        split.slash_words += ' ';
        ++i;
        continue;
      }
      const std::size_t end = std::min(p.find(' ', i), p.size());
      const std::string_view word = p.substr(i, end - i);
      if (word.starts_with(kLongWordStart)) {
        split.long_words.push_back({word, split.slash_words.size()});
        i = end + 1;
        space_taken = end == p.size();
        continue;
      }
      split.slash_words += word;
      i = end;
    }
    if (!space_taken) split.slash_words += ' ';
  }
  return split;
}

}  // namespace

Text BuildParameterText(std::span<const std::string_view> parameters) {
  std::string joined;
  for (std::string_view p : parameters) {
    joined += p;
    joined += ' ';
  }
  return ParameterTextOf(joined);
}

bool ParameterTextCut(std::span<const std::string_view> parameters) {
  const std::string joined = Split(parameters).slash_words;
  return joined.size() > kMaxTextLength && joined.find_first_not_of(' ', kMaxTextLength) != std::string::npos;
}

namespace {

constexpr OptionWord kOptionWords[] = {
    {.head = "/A",
     .setting = &RunSettings::auto_mode,
     .help = {"/A    (A)utomatic Mode"},
     .on = "Auto_Mode    = ON  -No Stops, no keyboard action required",
     .off = "Auto_Mode    = OFF -Stops which may require keyboard action"},
    {.head = "/B",
     .setting = &RunSettings::beep,
     .help = {"/B    (B)eeps when done"},
     .on = "Beep         = ON  -Tone signal when done",
     .off = "Beep         = OFF -No tone signals"},
    {.head = "/D",
     .help = {"/Dyy  Max. number of past (D)ays a station has connected"},
     .summary_line = AgeSummaryLine},
    {.head = "/E",
     .setting = &RunSettings::exclude_mode,
     .help = {"/E    (E)rasing LOCKOUT.LST-calls from OPER.ASC"},
     .on = "Exclude_Mode = ON  -Excluding LOCKOUT.LST calls from OPER.ASC",
     .off = "Exclude_Mode = OFF -Not excluding any calls"},
    {.head = "/H", .help = {"/H    This (H)elp Screen"}},
    {.head = "/R",
     .setting = &RunSettings::report_mode,
     .help = {"/RS   Small (R)eport for debugging purposes", "/RL   Large (R)eport for debugging purposes"},
     .summary_line = ReportSummaryLine},
    // The hour is the host's local time, as TZ gives it.
    {.head = "/T",
     .help = {"/Txx  (T)ime slice the program will work, e.g. /T02 = 02..03",
              "      local time (TZ), the clock of cron and systemd timers"}},
    {.head = "/N",
     .setting = &RunSettings::name_check,
     .help = {"/N    Checks if operator (N)ame Ok"},
     .on = "Name_Check   = ON  -Checking if name is Ok -Modifying Names",
     .off = "Name_Check   = OFF -Operator Names left as found in OPER.ASC"},
    {.head = "/L",
     .setting = &RunSettings::make_list,
     .help = {"/L    Creates a (L)ist of valid Calls"},
     .on = "Make_Liste   = ON  -Built List accepted Calls",
     .off = "Make_Liste   = OFF -Not building List of valid Calls"},
    {.head = "/Q",
     .setting = &RunSettings::qth_check,
     .help = {"/Q    Checks if (Q)TH was entered "},
     .on = "QTH_Check    = ON  -Checking QTH -Writing back in Upper Case",
     .off = "QTH_Check    = OFF -QTH not checked or changed"},
};

constexpr std::string_view kSummaryOrder[] = {"/R", "/A", "/B", "/E", "/L", "/N", "/Q", "/D"};

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string line;
  for (std::string_view part : parts) line += part;
  return line;
}

// The value of a long word after its "=".
struct WordValue {
  std::string_view placeholder;  // its name on the help screen: "--max-drop=PCT"
  std::string_view example;      // a value, for the line on one not taken
  // Takes the value into the options; false when it cannot be taken.
  bool (*take)(std::string_view value, LongOptions& options) = nullptr;
  // What a value must be, for the line on one not taken.
  std::string (*rule)() = nullptr;
  // The value is text, in the characters of the command line, that take
  // reads in code page 437, as the export holds it.
  bool text = false;
  // For a word with a flag too: what the flag alone leaves of a value taken
  // before.
  void (*clear)(LongOptions& options) = nullptr;
};

// A whole number of decimal digits from Low to High.
template <std::optional<int> LongOptions::*Field, int Low, int High>
bool TakeWholeNumber(std::string_view value, LongOptions& options) {
  if (value.empty()) return false;
  int n = 0;
  for (char c : value) {
    if (!IsDigit(static_cast<unsigned char>(c))) return false;
    n = std::min(n * 10 + (c - '0'), High + 1);
  }
  if (n < Low || n > High) return false;
  options.*Field = n;
  return true;
}

// Callsigns separated by commas, each giving a CallsignKey by the key rule
// once it is in capitals.
bool TakeCallsigns(std::string_view value, LongOptions& options) {
  std::vector<Text> keys;
  for (;;) {
    const std::size_t comma = value.find(',');
    const Text key = FormCallsignKey(UpperCase(value.substr(0, comma)));
    if (key.empty()) return false;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  options.why_keys = std::move(keys);
  return true;
}

std::string CallsignsRule() { return "callsigns separated by commas"; }

void ClearCallsigns(LongOptions& options) { options.why_keys.clear(); }

template <int Low, int High>
std::string WholeNumberRule() {
  return "a whole number from " + std::to_string(Low) + " to " + std::to_string(High);
}

template <std::optional<int> LongOptions::*Field, int Low, int High>
constexpr WordValue WholeNumber(std::string_view placeholder, std::string_view example,
                                void (*clear)(LongOptions&) = nullptr) {
  return {placeholder, example, TakeWholeNumber<Field, Low, High>, WholeNumberRule<Low, High>, false, clear};
}

// --backup's generations, the most it keeps.
constexpr int kMaxBackups = 99;
constexpr std::array<std::string_view, 2> kBackupHelp = {"Keeps the replaced OPER.NEW as OPER.NEW.~1~, older",
                                                         "ones up to ~N~ (default 7); the preview keeps none"};

// The number after "default " in the line is n.
constexpr bool NamesDefault(std::string_view line, int n) {
  constexpr std::string_view kDefault = "default ";
  const std::size_t at = line.find(kDefault);
  if (at == std::string_view::npos) return false;
  int named = 0;
  for (std::size_t i = at + kDefault.size(); i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    named = named * 10 + (line[i] - '0');
  }
  return named == n;
}
static_assert(NamesDefault(kBackupHelp[1], kDefaultBackups), "the help line of --backup names another default");

// --backup alone after --backup=N: the default again.
void ClearBackupGenerations(LongOptions& options) { options.backup_generations.reset(); }

// One long word: "--" and its name in any case, alone or with "=" and a
// value. A word with a flag may stand alone, one with a value needs it, and
// one with both may have it or not.
struct LongWord {
  std::string_view name;                   // as the help screen writes it
  bool LongOptions::*flag = nullptr;       // what the word sets
  WordValue value{};                       // what it takes after "="
  bool LongOptions::*only_with = nullptr;  // the long word it needs beside it, by what that one sets
  // It changes how fast the run goes, never what it does: given alone, it
  // is as good as no parameter at all.
  bool pace_only = false;
  // Its lines on the help screen of the Unix words; a second one may be
  // empty.
  std::array<std::string_view, 2> help{};
};

// Every long word, in the help screen's order: the one home from which
// they are recognised, listed on the help screen and named in the lines on
// a word that is not taken.
constexpr LongWord kLongWords[] = {
    {.name = "--preview",
     .flag = &LongOptions::preview,
     .help = {"Counts per reason, a Max_Age table, an age chart;", "writes nothing"}},
    {.name = "--json",
     .flag = &LongOptions::json,
     .help = {"JSON on standard output: the preview's figures, or",
              "a run's result last, its screens on standard error"}},
    {.name = "--why",
     .flag = &LongOptions::why,
     .value = {"CALLS", "DL1ABC,DB0AB", TakeCallsigns, CallsignsRule, true, ClearCallsigns},
     .only_with = &LongOptions::preview,
     .help = {"With --preview: each record that goes, and why;", "with =CALLS: every record of those callsigns"}},
    {.name = "--max-drop",
     .value = WholeNumber<&LongOptions::max_drop, 0, 100>("PCT", "20"),
     .help = {"Keeps the old OPER.NEW when more than PCT % of the", "records would be dropped (exit code 65)"}},
    {.name = "--backup",
     .flag = &LongOptions::backup,
     .value = WholeNumber<&LongOptions::backup_generations, 1, kMaxBackups>("N", "3", ClearBackupGenerations),
     .help = kBackupHelp},
    {.name = "--keep",
     .flag = &LongOptions::keep,
     .help = {"Keeps every record of the stations in KEEP.LST,", "whatever their age, name or QTH"}},
    {.name = "--threads",
     .value = WholeNumber<&LongOptions::threads, 1, static_cast<int>(kMaxThreads)>("N", "4"),
     .pace_only = true,
     .help = {"Judges the records on N threads (default: one per", "core); the files are the same for every N"}},
    {.name = "--version", .flag = &LongOptions::version, .help = {"The version of TALSIFT"}},
    {.name = "--help", .flag = &LongOptions::help, .help = {"This screen"}},
};
constexpr std::size_t kLongWordCount = std::size(kLongWords);

constexpr char SmallLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return SmallLetter(x) == SmallLetter(y); });
}

// The long word that sets `flag`.
const LongWord& LongWordOf(bool LongOptions::*flag) {
  return *std::find_if(std::begin(kLongWords), std::end(kLongWords),
                       [flag](const LongWord& w) { return w.flag == flag; });
}

// The long word that `word` names, without its value; nullptr for none.
const LongWord* FindLongWord(std::string_view word) {
  const std::string_view name = word.substr(0, word.find('='));
  for (const LongWord& w : kLongWords) {
    if (SameIgnoringCase(name, w.name)) return &w;
  }
  return nullptr;
}

// The word as the help screen and the lines show it: "--max-drop=PCT".
std::string Written(const LongWord& w) {
  std::string written(w.name);
  if (w.value.take != nullptr) written.append(w.flag != nullptr ? "[=" : "=").append(w.value.placeholder);
  if (w.value.take != nullptr && w.flag != nullptr) written += ']';
  return written;
}

// Some word is the long word that sets `flag`, alone: it decides before the
// words are read.
bool AsksFor(const SplitParameters& split, bool LongOptions::*flag) {
  const std::string_view name = LongWordOf(flag).name;
  return std::any_of(split.long_words.begin(), split.long_words.end(),
                     [name](const LongWordAt& w) { return SameIgnoringCase(w.word, name); });
}

// The long words of a command line as they are read, one after the other:
// the first one given wrongly makes the usage error, and a later word of
// those with a value replaces an earlier one wholly, with a warning: as a
// later /D does, the later word decides, with its value or without.
class LongWordReader {
 public:
  LongWordReader(ParsedOptions& parsed, const WordCharset& words) : parsed_(parsed), words_(words) {}

  void Read(std::string_view word) {
    const LongWord* w = FindLongWord(word);
    if (w == nullptr) return Fail(NotALongWord(word));
    const std::size_t equals = word.find('=');
    const auto index = static_cast<std::size_t>(w - kLongWords);
    if (equals == std::string_view::npos && w->flag != nullptr) {
      parsed_.long_options.*(w->flag) = true;
      // The flag alone after the word with a value: the value goes.
      if (!valued_[index].empty() && w->value.clear != nullptr) {
        w->value.clear(parsed_.long_options);
        Replaced(valued_[index], word);
        valued_[index] = {};
      }
      flagged_[index] = word;
    } else if (equals == std::string_view::npos || w->value.take == nullptr) {
      return Fail(w->value.take == nullptr ? Joined({word, ": takes no value"}) : ValueNotTaken(word, *w));
    } else {
      std::string value(word.substr(equals + 1));
      if (w->value.text) {
        std::optional<std::string> in_cp437 = words_.ToCp437(value);
        if (!in_cp437) return Fail(Joined({word, ": ", kNoCodePage437Form}));
        value = std::move(*in_cp437);
      }
      if (!w->value.take(value, parsed_.long_options)) return Fail(ValueNotTaken(word, *w));
      if (!valued_[index].empty()) Replaced(valued_[index], word);
      if (!flagged_[index].empty() && w->value.clear != nullptr) Replaced(flagged_[index], word);
      valued_[index] = word;
      flagged_[index] = {};
      if (w->flag != nullptr) parsed_.long_options.*(w->flag) = true;
    }
    given_[index] = word;
  }

  // After the last word: a word given without the one it needs.
  void Finish() {
    for (std::size_t i = 0; i < kLongWordCount; ++i) {
      if (given_[i].empty() || kLongWords[i].only_with == nullptr) continue;
      const LongWord& needed = LongWordOf(kLongWords[i].only_with);
      if (given_[static_cast<std::size_t>(&needed - kLongWords)].empty()) {
        Fail(Joined({given_[i], ": only with ", needed.name}));
      }
    }
  }

 private:
  static std::string NotALongWord(std::string_view word) {
    std::string line = Joined({word, ": not an option; the long options are "});
    for (const LongWord& w : kLongWords) {
      if (&w != kLongWords) line += ", ";
      line += Written(w);
    }
    return line;
  }

  static std::string ValueNotTaken(std::string_view word, const LongWord& w) {
    return Joined({word, ": needs ", w.value.rule(), ", as in ", w.name, "=", w.value.example});
  }

  void Fail(std::string line) {
    if (parsed_.usage_error.empty()) parsed_.usage_error = std::move(line);
  }

  void Replaced(std::string_view earlier, std::string_view later) {
    parsed_.warnings.push_back(Joined({earlier, ": replaced by the later ", later}));
  }

  // A value that no record's text can hold.
  static constexpr std::string_view kNoCodePage437Form =
      "a character here has no form in code page 437, the export's characters, so no record can match it";

  ParsedOptions& parsed_;
  const WordCharset& words_;
  // The last word given of each long word; of those with a value, the last
  // whose value was taken, and the flag alone given after it.
  std::array<std::string_view, kLongWordCount> given_{}, valued_{}, flagged_{};
};

bool IsHelpWord(std::string_view word) {
  const std::string_view head = Substring(word, 1, 2);
  return head == "/H" || head == "/?" || word == "-H" || word == "-?" || word == "-HELP";
}

// The first two characters of every option word, /? among them.
bool IsOptionHead(std::string_view head) { return head == "/?" || FindOptionWord(head) != nullptr; }

// What is done with the rest of a word that is skipped: words glued
// together lose all but the first.
std::string_view RestSkipped(std::string_view rest) {
  return rest.find('/') != std::string_view::npos ? "write options apart" : "the rest is ignored";
}

std::string NotAnOption(std::string_view word) {
  std::string line = Joined({word, ": not an option, ignored"});
  // The Unix habit: -a for /A.
  if (word.size() >= 2 && word[0] == '-' && word[1] != '-') {
    const std::string slash = Joined({"/", word.substr(1)});
    if (IsOptionHead(Substring(slash, 1, 2))) line += Joined({" (did you mean ", slash, "?)"});
  }
  return line;
}

// A switch of two characters written with more after it.
std::string OnlyTaken(std::string_view word, std::string_view taken) {
  return Joined({word, ": only ", taken, " taken, ", RestSkipped(word.substr(taken.size()))});
}

// /R, /RS and /RL are the report words; any other word beginning with /R
// asks for the small report.
std::string ReportWordWarning(std::string_view word) {
  if (word == "/R" || word == "/RS" || word == "/RL") return {};
  if (word.starts_with("/RS")) return OnlyTaken(word, "/RS");
  return Joined({word, ": taken as /RS (a small report), ", RestSkipped(word.substr(2))});
}

}  // namespace

std::span<const OptionWord> OptionWords() { return kOptionWords; }

std::vector<LongWordHelp> LongWordsHelp() {
  std::vector<LongWordHelp> words;
  for (const LongWord& w : kLongWords) words.push_back({Written(w), w.help});
  return words;
}

std::span<const std::string_view> SummaryOrder() { return kSummaryOrder; }

const OptionWord* FindOptionWord(std::string_view head) {
  for (const OptionWord& w : kOptionWords) {
    if (w.head == head) return &w;
  }
  return nullptr;
}

namespace {

ParsedOptions ReadWords(std::span<const std::string_view> parameters, std::string_view current_hour,
                        const WordCharset& words) {
  ParsedOptions parsed;
  const SplitParameters split = Split(parameters);
  if (AsksFor(split, &LongOptions::version)) {
    parsed.stop = ParsedOptions::Stop::kVersion;
    parsed.long_options.version = true;
    return parsed;
  }
  RunSettings& s = parsed.settings;
  std::vector<std::string>& warnings = parsed.warnings;
  if (ParameterTextCut(parameters)) {
    warnings.emplace_back(
        "the words other than the long ones (--) are longer than 255 characters; the rest is ignored");
  }
  // --preview decides, before the words are read, whether /T can stop the run.
  const bool preview = AsksFor(split, &LongOptions::preview);
  parsed.long_options.preview = preview;
  const Text text = ParameterTextOf(split.slash_words);
  const std::string_view parameter_text = text;
  parsed.nothing_asked =
      parameter_text.empty() && std::all_of(split.long_words.begin(), split.long_words.end(), [](const LongWordAt& w) {
        const LongWord* known = FindLongWord(w.word);
        return known != nullptr && known->pace_only;
      });
  // Where the text begins in the joined slash words, before the trim.
  const std::size_t lead = parameter_text.empty() ? 0 : split.slash_words.find_first_not_of(' ');
  LongWordReader long_words(parsed, words);
  std::size_t next_long_word = 0;
  // The long words not yet read that stood before a place in the joined
  // slash words (0-based), in their order; true when one of them asks for
  // the help screen.
  const auto read_long_words_up_to = [&](std::size_t offset) {
    for (; next_long_word < split.long_words.size() && split.long_words[next_long_word].at <= offset;
         ++next_long_word) {
      long_words.Read(split.long_words[next_long_word].word);
    }
    return parsed.long_options.help;
  };
  const auto help = [&parsed](bool unix_word) {
    parsed.stop = ParsedOptions::Stop::kHelp;
    parsed.unix_help = unix_word;
    parsed.warnings.clear();
    return parsed;
  };
  // Where each /D word's line goes, filled in once the last one is known.
  std::vector<std::pair<std::size_t, std::string_view>> age_words;
  // The hour of /T is read from the two characters after the first "/T" of
  // the text: after a bare "/T" and one space, from the next word.
  const int first_t = FindText("/T", parameter_text);
  int hour_word = 0;
  const int n = WordCount(parameter_text);
  for (int i = 1; i <= n; ++i) {
    const std::string_view word = WordView(parameter_text, i);
    const std::string_view head = Substring(word, 1, 2);
    const int position = static_cast<int>(word.data() - parameter_text.data()) + 1;
    if (read_long_words_up_to(lead + static_cast<std::size_t>(position) - 1)) return help(true);
    std::string warning;
    const OptionWord* option = FindOptionWord(head);
    if (head == "/R") {
      s.report_mode = true;
      if (word.size() == 3 && word[2] == 'L') s.large_report = true;
      warning = ReportWordWarning(word);
    } else if (option != nullptr && option->setting != nullptr) {
      s.*option->setting = true;
      if (word.size() > 2) warning = OnlyTaken(word, head);
    } else if (IsHelpWord(word)) {
      return help(word.starts_with('-'));
    } else if (head == "/T") {
      if (!preview && HourOfTimeSlice(parameter_text) != current_hour) {
        parsed.stop = ParsedOptions::Stop::kWrongTimeSlice;
        break;
      }
      if (position != first_t) {
        warning = Joined({word, ": not taken, the hour is read after the first /T of the command line"});
      } else if (word.size() > 4) {
        warning = OnlyTaken(word, Substring(word, 1, 4));
      } else if (word.size() == 2 && parameter_text.size() > static_cast<std::size_t>(position + 2) &&
                 parameter_text[static_cast<std::size_t>(position + 2)] != ' ') {
        hour_word = i + 1;  // "/T 5": the 5 is the hour
      }
    } else if (head == "/D") {
      s.max_age_text = BoundedMaxAgeText(word);
      age_words.emplace_back(warnings.size(), word);
      warnings.emplace_back();
    } else if (i == hour_word) {
      if (word.size() > 1) {
        warning = Joined({word, ": only ", Substring(word, 1, 1), " taken, as the hour of /T; the rest is ignored"});
      }
    } else {
      warning = NotAnOption(word);
    }
    if (!warning.empty()) warnings.push_back(std::move(warning));
  }
  // The long words after the last slash word, or after a /T outside its
  // hour, whose stop a long word given wrongly still comes ahead of; a help
  // word after that /T is not looked at.
  const bool asks_for_help = read_long_words_up_to(SIZE_MAX);
  if (parsed.stop == ParsedOptions::Stop::kNone && asks_for_help) return help(true);
  long_words.Finish();
  if (!parsed.usage_error.empty()) {
    parsed.stop = ParsedOptions::Stop::kUsage;
    warnings.clear();
    return parsed;
  }
  if (parsed.stop != ParsedOptions::Stop::kNone) {
    warnings.clear();
    return parsed;
  }
  s.max_age = MaxAgeFromText(s.max_age_text);
  if (!age_words.empty()) {
    const std::string_view last = age_words.back().second;
    if (s.auto_mode && !preview && !AgeWordTaken(last, s)) {
      // Nobody is asked under /A: a run with another age than the one given
      // would drop stations nobody meant to drop. A preview changes nothing
      // and shows what the age in force gives.
      parsed.stop = ParsedOptions::Stop::kAgeNotTaken;
      parsed.usage_error = AgeWordWarning(last, s) + "; nothing done";
      warnings.clear();
      return parsed;
    }
    for (const auto& [slot, word] : age_words) {
      if (word == last) continue;
      warnings[slot] = Joined({word, ": replaced by the later ", last});
    }
    warnings[age_words.back().first] = AgeWordWarning(last, s);
    std::erase_if(warnings, [](const std::string& line) { return line.empty(); });
  }
  return parsed;
}

}  // namespace

ParsedOptions ParseOptions(std::span<const std::string_view> parameters, std::string_view current_hour,
                           const WordCharset& words) {
  ParsedOptions parsed = ReadWords(parameters, current_hour, words);
  // Every line repeats words of the command line, whose controls would
  // reach the terminal.
  parsed.usage_error = words.Shown(parsed.usage_error);
  for (std::string& line : parsed.warnings) line = words.Shown(line);
  return parsed;
}

}  // namespace talsift
