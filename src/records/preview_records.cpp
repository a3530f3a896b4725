// The preview's record pass, on the checks of the record loop.
#include "preview_records.h"

#include <algorithm>

namespace talsift {

void PreviewRecords(LineReader& in, const LineChecks& checks, AcceptedCallList& accepted, PreviewTally& tally) {
  std::string_view raw;
  Text line, key;
  while (in.Next(raw)) {
    // The rest of a line longer than 255 characters is skipped by Next.
    line.Assign(raw.substr(0, std::min(raw.size(), kMaxTextLength)));
    RecordFacts facts;
    if (line.empty()) {
      facts.reason = Reason::kEmptyLine;
      tally.Add(facts);
      continue;
    }
    facts.age = checks.age.ConnectAge(line);
    const Reason columns = JudgeColumns(line, key, checks);
    facts.passes_other_checks = columns == Reason::kKept;
    facts.key = key;
    if (!facts.age) {
      facts.reason = Reason::kUnreadableDate;
    } else if (*facts.age > checks.settings.max_age) {
      facts.reason = Reason::kTooOld;
    } else if (columns != Reason::kKept) {
      facts.reason = columns;
    } else {
      facts.reason = CheckDuplicate(key, accepted);
    }
    tally.Add(facts);
  }
}

}  // namespace talsift
