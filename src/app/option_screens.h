// What the option words show: the help screen, and the settings summary
// before the prompt.
#pragma once

#include <string>

#include "platform/console.h"
#include "rules/settings.h"

namespace talsift {

// The help screen lines, through standard output after clearing the screen;
// with long_words, the lines of the long words follow.
void ShowHelpLines(Console& console, bool long_words = false);

// The nine summary lines, through standard output.
void ShowSettings(Console& console, const RunSettings& settings);

// The summary lines of the two words whose line shows more than a switch.
std::string ReportSummaryLine(const RunSettings& s);
std::string AgeSummaryLine(const RunSettings& s);

}  // namespace talsift
