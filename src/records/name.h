// The name check: rewrites the Name column (columns 14-34) in its normal form
// and drops records whose name is junk.
#pragma once

#include "report_sink.h"
#include "settings.h"
#include "text.h"

namespace talsift {

void CheckName(Text& line, bool& RecordAccepted, const RunSettings& settings, ReportSink& report);

// Removes the spaces directly before and after the first "-".
void TidyDash(Text& text);

}  // namespace talsift
