// Junk detectors for the cleaned Name and QTH columns: each is true when it
// finds the text to be junk.
#pragma once

#include <string_view>

namespace talsift {

bool DetectCommandWords(std::string_view text);
bool DetectRepeatedChars(unsigned n, std::string_view text);

}  // namespace talsift
