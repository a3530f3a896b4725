// The preview's pass over the records: every check of the chain on every
// line, into a tally, with nothing written and nothing reported.
#pragma once

#include "duplicates.h"
#include "line_reader.h"
#include "preview_tally.h"
#include "record_loop.h"

namespace talsift {

// Every line after the column-title line, to the end of the input. Each gets
// the verdict the record loop gives it with these checks (accepted holds the
// keys kept so far, as in the loop), and the checks that do not depend on
// Max_Age run on it even when its age drops it, so that the tally knows what
// runs with other Max_Age values would keep.
void PreviewRecords(LineReader& in, const LineChecks& checks, AcceptedCallList& accepted, PreviewTally& tally);

}  // namespace talsift
