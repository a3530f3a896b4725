// The junk rules of the Name and QTH columns, as plain words and a number.
//
// This table is the rules' one home: the name and QTH checks build their
// quick looks from it at compile time (and fail to build when it outgrows
// one of them), their plain references read it as it stands, and a test
// holds the fuzz targets' own statement of the rules and their
// dictionaries to it.
#pragma once

#include <string_view>

#include "support/letters.h"

namespace talsift {

// Commands and answers of the host that end up in a column instead of a
// name or a place. A cleaned name or QTH is junk when one of its words
// holds one of these anywhere, in either case of the letters a to z...
inline constexpr std::string_view kContainedCommandWords[] = {"BYE", "SHOW", "BUSY", "HELP", "NAME", "QUIT", "YES"};
// ...or when one of its words is one of these as a whole.
inline constexpr std::string_view kWholeCommandWords[] = {"SET", "LINK"};

// Host commands and link messages: a cleaned QTH (in capitals) that holds
// one of these anywhere is junk.
inline constexpr std::string_view kForbiddenQthTexts[] = {"SHOW/", "SH/", "LINK FAILURE", "HELP",
                                                          "/QT",   "BYE", "SQUARE"};

// A cleaned name or QTH that holds this many equal characters in a row is
// junk. The space never counts, nor do the digits (postal codes such as
// D-5000), and the two letters of a case pair are one character.
inline constexpr int kRepeatedRun = 3;

namespace junk_rules_detail {

// A command word is a word of capitals A to Z: the checks compare it with
// words upper-cased by the rule of a to z.
constexpr bool AreCommandWords(const auto& words) {
  for (const std::string_view word : words) {
    if (word.empty()) return false;
    for (const char c : word) {
      if (!IsCapital(static_cast<unsigned char>(c))) return false;
    }
  }
  return true;
}

// A forbidden text stands as a QTH in capitals can hold it.
constexpr bool AreQthCapitals(const auto& texts) {
  for (const std::string_view text : texts) {
    if (text.empty()) return false;
    for (const char c : text) {
      const auto u = static_cast<unsigned char>(c);
      if (CapitalOf(u) != u || !IsQthChar(u)) return false;
    }
  }
  return true;
}

}  // namespace junk_rules_detail

static_assert(junk_rules_detail::AreCommandWords(kContainedCommandWords));
static_assert(junk_rules_detail::AreCommandWords(kWholeCommandWords));
static_assert(junk_rules_detail::AreQthCapitals(kForbiddenQthTexts));
static_assert(kRepeatedRun >= 2, "a run of one character would make every column junk");

}  // namespace talsift
