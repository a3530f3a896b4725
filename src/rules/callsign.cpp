// The callsign check: the key of a callsign and the rule it must pass.
#include "rules/callsign.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "rules/callsign_rules.h"

namespace talsift {

namespace {

// True for D, a letter A to M, then a digit: the German prefixes, which need
// more characters in all.
bool HasGermanPrefix(std::string_view s) {
  if (s.size() < 3 || s[0] != kGermanPrefixLetter) return false;
  const auto second = static_cast<unsigned char>(s[1]);
  return second >= kGermanSecondFirst && second <= kGermanSecondLast && IsDigit(static_cast<unsigned char>(s[2]));
}

}  // namespace

std::string_view CallsignKeyView(std::string_view s) {
  s = TrimView(s);
  s = s.substr(0, s.find_first_of(" -"));
  s = s.substr(0, kCallsignKeyLength);
  if (!s.empty() && s.back() == kCallsignSlash) s.remove_suffix(1);
  return s;
}

bool IsValidCallsign(std::string_view s, unsigned minimum_length) {
  const std::size_t n = s.size();
  if (n < minimum_length || n > kMaxCallsignLength) return false;
  // An empty text (minimum 0) has no first character and so is not valid.
  if (n == 0) return false;
  const auto first = static_cast<unsigned char>(s.front());
  if (!IsDigit(first) && !IsCapital(first)) return false;
  if (s.back() == kCallsignSlash) return false;
  int capitals = 0;
  int digits = 0;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (!IsCallsignChar(c)) return false;
    if (IsCapital(c)) ++capitals;
    if (IsDigit(c)) ++digits;
  }
  if (capitals < kMinCallsignLetters || digits < kMinCallsignDigits) return false;
  if (HasGermanPrefix(s)) return n >= kMinGermanCallsignLength;
  return true;
}

Text FormCallsignKey(std::string_view line) { return Text(CallsignKeyView(Substring(line, 1, kCallsignColumns))); }

Reason CheckCallsign(std::string_view line, Text& callsign_key, const RunSettings& settings,
                     const LockoutTable& table) {
  callsign_key = FormCallsignKey(line);
  if (!IsValidCallsign(callsign_key, kMinCallsignLength)) return Reason::kCallsign;
  if (!settings.exclude_mode || !table.Contains(callsign_key)) return Reason::kKept;
  return Reason::kLocked;
}

}  // namespace talsift