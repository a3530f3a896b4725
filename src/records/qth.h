// The QTH check: rewrites the QTH column (columns 36-113) in upper case
// without locators and noise words and drops records whose QTH is junk.
#pragma once

#include <string_view>

#include "report_sink.h"
#include "settings.h"
#include "text.h"

namespace talsift {

void CheckQTH(Text& line, bool& RecordAccepted, const RunSettings& settings, ReportSink& report);

bool IsLocator(std::string_view word);

// Every space that directly follows another space is removed.
void CollapseSpaceRuns(Text& text);

}  // namespace talsift
