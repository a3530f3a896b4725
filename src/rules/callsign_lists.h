// The sysop's lists of callsigns: the stations locked out (LOCKOUT.LST) and
// those kept whatever their records say (KEEP.LST), and the line rules
// both follow.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "rules/callsign.h"
#include "rules/key_set.h"
#include "rules/report_sink.h"
#include "rules/settings.h"
#include "support/line_reader.h"
#include "support/warning_sink.h"

namespace talsift {

// The first line of a callsign list (counted from 1, blank and comment lines
// included) that gives each key, by the key packed with PackKey.
using KeyLines = std::unordered_map<std::uint64_t, std::uint64_t>;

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

}  // namespace talsift
