// Option words: only the first two characters of a word decide.
#include "app/options.h"

#include <charconv>
#include <initializer_list>
#include <utility>

#include "app/banner.h"

namespace talsift {

Text BuildParameterText(std::span<const std::string_view> parameters) {
  Text joined;
  for (std::string_view p : parameters) {
    joined.Append(p);
    joined.Append(' ');
  }
  return UpperCase(TrimSpaces(joined));
}

bool ParameterTextCut(std::span<const std::string_view> parameters) {
  std::size_t position = 0;  // in the joined text
  for (std::string_view p : parameters) {
    for (char c : p) {
      if (c != ' ' && position >= kMaxTextLength) return true;
      ++position;
    }
    ++position;  // the space after each parameter
  }
  return false;
}

namespace {

std::string ReportSummaryLine(const RunSettings& s) {
  if (!s.report_mode) return "Report_Mode  = OFF -Not writing any report";
  std::string line = "Report_Mode  = ON  -Writing a";
  line += s.large_report ? " large " : " small ";
  line += "report for debugging purposes";
  return line;
}

std::string AgeSummaryLine(const RunSettings& s) {
  std::string line = "Max_Age      = ";
  line += PadLeft(s.max_age_text, 2, '0').View();
  line += "  -Max. Number of 'No-Connect-Days'";
  return line;
}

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
    {.head = "/T", .help = {"/Txx  (T)ime slice the program will work, e.g. /T02 = 02..03 UTC"}},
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

// Long words that other parts of the run answer: the parser of the slash
// words leaves them alone. A word is one of them written whole, or with "="
// and a value. (--version is answered before parsing, and only in small
// letters.)
constexpr std::string_view kPreviewWord = "--PREVIEW";
constexpr std::string_view kJsonWord = "--JSON";
constexpr std::string_view kMaxDropWord = "--MAX-DROP";
constexpr std::string_view kLongWords[] = {"--THREADS", kPreviewWord, kJsonWord, kMaxDropWord};

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsDigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The word is `name`, whole or followed by "=" and the value.
bool IsLongWord(std::string_view word, std::string_view name) {
  return word == name || (word.starts_with(name) && word.size() > name.size() && word[name.size()] == '=');
}

bool IsLongWordOfTheRun(std::string_view word) {
  for (std::string_view name : kLongWords) {
    if (IsLongWord(word, name)) return true;
  }
  return false;
}

// The percentage of --max-drop=PCT: digits only, 0 to 100.
std::optional<int> Percentage(std::string_view text) {
  if (text.size() > 3 || !AllDigits(text)) return std::nullopt;
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > 100) return std::nullopt;
  return value;
}

bool IsHelpWord(std::string_view word) {
  const std::string_view head = Substring(word, 1, 2);
  return head == "/H" || head == "/?" || word == "--HELP" || word == "-H" || word == "-?" || word == "-HELP";
}

// The first two characters of every option word, /? among them.
bool IsOptionHead(std::string_view head) { return head == "/?" || FindOptionWord(head) != nullptr; }

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string line;
  for (std::string_view part : parts) line += part;
  return line;
}

// What is done with the rest of a word that is skipped: words glued
// together lose all but the first.
std::string_view RestSkipped(std::string_view rest) {
  return rest.find('/') != std::string_view::npos ? "write options apart" : "the rest is ignored";
}

std::string NotAnOption(std::string_view word) {
  if (word == "--VERSION") return Joined({word, ": not taken, --version is written in small letters"});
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

// A text stays as the age limit when it lies from "14" up to, but not
// including, "99" in the order of the texts, not of the numbers: so "5" and
// "140" are kept, "05" and "100" are not.
Text BoundedMaxAgeText(std::string_view word) {
  Text value(Substring(word, 3, 3));
  if (TextLess(value, "14") || !TextLess(value, "99")) value = Text(std::string_view("20"));
  return value;
}

// The last /D word, when the age limit or the summary differs from what it
// says: its value not taken (the default applies), not a number, or shown
// in the summary with other digits (the last two of three, where a longer
// value is also cut to three). Empty when it works as written.
std::string AgeWordWarning(std::string_view word, const RunSettings& s) {
  const std::string_view value = Substring(word, 3, 3);
  const Text shown = PadLeft(s.max_age_text, 2, '0');
  std::string facts;
  if (s.max_age_text != value) {
    facts = "not taken, Max_Age is 20 days (see the /D rule in talsift(1))";
  } else if (!AllDigits(value)) {
    facts = Joined({"not a number, Max_Age is 20 days; the summary shows ", shown});
  } else if (MaxAgeFromText(shown) != s.max_age) {
    if (word.size() > 5) facts = Joined({"only ", Substring(word, 1, 5), " read, "});
    facts += Joined({"Max_Age is ", std::to_string(s.max_age), " days; the summary shows ", shown});
  }
  const bool glued = word.substr(2).find('/') != std::string_view::npos;
  if (glued) facts += facts.empty() ? "write options apart" : "; write options apart";
  if (facts.empty()) return {};
  return Joined({word, ": ", facts});
}

// One of the long words of this parser into the options; the first one
// given wrongly makes the usage error. A later --max-drop replaces an
// earlier one, with a warning. False for a word that is none of them.
bool ReadLongWord(std::string_view word, ParsedOptions& parsed, std::string_view& max_drop_word, std::string& warning) {
  LongOptions& o = parsed.long_options;
  const auto fail = [&parsed](std::string line) {
    if (parsed.usage_error.empty()) parsed.usage_error = std::move(line);
  };
  if (IsLongWord(word, kPreviewWord) || IsLongWord(word, kJsonWord)) {
    // --preview itself is found before the words are read.
    if (word.find('=') != std::string_view::npos) {
      fail(Joined({word, ": takes no value"}));
    } else if (word == kJsonWord) {
      o.json = true;
    }
    return true;
  }
  if (!IsLongWord(word, kMaxDropWord)) return false;
  const std::optional<int> pct =
      word.size() > kMaxDropWord.size() ? Percentage(word.substr(kMaxDropWord.size() + 1)) : std::nullopt;
  if (!pct) {
    fail(Joined({word, ": needs a whole percentage from 0 to 100, as in --max-drop=20"}));
    return true;
  }
  if (o.max_drop) warning = Joined({max_drop_word, ": replaced by the later ", word});
  o.max_drop = pct;
  max_drop_word = word;
  return true;
}

// True when some word of the text is --preview, before the words are read:
// it decides whether /T can stop the run.
bool AsksForPreview(std::string_view text) {
  const int n = WordCount(text);
  for (int i = 1; i <= n; ++i) {
    if (WordView(text, i) == kPreviewWord) return true;
  }
  return false;
}

Text HourOfTimeSlice(std::string_view text) {
  const int p = FindText("/T", text);
  return PadLeft(TrimSpaces(Substring(text, p + 2, 2)), 2, '0');
}

}  // namespace

