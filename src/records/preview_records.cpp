// The preview's record pass, on the checks of the record loop.
#include "records/preview_records.h"

#include <algorithm>

#include "records/callsign.h"

namespace talsift {

void PreviewRecords(LineReader& in, const LineChecks& checks, PreviewTally& tally) {
  // A record older than every Max_Age of the table counts in no row of it:
  // its reason is the age, and the other checks need not run.
  const std::int32_t oldest_counted = std::max<std::int32_t>(kTableMaxAges.back(), checks.settings.max_age);
  std::string_view raw;
  Text line, key;
  while (in.Next(raw)) {
    // The rest of a line longer than 255 characters is skipped by Next.
    line.Assign(raw.substr(0, std::min(raw.size(), kMaxTextLength)));
    if (line.empty()) {
      tally.AddDropped(Reason::kEmptyLine, std::nullopt);
      continue;
    }
    const std::optional<std::int32_t> age = checks.age.ConnectAge(line);
    if (!age) {
      tally.AddDropped(Reason::kUnreadableDate, std::nullopt);
      continue;
    }
    if (*age > oldest_counted) {
      tally.AddDropped(Reason::kTooOld, age);
      continue;
    }
    // Too old now, but within the table: when its callsign fails, or its key
    // passed as young or younger before, it adds nothing to the table, and
    // the costly name and QTH checks need not run. The callsign check sees
    // columns 1-12 only, which those checks leave as they are.
    if (*age > checks.settings.max_age &&
        (CheckCallsign(line, key, checks.settings, checks.lockout) != Reason::kKept || tally.Covers(key, *age))) {
      tally.AddDropped(Reason::kTooOld, age);
      continue;
    }
    const Reason columns = JudgeColumns(line, key, checks);
    if (columns != Reason::kKept) {
      // The age comes first in the chain.
      tally.AddDropped(*age > checks.settings.max_age ? Reason::kTooOld : columns, age);
      continue;
    }
    tally.AddPassing(*age, key);
  }
}

}  // namespace talsift
