// Junk detectors: command words and runs of one repeated character.
#include "junk.h"

#include <array>

#include "text.h"

namespace talsift {

namespace {

constexpr std::array<std::string_view, 7> kContainedWords = {"BYE", "SHOW", "BUSY", "HELP", "NAME", "QUIT", "YES"};
constexpr std::array<std::string_view, 2> kWholeWords = {"SET", "LINK"};

bool IsCommandWord(std::string_view word) {
  for (std::string_view w : kContainedWords) {
    if (word.find(w) != std::string_view::npos) return true;
  }
  for (std::string_view w : kWholeWords) {
    if (word == w) return true;
  }
  return false;
}

}  // namespace

void DetectCommandWords(std::string_view text, bool& RecordAccepted) {
  if (!RecordAccepted) return;
  const Text upper = UpperCase(text);
  const std::string_view t = upper;
  for (std::size_t i = 0; i < t.size();) {
    while (i < t.size() && t[i] == ' ') ++i;
    std::size_t end = i;
    while (end < t.size() && t[end] != ' ') ++end;
    if (end > i && IsCommandWord(t.substr(i, end - i))) {
      RecordAccepted = false;
      return;
    }
    i = end;
  }
}

// A run of n equal characters other than the space makes the text junk. Runs
// of digits do not count: old postal codes such as 1000 or 8000 are common in
// the QTH column and must not cost a station its record.
void DetectRepeatedChars(unsigned n, std::string_view text, bool& RecordAccepted) {
  if (!RecordAccepted) return;
  const Text t = UpperCaseUmlaut(TrimView(text));
  if (n == 0 || n > t.size()) return;
  unsigned run = 0;
  unsigned char previous = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t.data()[i]);
    if (c == ' ' || IsDigit(c)) {
      run = 0;
      continue;
    }
    run = (run != 0 && c == previous) ? run + 1 : 1;
    previous = c;
    if (run >= n) {
      RecordAccepted = false;
      return;
    }
  }
}

}  // namespace talsift
