// The preview's record pass, on the checks of the record loop.
#include "preview_records.h"

#include <algorithm>

#include "duplicates.h"
#include "name.h"
#include "qth.h"
#include "report_sink.h"

namespace talsift {

namespace {

class NoReport final : public ReportSink {
 public:
  void ReportWrite(std::string_view) override {}
  bool Wanted() const override { return false; }
};

// The name, QTH, callsign and lockout checks in the order of the chain: the
// reason of the first that drops the line, or kKept with key formed.
Reason OtherChecks(Text& line, Text& key, const RunSettings& settings, const LockoutTable& lockout,
                   ReportSink& report) {
  bool accepted = true;
  // A Name field of fewer than two characters goes without an entry.
  const bool short_name = settings.name_check && TrimView(Part(line, 14, 21)).size() < 2;
  CheckName(line, accepted, settings, report);
  if (!accepted) return short_name ? Reason::kShortName : Reason::kName;
  CheckQTH(line, accepted, settings, report);
  if (!accepted) return Reason::kQth;
  CheckCallsign(line, accepted, key, settings, lockout, report);
  if (!accepted) return IsValidCallsign(key, 4) ? Reason::kLocked : Reason::kCallsign;
  return Reason::kKept;
}

}  // namespace

void PreviewRecords(LineReader& in, const RunSettings& settings, const ConnectAgeFilter& age,
                    const LockoutTable& lockout, PreviewTally& tally) {
  NoReport report;
  AcceptedCallList accepted;
  std::string_view raw;
  Text line, key;
  while (in.Next(raw)) {
    line.Assign(raw.substr(0, std::min(raw.size(), kMaxTextLength)));
    RecordFacts facts;
    if (line.empty()) {
      facts.reason = Reason::kEmptyLine;
      tally.Add(facts);
      continue;
    }
    facts.age = age.ConnectAge(line);
    const Reason others = OtherChecks(line, key, settings, lockout, report);
    facts.passes_other_checks = others == Reason::kKept;
    facts.key = key;
    if (!facts.age) {
      facts.reason = Reason::kUnreadableDate;
    } else if (*facts.age > settings.max_age) {
      facts.reason = Reason::kTooOld;
    } else if (others != Reason::kKept) {
      facts.reason = others;
    } else {
      facts.reason = accepted.Insert(key) ? Reason::kKept : Reason::kDuplicate;
    }
    tally.Add(facts);
  }
}

}  // namespace talsift
