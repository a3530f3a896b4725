// Option words: only the first two characters of a word decide.
#include "options.h"

namespace talsift {

Text BuildParameterText(std::span<const std::string_view> parameters) {
  Text joined;
  for (std::string_view p : parameters) {
    joined.Append(p);
    joined.Append(' ');
  }
  return UpperCase(TrimSpaces(joined, 'B'));
}

namespace {

// A text stays as the age limit when it lies from "14" up to, but not
// including, "99" in the order of the texts, not of the numbers: so "5" and
// "140" are kept, "05" and "100" are not.
Text BoundedMaxAgeText(std::string_view word) {
  Text value(Part(word, 3, 3));
  if (TextLess(value, "14") || !TextLess(value, "99")) value = Text(std::string_view("20"));
  return value;
}

Text HourOfTimeSlice(std::string_view text) {
  const int p = FindText("/T", text);
  return PadLeft(TrimSpaces(Part(text, p + 2, 2), 'B'), 2, '0');
}

}  // namespace

ParsedOptions ParseOptions(std::string_view ParameterText, std::string_view current_hour) {
  ParsedOptions parsed;
  RunSettings& s = parsed.settings;
  const int n = WordCount(ParameterText);
  for (int i = 1; i <= n; ++i) {
    const std::string_view word = WordView(ParameterText, i);
    const std::string_view head = Part(word, 1, 2);
    if (head == "/A") {
      s.auto_mode = true;
    } else if (head == "/R") {
      s.report_mode = true;
      if (word.size() == 3 && word[2] == 'L') s.LargeReport = true;
    } else if (head == "/B") {
      s.beep = true;
    } else if (head == "/E") {
      s.exclude_mode = true;
    } else if (head == "/L") {
      s.make_liste = true;
    } else if (head == "/N") {
      s.name_check = true;
    } else if (head == "/Q") {
      s.qth_check = true;
    } else if (head == "/H" || head == "/?" || word == "--HELP") {
      parsed.stop = ParsedOptions::Stop::kHelp;
      return parsed;
    } else if (head == "/T") {
      if (HourOfTimeSlice(ParameterText) != current_hour) {
        parsed.stop = ParsedOptions::Stop::kWrongTimeSlice;
        return parsed;
      }
    } else if (head == "/D") {
      s.MaxAgeText = BoundedMaxAgeText(word);
    }
  }
  s.max_age = MaxAgeFromText(s.MaxAgeText);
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

void ShowHelpLines(Console& console) {
  static constexpr std::string_view kLines[] = {
      "  ",
      "          \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF     ",
      "          \xB3 TALSIFT V1.09 -29-07-92 -by QQ9ZZ \xB3     ",
      "          \xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9     ",
      " ",
      "    First execute UNLOAD OPER OPER.ASC to create OPER.ASC ",
      " ",
      "    TALSIFT [/A] [/Txx] [/R] [/B] [/N] [/Q] [/Dyy]  ",
      "             /A    (A)utomatic Mode",
      "             /B    (B)eeps when done",
      "             /Dyy  Max. number of past (D)ays a station has connected",
      "             /E    (E)rasing LOCKOUT.LST-calls from OPER.ASC",
      "             /H    This (H)elp Screen",
      "             /RS   Small (R)eport for debugging purposes",
      "             /RL   Large (R)eport for debugging purposes",
      "             /Txx  (T)ime slice the program will work, e.g. /T02 = 02..03 UTC",
      "             /N    Checks if operator (N)ame Ok",
      "             /L    Creates a (L)ist of valid Calls",
      "             /Q    Checks if (Q)TH was entered ",
      " ",
      " ",
  };
  console.ClearScreen();
  for (std::string_view line : kLines) console.WriteConsoleLine(line);
}

}  // namespace talsift
