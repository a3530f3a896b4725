// The QTH check written rule by rule, in the order the manual page gives
// the rules, on Texts: what CheckQTH does, plainly enough to tell why it
// drops a record.
#include "rules/junk.h"
#include "rules/qth.h"

namespace talsift {

namespace {

constexpr std::size_t kQthEnd = kQthColumn + kQthWidth - 1;  // column 113

Explanation Dropped(Explanation e, JunkRule rule, std::string_view match = {}) {
  e.reason = Reason::kQth;
  e.rule = rule;
  e.match = Text(match);
  return e;
}

// What a QTH keeps of a character once it is in capitals.
bool KeptInQth(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == ' ' || c == '-' || c == '.' || c == '/'; }

// The word, character by character, is of the shape: 'A' a capital A to Z,
// '9' a digit.
bool HasShape(const Text& word, std::string_view shape) {
  if (word.size() != shape.size()) return false;
  for (int i = 1; i <= static_cast<int>(word.size()); ++i) {
    const unsigned char c = word.At(i);
    const bool fits = shape[static_cast<std::size_t>(i - 1)] == 'A' ? c >= 'A' && c <= 'Z' : c >= '0' && c <= '9';
    if (!fits) return false;
  }
  return true;
}

}  // namespace

bool IsLocator(std::string_view word) { return HasShape(UpperCase(TrimSpaces(word)), kLocatorShape); }

bool IsNoiseWord(std::string_view word) {
  const Text w(word);
  if (w.size() <= kLongestLoneNoise) return true;
  for (const std::string_view noise : kQthNoiseWords) {
    if (w == Text(noise)) return true;
  }
  for (const std::string_view shape : kQthNoiseShapes) {
    if (HasShape(w, shape)) return true;
  }
  return false;
}

Explanation ExplainQTH(std::string_view read) {
  Explanation e;
  e.line = Text(read);
  const std::string_view column = Substring(e.line, kQthColumn, static_cast<int>(kQthWidth));

  // Capitals by the case pairs; every character other than a letter, a
  // digit, a space, "-", "." and "/" becomes a space.
  Text capitals;
  for (const char c : column) {
    const unsigned char capital = CapitalOf(static_cast<unsigned char>(c));
    capitals.Append(static_cast<char>(KeptInQth(capital) ? capital : ' '));
  }

  // Word by word: a "." at the start of a word goes; a locator (not one
  // after such a dot) and a noise word go; the words left are joined by
  // single spaces.
  Text qth;
  const int words = WordCount(capitals);
  for (int n = 1; n <= words; ++n) {
    std::string_view word = WordView(capitals, n);
    const bool dotted = word.starts_with('.');
    if (dotted) word.remove_prefix(1);
    if ((!dotted && IsLocator(word)) || IsNoiseWord(word)) continue;
    if (!qth.empty()) qth.Append(' ');
    qth.Append(word);
  }

  // Fewer than three characters left: the line keeps its column as read.
  if (qth.size() < kMinQthLength) {
    return Dropped(e, TrimView(column).size() < kMinQthLength ? JunkRule::kTooShort : JunkRule::kNothingLeft);
  }
  // The spaces around the first "-" go.
  TidyDash(qth);

  // The column is written back, padded with spaces. A line that ends
  // before column 113 grows to it.
  const Text padded = PadRight(qth, static_cast<int>(kQthWidth), ' ');
  if (e.line.size() >= kQthEnd) {
    for (std::size_t i = 0; i < kQthWidth; ++i) {
      e.line.Set(kQthColumn + static_cast<int>(i), padded.At(static_cast<int>(i) + 1));
    }
  } else {
    e.line.Truncate(kQthColumn - 1);
    e.line.Append(padded);
  }

  // The junk tests, on the QTH as written back: a command word, as in a
  // name; a forbidden text anywhere; the same character kRepeatedRun times
  // in a row.
  if (const std::string_view command = FindCommandWord(qth); !command.empty()) {
    return Dropped(e, JunkRule::kCommandWord, command);
  }
  for (const std::string_view forbidden : kForbiddenQthTexts) {
    if (FindText(forbidden, qth) != 0) return Dropped(e, JunkRule::kForbiddenText, forbidden);
  }
  if (const std::string_view run = FindRepeatedRun(qth); !run.empty()) {
    return Dropped(e, JunkRule::kRepeatedCharacter, run);
  }
  return e;
}

}  // namespace talsift
