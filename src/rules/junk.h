// The junk detectors of the cleaned Name and QTH columns, built on the table
// of junk_rules.h: the command words, and runs of one repeated character.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "rules/junk_rules.h"
#include "support/letters.h"

namespace talsift {

// Every command word, the contained ones first, then the whole-word ones.
inline constexpr std::size_t kCommandWordCount = std::size(kContainedCommandWords) + std::size(kWholeCommandWords);
inline constexpr std::array<std::string_view, kCommandWordCount> kCommandWords = [] {
  std::array<std::string_view, kCommandWordCount> words{};
  std::size_t n = 0;
  for (const std::string_view word : kContainedCommandWords) words[n++] = word;
  for (const std::string_view word : kWholeCommandWords) words[n++] = word;
  return words;
}();
// Whether the word at that place of kCommandWords counts only as a whole word.
constexpr bool IsWholeCommandWord(std::size_t index) { return index >= std::size(kContainedCommandWords); }

// True when a word of text holds a command word: the quick form of
// FindCommandWord, for the name check.
bool HoldsCommandWord(std::string_view text);

// The command word that the first word of text to hold one holds, as the
// table spells it: within that word, the contained words in the table's
// order, then the whole-word ones. Empty when no word holds one. The
// letters a to z count as their capitals.
std::string_view FindCommandWord(std::string_view text);

// ------------------------------------------------------- the repeated run

// Whether a character can be part of a run.
constexpr bool CountsInARun(unsigned char c) { return c != ' ' && !IsDigit(c); }

// The rule of the repeated character, a character at a time: Found() once
// kRepeatedRun equal characters that count have stood in a row. The
// characters come in one form of their case pairs (all capitals, or all
// small forms), so that the two letters of a pair are one character.
class RepeatWatch {
 public:
  constexpr void Take(unsigned char c) {
    run_ = c == last_ ? run_ + 1 : 1;
    last_ = c;
    // The characters of a run are one character: whether it counts is
    // asked of the run, once it is long enough.
    if (run_ >= kRepeatedRun && CountsInARun(c)) found_ = true;
  }
  constexpr bool Found() const { return found_; }

 private:
  int run_ = 0;
  unsigned char last_ = 0;
  bool found_ = false;
};

// The first run of kRepeatedRun equal characters of text, compared in their
// capital forms, as text holds it; empty when there is none.
std::string_view FindRepeatedRun(std::string_view text);

}  // namespace talsift
