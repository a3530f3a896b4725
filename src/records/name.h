// The name check: rewrites the Name column (columns 14-34) in its normal form
// and drops records whose name is junk.
#pragma once

#include "records/settings.h"
#include "records/verdict.h"
#include "support/text.h"

namespace talsift {

// With the name check on, rewrites columns 14-34 of line (the verdict's line)
// and judges the name: kShortName for a field of fewer than two characters,
// kName for junk, otherwise kKept. With it off, kKept and line untouched.
Reason CheckName(Text& line, const RunSettings& settings);

}  // namespace talsift
