// The check chain: one record line in, its verdict out, and the report
// entries that belong to the verdict. The duplicate test, which needs the
// records before, is the record loop's (duplicates.h); everything else that
// decides a record's fate is here.
#pragma once

#include <string_view>

#include "rules/age.h"
#include "rules/callsign.h"
#include "rules/callsign_lists.h"
#include "rules/report_sink.h"
#include "rules/settings.h"
#include "rules/verdict.h"
#include "support/text.h"

namespace talsift {

// What the checks of a record line read: the run settings, the age filter,
// the lockout list and the keep list (null without one), all left as they
// are.
struct LineChecks {
  const RunSettings& settings;
  const ConnectAgeFilter& age;
  const LockoutTable& lockout;
  const KeepList* keep = nullptr;
};

// The checks that need only the line, in the order of the chain: an empty
// line, the connect age, the Name, the QTH, the callsign and the lockout
// list. The first one that drops the line gives the verdict; the later ones
// do not run. head is the line's first 255 characters.
//
// A line whose CallsignKey stands in the keep list is judged otherwise: the
// age, Name and QTH checks all run and drop nothing. The first of them that
// would drop the line gives would_go; a Name or QTH check that passes
// rewrites its column, one that would drop the line leaves it as read. The
// callsign and lockout checks judge it as any other line.
Verdict JudgeLine(std::string_view head, const LineChecks& checks);

// True when there is a keep list and the CallsignKey of line stands in it:
// the duplicate test passes every record of that key.
bool OnKeepList(std::string_view line, const LineChecks& checks);

// The checks of JudgeLine after the connect age, which depend neither on
// Max_Age nor on the records before: the Name, the QTH, the callsign and the
// lockout list, on a non-empty line. The reason of the first that drops the
// line, or kKept with key formed. A caller that asks what the rest of the
// chain makes of a line the age test drops (the preview does) runs these on
// their own.
Reason JudgeColumns(Text& line, Text& key, const LineChecks& checks);

// The report entries that belong to a verdict; none for a kept record, an
// empty line or a short name, a lockout entry only with the large report.
void ReportVerdict(Reason reason, std::string_view line, const LineChecks& checks, ReportSink& report);
inline void ReportVerdict(const Verdict& verdict, const LineChecks& checks, ReportSink& report) {
  ReportVerdict(verdict.reason, verdict.line, checks, report);
}

}  // namespace talsift
