// The QTH check: rewrites the QTH column (columns 36-113) in upper case
// without locators and noise words and drops records whose QTH is junk.
#pragma once

#include <cstddef>
#include <string_view>

#include "records/explanation.h"
#include "records/settings.h"
#include "records/verdict.h"
#include "support/text.h"

namespace talsift {

inline constexpr int kQthColumn = 36;
inline constexpr std::size_t kQthWidth = 78;
// A cleaned QTH shorter than this is not a location.
inline constexpr std::size_t kMinQthLength = 3;

// With the QTH check on, replaces columns 36-113 of line (the verdict's line)
// with the cleaned QTH padded to 78 characters (a shorter line grows to 113)
// and gives kQth when the QTH is junk, otherwise kKept. A QTH with fewer than
// 3 characters left is kQth with the line untouched. With the check off,
// kKept and line untouched.
Reason CheckQTH(Text& line, const RunSettings& settings);

// The QTH check as the QTH check on does it, written rule by rule: the same
// verdict and the same line as CheckQTH, and the rule that fired. Far
// slower; for explaining a verdict.
Explanation ExplainQTH(std::string_view line);

// A six-character grid locator such as JO31AB, in either case, spaces at the
// ends ignored: letters A-Z in positions 1, 2, 5, 6 and digits in 3, 4.
bool IsLocator(std::string_view word);

// A word of the QTH in capitals that says nothing about where the station
// is: a lone character (or nothing), a distance, a noise keyword, a
// two-digit number, a code such as E12 or P02 (a DOK).
bool IsNoiseWord(std::string_view word);

}  // namespace talsift
