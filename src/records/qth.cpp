// The QTH check: upper case, only the characters a location needs, no
// locators or noise words, and the junk tests on what is left.
#include "records/qth.h"

#include <algorithm>
#include <array>

#include "records/junk.h"
#include "records/name.h"

namespace talsift {

namespace {

constexpr int kQthColumn = 36;
constexpr int kQthWidth = 78;
// A cleaned QTH shorter than this is not a location.
constexpr std::size_t kMinQthLength = 3;

// Host commands and link messages that end up in the column instead of a place.
constexpr std::array<std::string_view, 7> kForbiddenTexts = {"SHOW/", "SH/", "LINK FAILURE", "HELP",
                                                             "/QT",   "BYE", "SQUARE"};

unsigned char CharAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Distances, noise keywords, a lone letter or digit, codes such as E12 or
// P02 (a DOK): words that say nothing about where the station is.
bool IsNoiseWord(std::string_view w) {
  switch (w.size()) {
    case 0:
    case 1:
      return true;
    case 2:
      return (IsDigit(CharAt(w, 0)) && IsDigit(CharAt(w, 1))) || w == "KM" || w == "MI";
    case 3:
      return w == "QTH" || w == "DOK" || w == "QRV" || w == "LOC" ||
             (IsCapital(CharAt(w, 0)) && IsDigit(CharAt(w, 1)) && IsDigit(CharAt(w, 2)));
    case 4:
      return w == "TEL." || w == "TELE" || w == "LOC.";
    default:
      return false;
  }
}

// What stays of one word of the QTH: the word, without a leading "." or ";",
// or the empty view when the word goes. Each word is judged on its own, so
// removing one never changes another.
std::string_view KeptPart(std::string_view word) {
  if (IsLocator(word)) return {};
  if (word.front() == '.' || word.front() == ';') word.remove_prefix(1);
  if (IsNoiseWord(word)) return {};
  return word;
}

// The QTH column cleaned: upper case, characters outside the set turned to
// spaces, noise words gone, the kept words joined by single spaces (so the
// result has no spaces at its ends).
// Upper case by the case pairs of code page 437 (Besançon gives BESANÇON,
// Kraków KRAKóW: ó has no capital) and the character filter, in one look-up
// per character.
constexpr std::array<char, 256> kQthMap = [] {
  std::array<char, 256> map{};
  for (int c = 0; c < 256; ++c) {
    const unsigned char u = CapitalOf(static_cast<unsigned char>(c));
    map[static_cast<std::size_t>(c)] = static_cast<char>(IsQthChar(u) ? u : ' ');
  }
  return map;
}();

Text CleanQth(std::string_view column) {
  char q[kMaxTextLength];
  const std::size_t size = std::min(column.size(), kMaxTextLength);
  for (std::size_t i = 0; i < size; ++i) q[i] = kQthMap[static_cast<unsigned char>(column[i])];
  const std::string_view t(q, size);
  Text cleaned;
  for (std::size_t i = 0; i < t.size();) {
    while (i < t.size() && t[i] == ' ') ++i;
    std::size_t end = i;
    while (end < t.size() && t[end] != ' ') ++end;
    if (end > i) {
      const std::string_view kept = KeptPart(t.substr(i, end - i));
      if (!kept.empty()) {
        if (!cleaned.empty()) cleaned.Append(' ');
        cleaned.Append(kept);
      }
    }
    i = end;
  }
  return cleaned;
}

bool HasForbiddenText(std::string_view field) {
  for (std::string_view f : kForbiddenTexts) {
    if (FindText(f, field) != 0) return true;
  }
  return false;
}

}  // namespace

Reason CheckQTH(Text& line, const RunSettings& settings) {
  if (!settings.qth_check) return Reason::kKept;

  Text q = CleanQth(Substring(line, kQthColumn, kQthWidth));
  // Reported as read: the column has not been written back yet.
  if (q.size() < kMinQthLength) return Reason::kQth;
  CollapseSpaceRuns(q);
  TidyDash(q);

  // The line keeps its length up to 255: a short line grows to the end of the
  // column, a full one loses nothing because the column is replaced in place.
  const Text field = PadRight(q, kQthWidth, ' ');
  line.Erase(kQthColumn, kQthWidth);
  line.Insert(kQthColumn, field);

  // The field is q and padding, which none of the junk tests sees: judging
  // the short q gives the same verdicts.
  if (DetectCommandWords(q) || HasForbiddenText(q) || DetectRepeatedChars(3, q)) return Reason::kQth;
  return Reason::kKept;
}

bool IsLocator(std::string_view word) {
  const std::string_view s = TrimView(word);
  if (s.size() != 6) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = UpperChar(CharAt(s, i));
    const bool fits = (i == 2 || i == 3) ? IsDigit(c) : IsCapital(c);
    if (!fits) return false;
  }
  return true;
}

}  // namespace talsift
