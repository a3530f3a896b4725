// The callsign check written rule by rule, in the order the manual page
// gives the rules, on Texts: what CheckCallsign does without the lockout
// list, plainly enough to tell why it drops a record.
#include "rules/callsign.h"
#include "rules/callsign_rules.h"

namespace talsift {

CallsignExplanation ExplainCallsign(std::string_view line) {
  CallsignExplanation e;
  // Columns 1-12 without the spaces at both ends.
  const Text column = TrimSpaces(Substring(line, 1, kCallsignColumns));
  // Up to the first space or "-" (an SSID, a remark), at most 6 of those
  // characters, and one "/" at their end gone (a portable suffix cut short).
  for (int i = 1; i <= static_cast<int>(column.size()) && e.key.size() < kCallsignKeyLength; ++i) {
    const unsigned char c = column.At(i);
    if (c == ' ' || c == '-') break;
    e.key.Append(static_cast<char>(c));
  }
  if (!e.key.empty() && e.key.At(static_cast<int>(e.key.size())) == kCallsignSlash) e.key.Truncate(e.key.size() - 1);

  const std::string_view key = e.key;
  int letters = 0;
  int digits = 0;
  bool only_callsign_characters = true;
  for (const char ch : key) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsCapital(c)) ++letters;
    if (IsDigit(c)) ++digits;
    if (!IsCallsignChar(c)) only_callsign_characters = false;
  }
  const bool german_prefix = key.size() >= 3 && key[0] == kGermanPrefixLetter && key[1] >= kGermanSecondFirst &&
                             key[1] <= kGermanSecondLast && IsDigit(static_cast<unsigned char>(key[2]));
  if (key.size() < kMinCallsignLength) {
    e.rule = CallsignRule::kLength;
  } else if (!only_callsign_characters) {
    e.rule = CallsignRule::kCharacters;
  } else if (letters < kMinCallsignLetters) {
    e.rule = CallsignRule::kLetters;
  } else if (digits < kMinCallsignDigits) {
    e.rule = CallsignRule::kDigit;
  } else if (key.front() == kCallsignSlash) {
    e.rule = CallsignRule::kFirst;
  } else if (key.back() == kCallsignSlash) {
    e.rule = CallsignRule::kLast;
  } else if (german_prefix && key.size() < kMinGermanCallsignLength) {
    e.rule = CallsignRule::kGermanPrefix;
  }
  return e;
}

}  // namespace talsift
