// The callsign check and the lockout list (to be implemented).
#include "callsign.h"

namespace talsift {
bool IsValidCallsign(std::string_view, unsigned) { return true; }
void LoadLockoutList(LineReader*, RunSettings&, LockoutTable&, ReportSink&) {}
void CheckCallsign(std::string_view line, bool& RecordAccepted, Text& CallsignKey, const RunSettings&,
                   const LockoutTable&, ReportSink&) {
  if (RecordAccepted) CallsignKey = Text(Part(TrimView(Part(line, 1, 12)), 1, 6));
}
}  // namespace talsift
