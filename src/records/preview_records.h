// The preview's pass over the records: every check of the chain on every
// line, into a tally, with nothing written and nothing reported.
#pragma once

#include "records/check_chain.h"
#include "records/line_reader.h"
#include "records/preview_tally.h"

namespace talsift {

// Every line after the column-title line, to the end of the input. Each gets
// the verdict the record loop gives it with these checks (the tally, made
// for the same Max_Age, takes the duplicate test), and the checks that do
// not depend on Max_Age run on it even when its age drops it, so that the
// tally knows what runs with the other Max_Age values of its table would
// keep (they are left out for a record older than all of them).
// The checks run on `threads` threads, this one included (1: no other
// thread at all), in chunks of whole lines as the record loop reads them; the
// tally takes the records here, in the order of the file, so that the
// figures are the same for every number of threads.
void PreviewRecords(LineReader& in, const LineChecks& checks, PreviewTally& tally, unsigned threads = 1);

}  // namespace talsift
