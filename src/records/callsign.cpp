// The callsign check and the lockout list.
#include "records/callsign.h"

#include <cstdint>
#include <cstdio>

#include "records/callsign_rules.h"

namespace talsift {

namespace {

// True for D, a letter A to M, then a digit: the German prefixes, which need
// more characters in all.
bool HasGermanPrefix(std::string_view s) {
  if (s.size() < 3 || s[0] != kGermanPrefixLetter) return false;
  const auto second = static_cast<unsigned char>(s[1]);
  return second >= kGermanSecondFirst && second <= kGermanSecondLast && IsDigit(static_cast<unsigned char>(s[2]));
}

// The key of a callsign text: the spaces at both ends removed, cut before the
// first space or "-" (an SSID such as DB0AB-1, a remark), its first 6
// characters, then one "/" at its end removed (DL1AB/P gives DL1AB). A view
// into s.
std::string_view KeyOf(std::string_view s) {
  s = TrimView(s);
  s = s.substr(0, s.find_first_of(" -"));
  s = s.substr(0, kCallsignKeyLength);
  if (!s.empty() && s.back() == kCallsignSlash) s.remove_suffix(1);
  return s;
}

// A line that says nothing to the program: empty, spaces and tabs only, or a
// comment, whose first character after them is ";" or "#".
bool IsBlankOrComment(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line[first] == ';' || line[first] == '#';
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Lines that give no callsign are named one by one up to this many; the rest
// are counted in one line, so a list in the wrong format does not flood the
// mail of a cron job.
constexpr std::uint64_t kNamedSkippedLines = 10;

// The candidate of one line of a callsign list (its first 255 characters).
Text ListCandidate(std::string_view line) {
  Text upper = UpperCase(Substring(line, 1, static_cast<int>(kMaxTextLength)));
  for (int i = 1; i <= static_cast<int>(upper.size()); ++i) {
    if (upper.At(i) == '\t') upper.Set(i, ' ');
  }
  return Text(KeyOf(upper));
}

}  // namespace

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

namespace {

// The lines of a callsign list by the rules of ReadCallsignList: the key of
// every line that gives a valid callsign goes to take with its line
// number, in the order of the file.
template <typename TakeKey>
bool ReadListKeys(LineReader& file, std::string_view name, WarningSink& warnings, TakeKey take) {
  bool any_valid = false;
  std::string_view line;
  std::uint64_t number = 0;
  std::uint64_t skipped = 0;
  const int name_length = static_cast<int>(name.size());
  char message[128];
  while (file.Next(line)) {
    // An editor that saves UTF-8 may put a byte-order mark before the first callsign.
    if (++number == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      line.remove_prefix(kByteOrderMark.size());
    }
    if (IsBlankOrComment(line)) continue;
    // The sysop may write the callsigns in either case, indented, with an
    // SSID or a remark after them.
    const Text candidate = ListCandidate(line);
    if (IsValidCallsign(candidate, kMinCallsignLength)) {
      take(candidate, number);
      any_valid = true;
      continue;
    }
    if (++skipped > kNamedSkippedLines) continue;
    std::snprintf(message, sizeof message, "%.*s line %llu: not a callsign, skipped", name_length, name.data(),
                  static_cast<unsigned long long>(number));
    warnings.Warn(message);
  }
  if (skipped > kNamedSkippedLines) {
    const std::uint64_t more = skipped - kNamedSkippedLines;
    std::snprintf(message, sizeof message, "%.*s: %llu more %s not a callsign, skipped", name_length, name.data(),
                  static_cast<unsigned long long>(more), more == 1 ? "line" : "lines");
    warnings.Warn(message);
  }
  return any_valid;
}

}  // namespace

bool ReadCallsignList(LineReader& file, std::string_view name, KeySet& keys, WarningSink& warnings, KeyLines* lines) {
  return ReadListKeys(file, name, warnings, [&keys, lines](const Text& key, std::uint64_t number) {
    keys.Insert(key);
    if (lines != nullptr) lines->try_emplace(PackKey(key), number);
  });
}

void LoadLockoutList(LineReader* lockout_file, RunSettings& settings, LockoutTable& table, ReportSink& report,
                     WarningSink& warnings, KeyLines* lines) {
  const bool read = settings.exclude_mode && lockout_file != nullptr;
  const bool any_valid = read && ReadCallsignList(*lockout_file, "LOCKOUT.LST", table, warnings, lines);
  if (read && !any_valid) warnings.Warn("/E: LOCKOUT.LST holds no valid callsign; no station is locked out");
  if (!any_valid) settings.exclude_mode = false;
  report.ReportWrite(settings.exclude_mode ? std::string_view("-Exclude-Mode=ON")
                                           : std::string_view("-Exclude-Mode OFF"));
  report.ReportWrite(" ");
}

void LoadKeepList(LineReader* keep_file, const RunSettings& settings, const LockoutTable& lockout, KeepList& keep,
                  WarningSink& warnings) {
  if (keep_file == nullptr) return;
  KeySet named;  // the keys on both lists said so far
  std::string message;
  const bool any_valid = ReadListKeys(*keep_file, "KEEP.LST", warnings, [&](const Text& key, std::uint64_t) {
    if (!settings.exclude_mode || !lockout.Contains(key)) {
      keep.Insert(key);
      return;
    }
    if (!named.Insert(key)) return;
    message.assign("--keep: ").append(key.View()).append(" stands in LOCKOUT.LST too; it stays locked out");
    warnings.Warn(message);
  });
  if (!any_valid) warnings.Warn("--keep: KEEP.LST holds no valid callsign; no station is kept");
}

Text FormCallsignKey(std::string_view line) { return Text(KeyOf(Substring(line, 1, kCallsignColumns))); }

Reason CheckCallsign(std::string_view line, Text& callsign_key, const RunSettings& settings,
                     const LockoutTable& table) {
  callsign_key = FormCallsignKey(line);
  if (!IsValidCallsign(callsign_key, kMinCallsignLength)) return Reason::kCallsign;
  if (!settings.exclude_mode || !table.Contains(callsign_key)) return Reason::kKept;
  return Reason::kLocked;
}

}  // namespace talsift