std::span<const OptionWord> OptionWords() { return kOptionWords; }

std::span<const std::string_view> SummaryOrder() { return kSummaryOrder; }

const OptionWord* FindOptionWord(std::string_view head) {
  for (const OptionWord& w : kOptionWords) {
    if (w.head == head) return &w;
  }
  return nullptr;
}

ParsedOptions ParseOptions(std::string_view parameter_text, std::string_view current_hour) {
  ParsedOptions parsed;
  RunSettings& s = parsed.settings;
  std::vector<std::string>& warnings = parsed.warnings;
  const bool preview = AsksForPreview(parameter_text);
  parsed.long_options.preview = preview;
  std::string_view max_drop_word;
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
      parsed.stop = ParsedOptions::Stop::kHelp;
      parsed.unix_help = word.starts_with('-');
      parsed.warnings.clear();
      return parsed;
    } else if (head == "/T") {
      if (!preview && HourOfTimeSlice(parameter_text) != current_hour) {
        parsed.stop = ParsedOptions::Stop::kWrongTimeSlice;
        parsed.warnings.clear();
        return parsed;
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
    } else if (ReadLongWord(word, parsed, max_drop_word, warning)) {
      // A long word is one wherever it stands, after a bare /T too.
    } else if (i == hour_word) {
      if (word.size() > 1) {
        warning = Joined({word, ": only ", Substring(word, 1, 1), " taken, as the hour of /T; the rest is ignored"});
      }
    } else if (!IsLongWordOfTheRun(word)) {
      warning = NotAnOption(word);
    }
    if (!warning.empty()) warnings.push_back(std::move(warning));
  }
  s.max_age = MaxAgeFromText(s.max_age_text);
  if (!age_words.empty()) {
    const std::string_view last = age_words.back().second;
    for (const auto& [slot, word] : age_words) {
      if (word == last) continue;
      warnings[slot] = Joined({word, ": replaced by the later ", last});
    }
    warnings[age_words.back().first] = AgeWordWarning(last, s);
    std::erase_if(warnings, [](const std::string& line) { return line.empty(); });
  }
  if (parsed.long_options.json && !preview && parsed.usage_error.empty()) {
    parsed.usage_error = "--JSON: only with --preview";
  }
  if (!parsed.usage_error.empty()) {
    parsed.stop = ParsedOptions::Stop::kUsage;
    warnings.clear();
  }
  return parsed;
}

std::int16_t MaxAgeFromText(std::string_view text) {
  if (text.empty()) return 20;
  int value = 0;
  for (char c : text) {
    if (!IsDigit(static_cast<unsigned char>(c))) return 20;
    value = value * 10 + (c - '0');
  }
  return static_cast<std::int16_t>(value);
}

void ShowHelpLines(Console& console, bool long_words) {
  static constexpr std::string_view kLines[] = {
      " ",
      "    First execute UNLOAD OPER OPER.ASC to create OPER.ASC ",
      " ",
      "    TALSIFT [/A] [/Txx] [/R] [/B] [/N] [/Q] [/Dyy]  ",
  };
  static constexpr std::string_view kLongLines[] = {
      "    Long options, Unix style:",
      "             --preview       Counts per reason, a Max_Age table, an age chart;",
      "                             writes nothing",
      "             --json          With --preview: the figures as one JSON object",
      "             --max-drop=PCT  Keeps the old OPER.NEW when more than PCT % of the",
      "                             records would be dropped (exit code 65)",
      "             --version       The version of TALSIFT",
      " ",
  };
  console.ClearScreen();
  console.WriteConsoleLine("  ");
  for (const std::string& line : HelpBanner()) console.WriteConsoleLine(line);
  for (std::string_view line : kLines) console.WriteConsoleLine(line);
  constexpr std::string_view kIndent = "             ";
  for (const OptionWord& w : kOptionWords) {
    for (std::string_view line : w.help) {
      if (!line.empty()) console.WriteConsoleLine(std::string(kIndent).append(line));
    }
  }
  console.WriteConsoleLine(" ");
  console.WriteConsoleLine(" ");
  if (!long_words) return;
  for (std::string_view line : kLongLines) console.WriteConsoleLine(line);
}

}  // namespace talsift
