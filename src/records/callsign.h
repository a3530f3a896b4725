// The callsign check and the operator's lockout list LOCKOUT.LST.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "records/key_set.h"
#include "records/line_reader.h"
#include "records/report_sink.h"
#include "records/settings.h"
#include "records/verdict.h"
#include "records/warning_sink.h"
#include "support/text.h"

namespace talsift {

bool IsValidCallsign(std::string_view s, unsigned minimum_length);

// The parts of the callsign rule, in the order the manual page gives them:
// the one a key fails first tells why it is not a plausible callsign.
enum class CallsignRule : std::uint8_t {
  kNone,          // a plausible callsign
  kLength,        // fewer than 4 characters
  kCharacters,    // a character other than A to Z, 0 to 9 and "/"
  kLetters,       // fewer than two letters
  kDigit,         // no digit
  kFirst,         // "/" first
  kLast,          // "/" last
  kGermanPrefix,  // D, a letter A to M and a digit, in fewer than 5 characters
};

inline constexpr std::string_view kCallsignRuleLabels[] = {
    "",
    "at least 4 characters",
    "capital letters A to Z, digits and / only",
    "at least two letters",
    "at least one digit",
    "a letter or a digit first",
    "no / last",
    "D, a letter A to M and a digit: at least 5 characters",
};
static_assert(std::size(kCallsignRuleLabels) == static_cast<std::size_t>(CallsignRule::kGermanPrefix) + 1);

// The rule's words as the manual page gives them; empty for kNone.
constexpr std::string_view LabelOf(CallsignRule rule) { return kCallsignRuleLabels[static_cast<std::size_t>(rule)]; }

// The CallsignKey of a callsign column or of a callsign as a sysop writes
// it: the spaces at both ends removed, cut before the first space or "-",
// cut to 6, one "/" at its end removed.
Text FormCallsignKey(std::string_view callsign);

struct CallsignExplanation {
  Text key;
  CallsignRule rule = CallsignRule::kNone;
};

// The callsign check as CheckCallsign makes it, without the lockout list,
// written rule by rule on the key of columns 1-12 of line: the same key, and
// the first part of the rule that it fails. Slower; for explaining a
// verdict.
CallsignExplanation ExplainCallsign(std::string_view line);

// The first line of a callsign list (counted from 1, blank and comment lines
// included) that gives each key, by the key packed with PackKey.
using KeyLines = std::unordered_map<std::uint64_t, std::uint64_t>;

// The valid callsigns of LOCKOUT.LST, upper case, as keys formed like the
// CallsignKey of a record.
using LockoutTable = KeySet;

// The line rules of the sysop's lists of callsigns, LOCKOUT.LST among them:
// reads `file` to its end and puts the key of every line that gives a valid
// callsign into keys. Each line, upper-cased, with tabs counted as spaces and
// a UTF-8 byte-order mark at the start of the file skipped, gives its key as
// a record's callsign column does. Lines of spaces and tabs only and comments
// (the first character after them ";" or "#") pass without a word; every
// other line that gives no valid callsign is named to warnings under the
// list's name, and so is a line that gives one but is not what it seems: a
// line that holds a CR with more after it (lines that end in CR alone, run
// together; a CR counts as a space) or one that lists several callsigns
// (two words or more between spaces, tabs and commas, before a comment,
// each a valid callsign by the key rule), of which only the first counts.
// The first 10 named lines stand by number, the rest are counted by kind.
// True when some line gave a valid callsign. With lines, the first line of
// every key goes there too.
bool ReadCallsignList(LineReader& file, std::string_view name, KeySet& keys, WarningSink& warnings,
                      KeyLines* lines = nullptr);

// lockout_file is null when LOCKOUT.LST could not be opened. Reads it only
// with exclude_mode on, by the rules of ReadCallsignList. Switches
// exclude_mode off, with a warning, when no valid callsign is found; writes
// the "-Exclude-Mode" entry and a line of one space. With lines, the line
// of LOCKOUT.LST that gives each key goes there.
void LoadLockoutList(LineReader* lockout_file, RunSettings& settings, LockoutTable& table, ReportSink& report,
                     WarningSink& warnings, KeyLines* lines = nullptr);

// The stations the sysop keeps whatever their age, name or QTH: the valid
// callsigns of KEEP.LST, as keys, less those that stand in the lockout table
// too while exclude_mode is on.
using KeepList = KeySet;

// keep_file is null when KEEP.LST could not be opened. Reads it by the rules
// of ReadCallsignList into keep, with a warning when it gives no valid
// callsign, and one for each key that the lockout table holds too (once per
// key): the lockout stands, and the key is left out of keep.
void LoadKeepList(LineReader* keep_file, const RunSettings& settings, const LockoutTable& lockout, KeepList& keep,
                  WarningSink& warnings);

// Forms the CallsignKey and judges it: kCallsign when it is not a plausible
// callsign, kLocked when exclude_mode is on and it stands in the lockout
// table, otherwise kKept.
Reason CheckCallsign(std::string_view line, Text& callsign_key, const RunSettings& settings, const LockoutTable& table);

}  // namespace talsift
