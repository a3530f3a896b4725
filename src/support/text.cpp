// The text operations: single scans straight into a fixed-size result.
#include "support/text.h"

#include <algorithm>
#include <cstring>

namespace talsift {

namespace {

// Scans views byte by byte and gathers results in a Text, whose length stays at or below 255
// because Assign, Append and Insert cut what they copy to the room left. WordView and TrimView
// return parts of the caller's characters, valid only as long as those are, and the functions
// returning a Text copy from them. TidyDash and CollapseSpaceRuns change the caller's text in
// place.
constexpr int kMax = static_cast<int>(kMaxTextLength);

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

void Text::Assign(std::string_view s) {
  length_ = static_cast<std::uint8_t>(std::min(s.size(), kMaxTextLength));
  // memmove lets s be a view into this same text, where source and destination overlap.
  if (length_ != 0) std::memmove(chars_, s.data(), length_);
}

void Text::Append(std::string_view s) {
  const std::size_t n = std::min(s.size(), kMaxTextLength - length_);
  if (n == 0) return;
  std::memmove(chars_ + length_, s.data(), n);
  length_ = static_cast<std::uint8_t>(length_ + n);
}

void Text::Erase(int pos, int count) {
  if (pos < 1 || pos > static_cast<int>(length_) || count <= 0) return;
  const int start = pos - 1;
  const int n = std::min(count, static_cast<int>(length_) - start);
  // n is at most length_ - start, so the tail's length is never negative.
  std::memmove(chars_ + start, chars_ + start + n, static_cast<std::size_t>(length_ - start - n));
  length_ = static_cast<std::uint8_t>(length_ - n);
}

void Text::Insert(int pos, std::string_view s) {
  if (pos < 1) pos = 1;
  if (pos > static_cast<int>(length_) + 1) pos = static_cast<int>(length_) + 1;
  const std::size_t start = static_cast<std::size_t>(pos - 1);
  const std::size_t n = std::min(s.size(), kMaxTextLength - start);
  if (n == 0) return;
  // The tail that still fits behind the inserted part moves right.
  const std::size_t tail = std::min<std::size_t>(length_ - start, kMaxTextLength - start - n);
  // The tail must move before s is written over its old place. With 250 characters, pos 11 and 10
  // new ones, start is 10 and tail is min(240, 235), so the last 5 characters drop out.
  std::memmove(chars_ + start + n, chars_ + start, tail);
  std::memmove(chars_ + start, s.data(), n);
  length_ = static_cast<std::uint8_t>(start + n + tail);
}

int FindText(std::string_view needle, std::string_view hay) {
  if (hay.empty()) return 0;
  const std::size_t at = hay.find(needle);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int WordCount(std::string_view t) {
  int count = 0;
  bool in_word = false;
  for (char c : t) {
    if (c == ' ') {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++count;
    }
  }
  return count;
}

std::string_view WordView(std::string_view t, int n) {
  if (n < 1) return {};
  std::size_t i = 0;
  const std::size_t size = t.size();
  while (true) {
    while (i < size && t[i] == ' ') ++i;
    if (i == size) return {};
    std::size_t end = i;
    while (end < size && t[end] != ' ') ++end;
    // n drops by one per word found and reaches 0 at the word asked for: in "ab  cd" with n 2 the
    // view starts at offset 4.
    if (--n == 0) return t.substr(i, end - i);
    i = end;
  }
}

Text ExtractWord(std::string_view t, int n) { return Text(WordView(t, n)); }

std::string_view TrimView(std::string_view t) {
  std::size_t b = 0, e = t.size();
  while (b < e && t[b] == ' ') ++b;
  while (e > b && t[e - 1] == ' ') --e;
  return t.substr(b, e - b);
}

Text TrimSpaces(std::string_view t) { return Text(TrimView(t)); }

namespace {

// One table look-up per character into a local buffer, then one copy.
template <unsigned char (*Map)(unsigned char)>
Text MapChars(std::string_view t) {
  char mapped[kMaxTextLength];
  const std::size_t n = std::min(t.size(), kMaxTextLength);
  for (std::size_t i = 0; i < n; ++i) mapped[i] = static_cast<char>(Map(static_cast<unsigned char>(t[i])));
  return Text(std::string_view(mapped, n));
}

}  // namespace

Text UpperCase(std::string_view t) { return MapChars<UpperChar>(t); }
Text UpperCaseUmlaut(std::string_view t) { return MapChars<UpperCharUmlaut>(t); }

Text PadLeft(std::string_view t, int width, char fill) {
  width = Clamp(width, 0, kMax);
  Text r;
  const int len = static_cast<int>(std::min(t.size(), kMaxTextLength));
  if (len < width) {
    for (int i = len; i < width; ++i) r.Append(fill);
    r.Append(t.substr(0, static_cast<std::size_t>(len)));
  } else {
    // A text at least as wide as the field keeps its right end: "12345" at width 3 gives "345".
    r.Assign(t.substr(static_cast<std::size_t>(len - width), static_cast<std::size_t>(width)));
  }
  return r;
}

Text PadRight(std::string_view t, int width, char fill) {
  // A negative width asks for no padding and no cut, while a width below the text's length cuts on
  // the right: "12345" at 3 gives "123".
  if (width < 0) return Text(t);
  width = std::min(width, kMax);
  char padded[kMaxTextLength];
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t n = std::min(t.size(), w);
  std::memcpy(padded, t.data(), n);
  std::memset(padded + n, fill, w - n);
  return Text(std::string_view(padded, w));
}

Text SqueezeSpaces(std::string_view t, int n) {
  n = Clamp(n, 0, kMax - 1);
  const std::string_view core = TrimView(t);
  Text r;
  std::size_t i = 0;
  while (i < core.size() && r.size() < kMaxTextLength) {
    if (core[i] != ' ') {
      r.Append(core[i++]);
      continue;
    }
    while (core[i] == ' ') ++i;  // core ends in a non-space
    // Each inner run becomes n spaces whatever its length, so a single space doubles with n 2 and
    // vanishes with n 0.
    for (int k = 0; k < n; ++k) r.Append(' ');
  }
  return r;
}

Text RemoveChar(std::string_view t, char c) {
  Text r;
  for (char x : t.substr(0, std::min(t.size(), kMaxTextLength))) {
    if (x != c) r.Append(x);
  }
  return r;
}

Text ReplaceFirst(std::string_view search, std::string_view t, std::string_view replacement) {
  const int p = FindText(search, t);
  if (p == 0) return Text(t);
  Text r(t.substr(0, static_cast<std::size_t>(p - 1)));
  r.Append(replacement);
  // An empty search is found at 1 in a non-empty t, so the replacement goes in front and all of t
  // follows.
  r.Append(t.substr(static_cast<std::size_t>(p - 1) + search.size()));
  return r;
}

Text RepeatText(std::string_view t, int n) {
  Text r;
  if (t.empty()) return r;
  n = Clamp(n, 0, kMax);
  const int len = static_cast<int>(std::min(t.size(), kMaxTextLength));
  // Only whole copies are kept: 100 characters 3 times would be 300, so n becomes 2. len is not 0
  // here, because an empty t has already returned.
  if (n * len > kMax) n = kMax / len;
  for (int k = 0; k < n; ++k) r.Append(t.substr(0, static_cast<std::size_t>(len)));
  return r;
}

void TidyDash(Text& text) {
  int p = FindText("-", text);
  if (p == 0) return;
  // p follows the dash as each erased space shifts it left, since the loop after this one looks
  // directly behind it. At gives 0 outside the text, which ends that loop at the end.
  while (p > 1 && text.At(p - 1) == ' ') {
    text.Erase(p - 1, 1);
    --p;
  }
  while (text.At(p + 1) == ' ') text.Erase(p + 1, 1);
}

void CollapseSpaceRuns(Text& text) {
  int kept = 0;
  bool after_space = false;
  for (int i = 1; i <= static_cast<int>(text.size()); ++i) {
    const unsigned char c = text.At(i);
    const bool is_space = c == ' ';
    if (is_space && after_space) continue;
    // kept never passes i, so writing in place overwrites no character that is still to be read.
    text.Set(++kept, c);
    after_space = is_space;
  }
  text.Truncate(static_cast<std::size_t>(kept));
}

}  // namespace talsift
