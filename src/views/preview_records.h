// The preview's view of the record pass: every record with its verdict into
// a tally, with nothing written and nothing reported.
#pragma once

#include "rules/check_chain.h"
#include "support/line_reader.h"
#include "views/preview_tally.h"

namespace talsift {

// Every line after the column-title line, to the end of the input, through
// the record pass (PassRecords) on `threads` threads, this one included.
// Each gets the verdict the run gives it with these checks, the duplicate
// test's included, and the checks that do not depend on Max_Age run on it
// even when its age drops it, so that the tally knows what runs with the
// other Max_Age values of its table would keep (they are left out for a
// record older than all of them). The tally takes the records in the order
// of the file, so that the figures are the same for every number of
// threads.
void PreviewRecords(LineReader& in, const LineChecks& checks, PreviewTally& tally, unsigned threads = 1);

}  // namespace talsift
