// The callsign check and the operator's lockout list LOCKOUT.LST.
#pragma once

#include <string_view>

#include "records/key_set.h"
#include "records/line_reader.h"
#include "records/report_sink.h"
#include "records/settings.h"
#include "records/verdict.h"
#include "records/warning_sink.h"
#include "support/text.h"

namespace talsift {

bool IsValidCallsign(std::string_view s, unsigned minimum_length);

// The valid callsigns of LOCKOUT.LST, upper case, as keys formed like the
// CallsignKey of a record.
using LockoutTable = KeySet;

// lockout_file is null when LOCKOUT.LST could not be opened. Reads it only
// with exclude_mode on: each line, upper-cased, with tabs counted as spaces
// and a UTF-8 byte-order mark at the start of the file skipped, gives its key
// as a record's callsign column does. Every line that gives no valid callsign
// is named to warnings (the first 10 by number, the rest counted), except
// lines of spaces and tabs only. Switches exclude_mode off, with a warning,
// when no valid callsign is found; writes the "-Exclude-Mode" entry and a
// line of one space.
void LoadLockoutList(LineReader* lockout_file, RunSettings& settings, LockoutTable& table, ReportSink& report,
                     WarningSink& warnings);

// Forms the CallsignKey (columns 1-12 trimmed, cut before the first space or
// "-", cut to 6, one "/" at its end removed) and judges it: kCallsign when it
// is not a plausible callsign, kLocked when exclude_mode is on and it stands
// in the lockout table, otherwise kKept.
Reason CheckCallsign(std::string_view line, Text& callsign_key, const RunSettings& settings, const LockoutTable& table);

}  // namespace talsift
