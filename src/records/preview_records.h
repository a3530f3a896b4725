// The preview's pass over the records: every check of the chain on every
// line, into a tally, with nothing written and nothing reported.
#pragma once

#include "age.h"
#include "callsign.h"
#include "line_reader.h"
#include "preview_tally.h"
#include "settings.h"

namespace talsift {

// Every line after the column-title line, to the end of the input. Each gets
// the verdict a run with these settings gives it, and the checks that do not
// depend on Max_Age run on it even when its age drops it, so that the tally
// knows what runs with other Max_Age values would keep.
void PreviewRecords(LineReader& in, const RunSettings& settings, const ConnectAgeFilter& age,
                    const LockoutTable& lockout, PreviewTally& tally);

}  // namespace talsift
