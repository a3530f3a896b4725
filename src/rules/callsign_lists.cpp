// The sysop's lists of callsigns: LOCKOUT.LST, KEEP.LST.
#include "rules/callsign_lists.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "rules/callsign.h"
#include "rules/callsign_rules.h"

namespace talsift {

namespace {

// What stands between the words of a list's line: spaces, tabs, and the CR
// of a line end that holds no LF.
constexpr std::string_view kListBlanks = " \t\r";

// A line that says nothing to the program: empty, blanks only, or a comment,
// whose first character after them is ";" or "#".
bool IsBlankOrComment(std::string_view line) {
  const std::size_t first = line.find_first_not_of(kListBlanks);
  return first == std::string_view::npos || line[first] == ';' || line[first] == '#';
}

// A line that holds more lines, run together: an editor that ends its lines
// in CR alone leaves them in one line for a reader of LF, each CR followed
// by the next.
bool RunsLinesTogether(std::string_view line) {
  const std::size_t cr = line.find('\r');
  return cr != std::string_view::npos && line.find_first_not_of(kListBlanks, cr) != std::string_view::npos;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Lines that give no callsign are named one by one up to this many; the rest
// are counted in one line, so a list in the wrong format does not flood the
// mail of a cron job.
constexpr std::uint64_t kNamedSkippedLines = 10;

// One line of a callsign list (its first 255 characters) in capitals, its
// blanks as spaces.
Text ListLine(std::string_view line) {
  Text upper = UpperCase(Substring(line, 1, static_cast<int>(kMaxTextLength)));
  for (int i = 1; i <= static_cast<int>(upper.size()); ++i) {
    if (kListBlanks.find(upper.At(i)) != std::string_view::npos) upper.Set(i, ' ');
  }
  return upper;
}

// A line that lists several callsigns, as "DL1ABC G4ABC" or "dl1abc,g4abc":
// two words or more, between spaces and commas, before a ";" or "#"
// comment, each of them a valid callsign by the key rule. A remark after
// the callsign ("DL1AB pirate") has a word that is none.
bool ListsSeveralCallsigns(std::string_view upper) {
  upper = upper.substr(0, upper.find_first_of(";#"));
  int words = 0;
  while (!upper.empty()) {
    const std::size_t start = upper.find_first_not_of(" ,");
    if (start == std::string_view::npos) break;
    upper.remove_prefix(start);
    const std::size_t end = std::min(upper.find_first_of(" ,"), upper.size());
    if (!IsValidCallsign(CallsignKeyView(upper.substr(0, end)), kMinCallsignLength)) return false;
    ++words;
    upper.remove_prefix(end);
  }
  return words > 1;
}

// What a line of a list is named for, each kind counted apart once ten
// lines are named.
enum class ListFault { kNotACallsign, kSeveralCallsigns, kLinesRunTogether };
constexpr std::size_t kListFaults = 3;

// The lines of a callsign list by the rules of ReadCallsignList: the key of
// every line that gives a valid callsign goes to take with its line
// number, in the order of the file.
template <typename TakeKey>
bool ReadListKeys(LineReader& file, std::string_view name, WarningSink& warnings, TakeKey take) {
  bool any_valid = false;
  std::string_view line;
  std::uint64_t number = 0;
  std::uint64_t named = 0;
  std::uint64_t more[kListFaults] = {};  // the lines past the named ones, by fault
  const int name_length = static_cast<int>(name.size());
  char message[160];
  // One line on a line of the list that is not taken as it is written.
  const auto say = [&](ListFault fault, const Text& taken) {
    if (++named > kNamedSkippedLines) {
      ++more[static_cast<std::size_t>(fault)];
      return;
    }
    const int head = std::snprintf(message, sizeof message, "%.*s line %llu: ", name_length, name.data(),
                                   static_cast<unsigned long long>(number));
    const std::size_t at = static_cast<std::size_t>(head);
    const int taken_length = static_cast<int>(taken.size());
    switch (fault) {
      case ListFault::kNotACallsign:
        std::snprintf(message + at, sizeof message - at, "not a callsign, skipped");
        break;
      case ListFault::kSeveralCallsigns:
        std::snprintf(message + at, sizeof message - at, "several callsigns, %s%.*s taken; write one callsign a line",
                      taken.empty() ? "none" : "only ", taken_length, taken.data());
        break;
      case ListFault::kLinesRunTogether:
        std::snprintf(message + at, sizeof message - at, "lines end in CR alone; read as one line, %s%.*s taken",
                      taken.empty() ? "no callsign" : "only ", taken_length, taken.data());
        break;
    }
    warnings.Warn(message);
  };
  while (file.Next(line)) {
    // An editor that saves UTF-8 may put a byte-order mark before the first callsign.
    if (++number == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      line.remove_prefix(kByteOrderMark.size());
    }
    // Lines run together give the key of the first of them at most, and of
    // none when it is a comment.
    const bool run_together = RunsLinesTogether(line);
    if (IsBlankOrComment(line)) {
      if (run_together) say(ListFault::kLinesRunTogether, Text());
      continue;
    }
    // The sysop may write the callsigns in either case, indented, with an
    // SSID or a remark after them.
    const Text upper = ListLine(line);
    const Text candidate(CallsignKeyView(upper));
    const bool valid = IsValidCallsign(candidate, kMinCallsignLength);
    if (valid) {
      take(candidate, number);
      any_valid = true;
    }
    const Text taken = valid ? candidate : Text();
    if (run_together) {
      say(ListFault::kLinesRunTogether, taken);
    } else if (ListsSeveralCallsigns(upper)) {
      say(ListFault::kSeveralCallsigns, taken);
    } else if (!valid) {
      say(ListFault::kNotACallsign, taken);
    }
  }
  static constexpr const char* kMore[kListFaults] = {"not a callsign, skipped", "with several callsigns",
                                                     "with lines that end in CR alone"};
  for (std::size_t fault = 0; fault < kListFaults; ++fault) {
    if (more[fault] == 0) continue;
    std::snprintf(message, sizeof message, "%.*s: %llu more %s %s", name_length, name.data(),
                  static_cast<unsigned long long>(more[fault]), more[fault] == 1 ? "line" : "lines", kMore[fault]);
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

}  // namespace talsift
