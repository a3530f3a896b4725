// The /D and /T rules.
#include "app/age_and_hour_words.h"

#include <initializer_list>

namespace talsift {

namespace {

// Reads the value after /D as a text of at most three characters and judges it in two steps: the
// bounds rule on the text, then its conversion to days. The text in force and the number in force
// sit side by side in RunSettings, and AgeWordWarning and AgeWordTaken compare a word with them to
// tell what became of it. The hour after /T is cut out in the same manner.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsDigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Positions count from 1, so 3 is the first character after "/D": "/D1405" gives "140".
std::string_view ValueOf(std::string_view word) { return Substring(word, 3, kMaxAgeTextLength); }

// The parts one after the other (appended: GCC 12 sees false overlaps in
// strings joined with +).
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string line;
  for (const std::string_view part : parts) line.append(part);
  return line;
}

}  // namespace

Text BoundedMaxAgeText(std::string_view word) {
  Text value(ValueOf(word));
  if (TextLess(value, kMaxAgeTextFrom) || !TextLess(value, kMaxAgeTextBelow)) value = Text(kDefaultMaxAgeText);
  return value;
}

// Three digits give at most 999, which fits the result; the length is for the caller to keep.
std::int16_t MaxAgeFromText(std::string_view text) {
  if (text.empty()) return kDefaultMaxAge;
  int value = 0;
  for (char c : text) {
    if (!IsDigit(static_cast<unsigned char>(c))) return kDefaultMaxAge;
    value = value * 10 + (c - '0');
  }
  return static_cast<std::int16_t>(value);
}

std::string AgeWordWarning(std::string_view word, const RunSettings& s) {
  const std::string_view value = ValueOf(word);
  const Text shown = PadLeft(s.max_age_text, 2, '0');
  const std::string by_default = Joined({"Max_Age is ", std::to_string(kDefaultMaxAge), " days"});
  std::string facts;
  if (s.max_age_text != value) {
    facts = Joined({"not taken, ", by_default, " (see the /D rule in talsift(1))"});
  } else if (!AllDigits(value)) {
    // A text such as "2x" passes the bounds, which compare characters only, and fails here.
    facts = Joined({"not a number, ", by_default, "; the summary shows ", shown});
  } else if (MaxAgeFromText(shown) != s.max_age) {
    // "/D1405" is read as "/D140": 140 days count, and the summary shows "40".
    if (word.size() > static_cast<std::size_t>(2 + kMaxAgeTextLength)) {
      facts = Joined({"only ", Substring(word, 1, 2 + kMaxAgeTextLength), " read, "});
    }
    facts += Joined({"Max_Age is ", std::to_string(s.max_age), " days; the summary shows ", shown});
  }
  const bool glued = word.substr(2).find('/') != std::string_view::npos;
  if (glued) facts += facts.empty() ? "write options apart" : "; write options apart";
  if (facts.empty()) return {};
  return Joined({word, ": ", facts});
}

bool AgeWordTaken(std::string_view word, const RunSettings& s) {
  const std::string_view value = ValueOf(word);
  return word.size() <= static_cast<std::size_t>(2 + kMaxAgeTextLength) && s.max_age_text == value && AllDigits(value);
}

// "/T7 /E" yields "7 ", then "7", then "07".
Text HourOfTimeSlice(std::string_view text) {
  const int p = FindText("/T", text);
  return PadLeft(TrimSpaces(Substring(text, p + 2, 2)), 2, '0');
}

}  // namespace talsift
