// Junk detectors for the cleaned Name and QTH columns. Each may clear the
// flag, never sets it, and does nothing when it is already false.
#pragma once

#include <string_view>

namespace talsift {

void DetectCommandWords(std::string_view text, bool& RecordAccepted);
void DetectRepeatedChars(unsigned n, std::string_view text, bool& RecordAccepted);

}  // namespace talsift
