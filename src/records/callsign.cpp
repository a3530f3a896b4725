// The callsign check and the lockout list.
#include "callsign.h"

namespace talsift {

namespace {

// Only this many characters of a callsign are tested and compared.
constexpr std::size_t kKeyLength = 6;

constexpr bool IsCallsignChar(unsigned char c) { return c == '/' || IsDigit(c) || IsCapital(c); }

// True for D, a letter A to M, then a digit: the German prefixes, which need
// at least 5 characters in all.
bool HasGermanPrefix(std::string_view s) {
  if (s.size() < 3 || s[0] != 'D') return false;
  const auto second = static_cast<unsigned char>(s[1]);
  return second >= 'A' && second <= 'M' && IsDigit(static_cast<unsigned char>(s[2]));
}

}  // namespace

bool IsValidCallsign(std::string_view s, unsigned minimum_length) {
  const std::size_t n = s.size();
  if (n < minimum_length || n > 12) return false;
  // An empty text (minimum 0) has no first character and so is not valid.
  if (n == 0) return false;
  const auto first = static_cast<unsigned char>(s.front());
  if (!IsDigit(first) && !IsCapital(first)) return false;
  if (s.back() == '/') return false;
  int capitals = 0;
  int digits = 0;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (!IsCallsignChar(c)) return false;
    if (IsCapital(c)) ++capitals;
    if (IsDigit(c)) ++digits;
  }
  if (capitals < 2 || digits < 1) return false;
  if (HasGermanPrefix(s)) return n >= 5;
  return true;
}

void LoadLockoutList(LineReader* lockout_file, RunSettings& settings, LockoutTable& table, ReportSink& report) {
  bool any_valid = false;
  if (settings.exclude_mode && lockout_file != nullptr) {
    std::string_view line;
    while (lockout_file->Next(line)) {
      // The sysop may write the callsigns in either case. A remark behind a
      // callsign of fewer than 6 characters keeps its space in the cut, so
      // such a line is not valid and takes no part.
      Text candidate = UpperCase(TrimView(Part(line, 1, static_cast<int>(kMaxTextLength))));
      candidate.Truncate(kKeyLength);
      if (!IsValidCallsign(candidate, 4)) continue;
      table.Insert(candidate);
      any_valid = true;
    }
  }
  if (!any_valid) settings.exclude_mode = false;
  report.ReportWrite(settings.exclude_mode ? std::string_view("-Exclude-Mode=ON")
                                           : std::string_view("-Exclude-Mode OFF"));
  report.ReportWrite(" ");
}

Reason CheckCallsign(std::string_view line, Text& CallsignKey, const RunSettings& settings, const LockoutTable& table) {
  CallsignKey = Text(TrimView(Part(line, 1, 12)));
  CallsignKey.Truncate(kKeyLength);
  if (!IsValidCallsign(CallsignKey, 4)) return Reason::kCallsign;
  if (!settings.exclude_mode || !table.Contains(CallsignKey)) return Reason::kKept;
  return Reason::kLocked;
}

}  // namespace talsift
