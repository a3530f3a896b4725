// Why the name or the QTH check drops a record: the verdict of a check's
// plain reference (ExplainName in name.h, ExplainQTH in qth.h) with the
// rule that fired and the text that matched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "rules/verdict.h"
#include "support/text.h"

namespace talsift {

// The rules that drop a record for its Name or QTH column.
enum class JunkRule : std::uint8_t {
  kNone,               // the column passed
  kTooShort,           // the column as read is too short to be a name or a place
  kManySpaces,         // the name field holds five or more spaces
  kNothingLeft,        // too little is left once the column is cleaned
  kCommandWord,        // a word holds a command word
  kForbiddenText,      // the QTH holds a forbidden text
  kRepeatedCharacter,  // the same character stands too many times in a row
};

inline constexpr std::string_view kJunkRuleLabels[] = {
    "", "too short", "many spaces", "nothing left", "command word", "forbidden text", "repeated character",
};
static_assert(std::size(kJunkRuleLabels) == static_cast<std::size_t>(JunkRule::kRepeatedCharacter) + 1);

// The rule's label as the sysop reads it; empty for kNone.
constexpr std::string_view LabelOf(JunkRule rule) { return kJunkRuleLabels[static_cast<std::size_t>(rule)]; }

struct Explanation {
  // The record line as the check leaves it, which a report entry shows.
  Text line;
  Reason reason = Reason::kKept;
  JunkRule rule = JunkRule::kNone;
  // The command word or the forbidden text as the rules name it, or the
  // run of equal characters as the column holds it; empty for the other
  // rules.
  Text match;
};

}  // namespace talsift
