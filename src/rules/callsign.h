// The callsign check: the CallsignKey of a record and the rule it must pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "rules/key_set.h"
#include "rules/settings.h"
#include "rules/verdict.h"
#include "support/text.h"

namespace talsift {

bool IsValidCallsign(std::string_view s, unsigned minimum_length);

// The parts of the callsign rule, in the order the manual page gives them:
// the one a key fails first tells why it is not a plausible callsign.
enum class CallsignRule : std::uint8_t {
  kNone,          // a plausible callsign
  kLength,        // fewer than 4 characters
  kCharacters,    // a character other than A to Z, 0 to 9 and "/"
  kLetters,       // fewer than two letters
  kDigit,         // no digit
  kFirst,         // "/" first
  kLast,          // "/" last
  kGermanPrefix,  // D, a letter A to M and a digit, in fewer than 5 characters
};

inline constexpr std::string_view kCallsignRuleLabels[] = {
    "",
    "at least 4 characters",
    "capital letters A to Z, digits and / only",
    "at least two letters",
    "at least one digit",
    "a letter or a digit first",
    "no / last",
    "D, a letter A to M and a digit: at least 5 characters",
};
static_assert(std::size(kCallsignRuleLabels) == static_cast<std::size_t>(CallsignRule::kGermanPrefix) + 1);

// The rule's words as the manual page gives them; empty for kNone.
constexpr std::string_view LabelOf(CallsignRule rule) { return kCallsignRuleLabels[static_cast<std::size_t>(rule)]; }

// The CallsignKey of a callsign column or of a callsign as a sysop writes
// it: the spaces at both ends removed, cut before the first space or "-",
// cut to 6, one "/" at its end removed.
Text FormCallsignKey(std::string_view callsign);

// The key of any callsign text, as FormCallsignKey forms it of the columns:
// a view into text.
std::string_view CallsignKeyView(std::string_view text);

struct CallsignExplanation {
  Text key;
  CallsignRule rule = CallsignRule::kNone;
};

// The callsign check as CheckCallsign makes it, without the lockout list,
// written rule by rule on the key of columns 1-12 of line: the same key, and
// the first part of the rule that it fails. Slower; for explaining a
// verdict.
CallsignExplanation ExplainCallsign(std::string_view line);

// The valid callsigns of LOCKOUT.LST, upper case, as keys formed like the
// CallsignKey of a record.
using LockoutTable = KeySet;

// Forms the CallsignKey and judges it: kCallsign when it is not a plausible
// callsign, kLocked when exclude_mode is on and it stands in the lockout
// table, otherwise kKept.
Reason CheckCallsign(std::string_view line, Text& callsign_key, const RunSettings& settings, const LockoutTable& table);

}  // namespace talsift
