// Junk detectors: command words and runs of one repeated character.
#include "rules/junk.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "support/text.h"

namespace talsift {

namespace {

// For each capital, the command words that begin with it, one bit each.
constexpr auto kCommandWordsByFirst = [] {
  std::array<std::uint32_t, 256> by_first{};
  static_assert(kCommandWordCount <= 32, "the command words have one bit each in a 32-bit set");
  for (std::size_t w = 0; w < kCommandWordCount; ++w) {
    // Bit w stands for kCommandWords[w]: B gets bits 0 (BYE) and 2 (BUSY), S gets bits 1 (SHOW)
    // and 7 (SET). A character that begins no command word keeps 0 and costs no comparison.
    by_first[static_cast<unsigned char>(kCommandWords[w][0])] |= std::uint32_t{1} << w;
  }
  return by_first;
}();

constexpr std::size_t kShortestCommandWord = [] {
  std::size_t shortest = kCommandWords[0].size();
  for (const std::string_view word : kCommandWords) shortest = std::min(shortest, word.size());
  return shortest;
}();

// Whether the word w, in capitals, holds a command word: only the words
// that begin with the character at hand are compared.
bool WordHoldsCommandWord(std::string_view w) {
  for (std::size_t p = 0; p < w.size(); ++p) {
    // words &= words - 1 clears the lowest set bit, so each candidate is tried once, in table
    // order.
    for (std::uint32_t words = kCommandWordsByFirst[static_cast<unsigned char>(w[p])]; words != 0; words &= words - 1) {
      const int index = std::countr_zero(words);
      const std::string_view command = kCommandWords[static_cast<std::size_t>(index)];
      // A whole word must fill w from its start, so SETUP passes, while GOODBYES is caught by BYE
      // at p = 4.
      if (IsWholeCommandWord(static_cast<std::size_t>(index)) ? p == 0 && w == command
                                                              : w.substr(p).starts_with(command)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool HoldsCommandWord(std::string_view text) {
  // The cut keeps each word within the buffer below, which holds kMaxTextLength characters.
  const std::string_view t = text.substr(0, std::min(text.size(), kMaxTextLength));
  char word[kMaxTextLength];
  for (std::size_t i = 0; i < t.size();) {
    while (i < t.size() && t[i] == ' ') ++i;
    std::size_t end = i;
    while (end < t.size() && t[end] != ' ') ++end;
    const std::size_t n = end - i;
    // A word shorter than every command word can't hold one, so it is skipped before the copy to
    // capitals.
    if (n >= kShortestCommandWord) {
      for (std::size_t k = 0; k < n; ++k) word[k] = static_cast<char>(UpperChar(static_cast<unsigned char>(t[i + k])));
      if (WordHoldsCommandWord(std::string_view(word, n))) return true;
    }
    i = end;
  }
  return false;
}

std::string_view FindCommandWord(std::string_view text) {
  const int words = WordCount(text);
  for (int n = 1; n <= words; ++n) {
    const Text word = UpperCase(WordView(text, n));
    for (const std::string_view command : kContainedCommandWords) {
      // FindText gives a position counted from 1, so 0 means the word doesn't hold the command.
      if (FindText(command, word) != 0) return command;
    }
    for (const std::string_view command : kWholeCommandWords) {
      if (word == command) return command;
    }
  }
  return {};
}

std::string_view FindRepeatedRun(std::string_view text) {
  constexpr auto kRun = static_cast<std::size_t>(kRepeatedRun);
  RepeatWatch watch;
  for (std::size_t i = 0; i < text.size(); ++i) {
    watch.Take(CapitalOf(static_cast<unsigned char>(text[i])));
    // The watch first reports at the run's last character: in ANNNA that is i = 3, so the run
    // starts at 3 + 1 - 3 = 1. The view points into text, so it keeps the case found there and
    // lives no longer than text's characters.
    if (watch.Found()) return text.substr(i + 1 - kRun, kRun);
  }
  return {};
}

}  // namespace talsift
