// The plain references of the name and QTH checks against the checks on
// every record of a generated export: the same verdict and the same line.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "export_mix.h"
#include "rules/name.h"
#include "rules/qth.h"

namespace talsift {
namespace {

constexpr std::uint64_t kRecords = 120'000;

RunSettings BothChecksOn() {
  RunSettings settings;
  settings.name_check = true;
  settings.qth_check = true;
  return settings;
}

// Empty when the check and its reference agree on line.
template <Reason (*Check)(Text&, const RunSettings&), Explanation (*Explain)(std::string_view)>
std::string Disagreement(std::string_view line, std::set<JunkRule>& rules) {
  Text checked(line);
  const Reason reason = Check(checked, BothChecksOn());
  const Explanation explained = Explain(line);
  rules.insert(explained.rule);
  if (reason == explained.reason && checked == explained.line) return {};
  std::ostringstream fault;
  fault << '"' << line << "\": the check gives reason " << static_cast<int>(reason) << " and \"" << checked.View()
        << "\", the reference reason " << static_cast<int>(explained.reason) << " and \"" << explained.line.View()
        << '"';
  return fault.str();
}

// Every record in full, and cut at a length that runs through the columns,
// so that lines which end inside or just past a column are judged too.
TEST(References, AgreeWithTheChecksOnAGeneratedExport) {
  bench::ExportMix mix(kRecords, 11, bench::kDefaultToday);
  char buffer[bench::ExportMix::kMaxLine];
  std::set<JunkRule> name_rules, qth_rules;
  int disagreements = 0;
  for (std::uint64_t i = 0; i < kRecords && disagreements < 10; ++i) {
    const std::string_view record(buffer, mix.NextRecord(buffer));
    const std::size_t cut = 12 + i % 110;
    for (const std::string_view line : {record, record.substr(0, cut)}) {
      for (const std::string& fault : {Disagreement<CheckName, ExplainName>(line, name_rules),
                                       Disagreement<CheckQTH, ExplainQTH>(line, qth_rules)}) {
        if (fault.empty()) continue;
        ADD_FAILURE() << "record " << i << ": " << fault;
        ++disagreements;
      }
    }
  }
  // The export holds a record for every rule of each check.
  EXPECT_EQ(name_rules,
            (std::set<JunkRule>{JunkRule::kNone, JunkRule::kTooShort, JunkRule::kManySpaces, JunkRule::kNothingLeft,
                                JunkRule::kCommandWord, JunkRule::kRepeatedCharacter}));
  EXPECT_EQ(qth_rules,
            (std::set<JunkRule>{JunkRule::kNone, JunkRule::kTooShort, JunkRule::kNothingLeft, JunkRule::kCommandWord,
                                JunkRule::kForbiddenText, JunkRule::kRepeatedCharacter}));
}

}  // namespace
}  // namespace talsift
