// The QTH check: rewrites the QTH column (columns 36-113) in upper case
// without locators and noise words and drops records whose QTH is junk.
#pragma once

#include <string_view>

#include "report_sink.h"
#include "settings.h"
#include "text.h"

namespace talsift {

// With the QTH check on and the record still accepted, replaces columns 36-113
// with the cleaned QTH padded to 78 characters (a shorter line grows to 113) and
// clears RecordAccepted when the QTH is junk, writing one "-QTH       :" entry.
// A QTH with fewer than 3 characters left is dropped with the line untouched.
void CheckQTH(Text& line, bool& RecordAccepted, const RunSettings& settings, ReportSink& report);

// A six-character grid locator such as JO31AB, in either case, spaces at the
// ends ignored: letters A-Z in positions 1, 2, 5, 6 and digits in 3, 4.
bool IsLocator(std::string_view word);

// Every space that directly follows another space is removed.
void CollapseSpaceRuns(Text& text);

}  // namespace talsift
