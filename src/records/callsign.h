// The callsign check and the operator's lockout list LOCKOUT.LST.
#pragma once

#include <string_view>

#include "key_set.h"
#include "line_reader.h"
#include "report_sink.h"
#include "settings.h"
#include "text.h"
#include "verdict.h"

namespace talsift {

bool IsValidCallsign(std::string_view s, unsigned minimum_length);

// The valid callsigns of LOCKOUT.LST, upper case, as 6-character keys.
using LockoutTable = KeySet;

// lockout_file is null when LOCKOUT.LST could not be opened. Reads it only
// with exclude_mode on; switches exclude_mode off when no valid callsign is
// found; writes the "-Exclude-Mode" entry and a line of one space.
void LoadLockoutList(LineReader* lockout_file, RunSettings& settings, LockoutTable& table, ReportSink& report);

// Forms the CallsignKey (columns 1-12 trimmed, cut to 6) and judges it:
// kCallsign when it is not a plausible callsign, kLocked when exclude_mode is
// on and it stands in the lockout table, otherwise kKept.
Reason CheckCallsign(std::string_view line, Text& CallsignKey, const RunSettings& settings, const LockoutTable& table);

}  // namespace talsift
