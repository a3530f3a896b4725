// The QTH check: rewrites the QTH column (columns 36-113) in upper case
// without locators and noise words and drops records whose QTH is junk.
#pragma once

#include <cstddef>
#include <string_view>

#include "rules/explanation.h"
#include "rules/settings.h"
#include "rules/verdict.h"
#include "support/text.h"

namespace talsift {

inline constexpr int kQthColumn = 36;
inline constexpr std::size_t kQthWidth = 78;
// A cleaned QTH shorter than this is not a location.
inline constexpr std::size_t kMinQthLength = 3;

// The words that a QTH in capitals loses, as the check and its plain
// reference both read them. A shape gives a word letter by letter: 'A'
// stands for a capital A to Z, '9' for a digit.
//
// A grid locator such as JO31AB, unless a dot stands before it:
inline constexpr std::string_view kLocatorShape = "AA99AA";
// Words that say nothing about where the station is: a lone character (or
// nothing), these words (distances, keywords, a telephone)...
inline constexpr std::size_t kLongestLoneNoise = 1;
inline constexpr std::string_view kQthNoiseWords[] = {"KM", "MI", "QTH", "DOK", "QRV", "LOC", "TEL.", "TELE", "LOC."};
// ...and the words of these shapes: a two-digit number, a code such as E12
// or P02 (a DOK).
inline constexpr std::string_view kQthNoiseShapes[] = {"99", "A99"};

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

// The reference's plain statements of the two word rules, which the check
// states again in its own quick form.
// A grid locator of kLocatorShape, in either case, spaces at the ends
// ignored.
bool IsLocator(std::string_view word);
// A word of the QTH in capitals that is noise: a lone character (or
// nothing), one of kQthNoiseWords, or one of kQthNoiseShapes.
bool IsNoiseWord(std::string_view word);

}  // namespace talsift
