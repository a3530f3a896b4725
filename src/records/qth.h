// The QTH check: rewrites the QTH column (columns 36-113) in upper case
// without locators and noise words and drops records whose QTH is junk.
#pragma once

#include <string_view>

#include "records/settings.h"
#include "records/verdict.h"
#include "support/text.h"

namespace talsift {

// With the QTH check on, replaces columns 36-113 of line (the verdict's line)
// with the cleaned QTH padded to 78 characters (a shorter line grows to 113)
// and gives kQth when the QTH is junk, otherwise kKept. A QTH with fewer than
// 3 characters left is kQth with the line untouched. With the check off,
// kKept and line untouched.
Reason CheckQTH(Text& line, const RunSettings& settings);

// A six-character grid locator such as JO31AB, in either case, spaces at the
// ends ignored: letters A-Z in positions 1, 2, 5, 6 and digits in 3, 4.
bool IsLocator(std::string_view word);

}  // namespace talsift
