// The explanations of the records against the check chain on every record
// of a generated export: the plain references give the reason the chain
// gives, with the details of that reason.
#include "views/why.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "export_mix.h"
#include "rules/age.h"
#include "rules/check_chain.h"

namespace talsift {
namespace {

class NoWarnings final : public WarningSink {
 public:
  void Warn(std::string_view) override {}
};

constexpr std::uint64_t kRecords = 60'000;

// Every record in full, and cut at a length that runs through the columns.
TEST(ExplainLine, GivesTheReasonOfTheChainWithItsDetails) {
  bench::ExportMix mix(kRecords, 5, bench::kDefaultToday);
  RunSettings settings;
  settings.name_check = settings.qth_check = settings.exclude_mode = true;
  MonthNames months;
  FillMonthNames(months);
  const ConnectAgeFilter age(months, "20261222", 20);
  LockoutTable lockout;
  KeyLines lockout_lines;
  const std::string list = mix.LockoutList();
  MemorySource source(list);
  LineReader reader(source);
  NoWarnings warnings;
  ASSERT_TRUE(ReadCallsignList(reader, "LOCKOUT.LST", lockout, warnings, &lockout_lines));
  const LineChecks checks{settings, age, lockout};
  RunSettings no_lockout = settings;
  no_lockout.exclude_mode = false;

  char buffer[bench::ExportMix::kMaxLine];
  std::set<Reason> reasons;
  int faults = 0;
  for (std::uint64_t i = 0; i < kRecords && faults < 10; ++i) {
    const std::string_view record(buffer, mix.NextRecord(buffer));
    for (const std::string_view line : {record, record.substr(0, 12 + i % 115)}) {
      const Verdict chain = JudgeLine(line, checks);
      const WhyRecord why = ExplainLine(line, checks, lockout_lines);
      reasons.insert(why.reason);
      Text key;
      const Reason callsign = CheckCallsign(line, key, no_lockout, lockout);
      const CallsignExplanation explained = ExplainCallsign(line);
      const bool junk = why.reason == Reason::kShortName || why.reason == Reason::kName || why.reason == Reason::kQth;
      // What decided the reason is there, and nothing of another reason.
      const bool details =
          (why.rule != JunkRule::kNone) == junk &&
          why.match.empty() == (why.rule != JunkRule::kCommandWord && why.rule != JunkRule::kForbiddenText &&
                                why.rule != JunkRule::kRepeatedCharacter) &&
          (why.callsign_rule != CallsignRule::kNone) == (why.reason == Reason::kCallsign) &&
          (why.lockout_line != 0) == (why.reason == Reason::kLocked) &&
          why.age_days.has_value() == (why.reason == Reason::kTooOld) &&
          (why.reason == Reason::kTooOld || why.reason == Reason::kUnreadableDate || why.date.empty());
      if (why.reason == chain.reason && details && explained.key == key &&
          (explained.rule != CallsignRule::kNone) == (callsign == Reason::kCallsign) && why.key == key) {
        continue;
      }
      ADD_FAILURE() << "record " << i << " \"" << line << "\": the chain gives reason "
                    << static_cast<int>(chain.reason) << ", the explanation " << static_cast<int>(why.reason)
                    << " with rule " << static_cast<int>(why.rule) << " and callsign rule "
                    << static_cast<int>(why.callsign_rule) << "; the keys \"" << key.View() << "\" and \""
                    << explained.key.View() << "\"";
      ++faults;
    }
  }
  // Every reason of the chain occurs; the duplicate test is not the line's.
  EXPECT_EQ(reasons,
            (std::set<Reason>{Reason::kKept, Reason::kEmptyLine, Reason::kTooOld, Reason::kUnreadableDate,
                              Reason::kShortName, Reason::kName, Reason::kQth, Reason::kCallsign, Reason::kLocked}));
}

}  // namespace
}  // namespace talsift
