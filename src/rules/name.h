// The name check: rewrites the Name column (columns 14-34) in its normal form
// and drops records whose name is junk.
#pragma once

#include <string_view>

#include "rules/explanation.h"
#include "rules/settings.h"
#include "rules/verdict.h"
#include "support/text.h"

namespace talsift {

inline constexpr int kNameColumn = 14;
inline constexpr int kNameWidth = 21;
// A trimmed Name field with this many spaces or more holds a sentence or a
// remark rather than a name.
inline constexpr int kManySpaces = 5;
// A cleaned name of this many words or more is taken for a name typed with
// a space after every letter or syllable, and is joined into one word.
inline constexpr int kJoinedWords = 5;
// The marks of a remark in a Name field: an opening and a closing mark
// enclose one ("Hans (DL1ABC)"), either kind closing either; a cut mark
// begins one that runs to the field's end ("Hans / Berlin").
inline constexpr std::string_view kRemarkOpenings = "([";
inline constexpr std::string_view kRemarkClosings = ")]";
inline constexpr std::string_view kRemarkCuts = "/<";

// With the name check on, rewrites columns 14-34 of line (the verdict's line)
// and judges the name: kShortName for a field of fewer than two characters,
// kName for junk, otherwise kKept. With it off, kKept and line untouched.
Reason CheckName(Text& line, const RunSettings& settings);

// The name check as the name check on does it, written rule by rule: the
// same verdict and the same line as CheckName, and the rule that fired. Far
// slower; for explaining a verdict.
Explanation ExplainName(std::string_view line);

}  // namespace talsift
