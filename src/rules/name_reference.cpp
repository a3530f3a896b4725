// The name check written rule by rule, in the order the manual page gives
// the rules, on Texts: what CheckName does, plainly enough to tell why it
// drops a record.
#include <algorithm>

#include "rules/junk.h"
#include "rules/name.h"

namespace talsift {

namespace {

constexpr int kNameEnd = kNameColumn + kNameWidth - 1;  // column 34

Explanation Dropped(Explanation e, Reason reason, JunkRule rule, std::string_view match = {}) {
  e.reason = reason;
  e.rule = rule;
  e.match = Text(match);
  return e;
}

bool IsOneOf(std::string_view marks, unsigned char c) { return marks.find(static_cast<char>(c)) != marks.npos; }

// The field without its remark: the two sides close up. The marks are
// counted from the first character on: an opening mark starts the pair
// anew, a closing one counts one more, a cut mark runs the pair to the end
// at once; the search ends at the second count. The characters between the
// pair's two ends, both included, go when the first end comes before the
// second.
Text WithoutRemark(std::string_view field) {
  const Text name(field);
  const int length = static_cast<int>(name.size());
  int count = 0;
  int opening = 0;
  int closing = 0;
  for (int i = 1; i <= length && count < 2; ++i) {
    const unsigned char c = name.At(i);
    if (IsOneOf(kRemarkOpenings, c)) {
      opening = i;
      count = 1;
    } else if (IsOneOf(kRemarkClosings, c)) {
      closing = i;
      ++count;
    } else if (IsOneOf(kRemarkCuts, c)) {
      opening = i;
      closing = length;
      count = 2;
    }
  }
  const int a = std::min(opening, closing);
  const int b = std::max(opening, closing);
  if (count != 2 || a < 1 || b <= a) return name;
  Text rest(Substring(name, 1, a - 1));
  rest.Append(Substring(name, b + 1, length - b));
  return rest;
}

// A space after every dot that is neither the first nor the last
// character and has none after it yet.
Text SpacedDots(const Text& name) {
  Text spaced;
  for (int i = 1; i <= static_cast<int>(name.size()); ++i) {
    spaced.Append(static_cast<char>(name.At(i)));
    if (name.At(i) == '.' && i > 1 && i < static_cast<int>(name.size()) && name.At(i + 1) != ' ') spaced.Append(' ');
  }
  return spaced;
}

}  // namespace

Explanation ExplainName(std::string_view read) {
  Explanation e;
  e.line = Text(read);
  // The spaces at both ends of the field go.
  const std::string_view field = TrimView(Substring(e.line, kNameColumn, kNameWidth));

  // An empty field, or one of a single character, is no name (and is not
  // worth a report entry).
  if (field.size() < 2) return Dropped(e, Reason::kShortName, JunkRule::kTooShort);
  // Five or more spaces between the first and the last character.
  if (std::count(field.begin(), field.end(), ' ') >= kManySpaces) {
    return Dropped(e, Reason::kName, JunkRule::kManySpaces);
  }

  // The first remark goes; every character other than a letter, "-" and
  // "." becomes a space; the spacing is made single.
  Text name = WithoutRemark(field);
  for (int i = 1; i <= static_cast<int>(name.size()); ++i) {
    const unsigned char c = name.At(i);
    if (!IsLetter(c) && c != '-' && c != '.') name.Set(i, ' ');
  }
  name = SqueezeSpaces(name, 1);
  // Fewer than two characters left.
  if (name.size() < 2) return Dropped(e, Reason::kName, JunkRule::kNothingLeft);
  // A name of five or more words is joined into one.
  if (WordCount(name) >= kJoinedWords) name = RemoveChar(name, ' ');

  // Every character small; a dot inside the name gets a space after it;
  // the spaces around the first "-" go.
  for (int i = 1; i <= static_cast<int>(name.size()); ++i) name.Set(i, SmallOf(name.At(i)));
  name = SpacedDots(name);
  TidyDash(name);

  // A command word anywhere in the name, as far as it goes: the line
  // keeps its column as read.
  if (const std::string_view command = FindCommandWord(name); !command.empty()) {
    return Dropped(e, Reason::kName, JunkRule::kCommandWord, command);
  }

  // The first character a capital, and every character after a space, or
  // after a "-" other than the name's first character.
  for (int i = 1; i <= static_cast<int>(name.size()); ++i) {
    const unsigned char before = name.At(i - 1);
    if (i == 1 || (i > 2 && (before == ' ' || before == '-'))) name.Set(i, CapitalOf(name.At(i)));
  }

  // The column is written back: the first 21 characters, padded with
  // spaces. A line that ends before column 34 grows to it.
  const Text column = PadRight(name, kNameWidth, ' ');
  if (static_cast<int>(e.line.size()) >= kNameEnd) {
    for (int i = 0; i < kNameWidth; ++i) e.line.Set(kNameColumn + i, column.At(i + 1));
  } else {
    e.line.Truncate(kNameColumn - 1);
    e.line.Append(column);
  }

  // The same character kRepeatedRun times in a row in the column as
  // written.
  if (const std::string_view run = FindRepeatedRun(column); !run.empty()) {
    return Dropped(e, Reason::kName, JunkRule::kRepeatedCharacter, run);
  }
  return e;
}

}  // namespace talsift
