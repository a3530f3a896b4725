// The name check: brings the Name column into one form and drops junk names.
#include "records/name.h"

#include "records/junk.h"

namespace talsift {

namespace {

constexpr int kNameColumn = 14;
constexpr int kNameWidth = 21;

// More spaces than this in the trimmed field means the column holds a
// sentence or a remark rather than a name.
constexpr int kMaxFieldSpaces = 4;
// A cleaned name with this many spaces (five or more words) is taken for a
// name typed with a space after every letter or syllable, and is joined.
constexpr int kJoinSpaces = 4;

constexpr bool IsOpeningMark(unsigned char c) { return c == '(' || c == '['; }
constexpr bool IsClosingMark(unsigned char c) { return c == ')' || c == ']'; }
constexpr bool IsCutMark(unsigned char c) { return c == '/' || c == '<'; }

int CountSpaces(const Text& t) {
  int count = 0;
  for (char c : t.View()) count += c == ' ' ? 1 : 0;
  return count;
}

// Removes the first complete bracket pair with what it encloses, or
// everything from a cut mark on. Marks left behind are dealt with by the
// character filter that follows.
void RemoveBracketedPart(Text& name) {
  const int length = static_cast<int>(name.size());
  int marks = 0;
  int opening = 0;
  int closing = 0;
  for (int i = 1; i <= length && marks != 2; ++i) {
    const unsigned char c = name.At(i);
    if (IsOpeningMark(c)) {
      opening = i;
      marks = 1;
    } else if (IsClosingMark(c)) {
      closing = i;
      ++marks;
    } else if (IsCutMark(c)) {
      opening = i;
      closing = length;
      marks = 2;
    }
  }
  if (marks != 2) return;
  const int a = opening < closing ? opening : closing;
  const int b = opening < closing ? closing : opening;
  // A lone cut mark at the end (a == b) stays for the filter; two closing
  // marks without an opening one (a == 0) remove nothing.
  if (a >= 1 && b > a) name.Erase(a, b - a + 1);
}

void ReplaceForeignChars(Text& name) {
  for (int i = 1; i <= static_cast<int>(name.size()); ++i) {
    if (!IsNameChar(name.At(i))) name.Set(i, ' ');
  }
}

// Capital first letter, small letters after it, a space after every dot
// inside the name, and a capital after every space and every "-". The case
// changes follow the case pairs of code page 437, so René, Åse and Jürgen
// keep their letters; a letter without a capital (ë, ß) stays as it is.
void FormName(Text& name) {
  if (CountSpaces(name) >= kJoinSpaces) name = RemoveChar(name, ' ');
  name.Set(1, CapitalOf(name.At(1)));
  for (int i = 2; i <= static_cast<int>(name.size()); ++i) name.Set(i, SmallOf(name.At(i)));
  for (int i = 2; i < static_cast<int>(name.size()); ++i) {
    if (name.At(i) == '.' && name.At(i + 1) != ' ') name.Insert(i + 1, " ");
  }
  TidyDash(name);
  for (int i = 2; i <= static_cast<int>(name.size()) - 1; ++i) {
    const unsigned char c = name.At(i);
    if (c == ' ' || c == '-') name.Set(i + 1, CapitalOf(name.At(i + 1)));
  }
}

// Steps up to the command-word test; false means the record is rejected with
// its line unchanged.
bool CleanName(Text& name) {
  if (CountSpaces(name) > kMaxFieldSpaces) return false;
  RemoveBracketedPart(name);
  ReplaceForeignChars(name);
  name = SqueezeSpaces(name, 1);
  if (name.size() < 2) return false;
  FormName(name);
  return !DetectCommandWords(name);
}

}  // namespace

Reason CheckName(Text& line, const RunSettings& settings) {
  if (!settings.name_check) return Reason::kKept;
  Text name = TrimSpaces(Substring(line, kNameColumn, kNameWidth));
  // An empty or one-character field is not worth a report entry.
  if (name.size() < 2) return Reason::kShortName;
  if (CleanName(name)) {
    // Only the first 21 characters of a name that grew are written back and
    // judged for runs. Insert drops what would pass 255 characters; the part
    // of an input line beyond that is carried by the record loop.
    const Text field = PadRight(name, kNameWidth, ' ');
    line.Erase(kNameColumn, kNameWidth);
    line.Insert(kNameColumn, field);
    if (!DetectRepeatedChars(3, field)) return Reason::kKept;
  }
  return Reason::kName;
}

}  // namespace talsift
