// The text operations: single scans straight into a fixed-size result.
#include "support/text.h"

#include <algorithm>
#include <cstring>

#include "support/eight_bytes.h"

namespace talsift {

namespace {

// The searching and cutting functions return views or 1-based positions into the caller's bytes,
// valid only while those bytes live; the building ones fill a Text, which silently drops what
// exceeds 255 characters. TrimView does the trimming for both TrimSpaces and SqueezeSpaces. Of the
// free functions only TidyDash edits its argument, through FindText, At and Erase.
constexpr int kMax = static_cast<int>(kMaxTextLength);

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

void Text::Assign(std::string_view s) {
  length_ = static_cast<std::uint8_t>(std::min(s.size(), kMaxTextLength));
  // memmove, because s may be a view into this very text; an empty view may carry a null pointer,
  // so it is not copied.
  if (length_ != 0) std::memmove(chars_, s.data(), length_);
}

void Text::Append(std::string_view s) {
  // length_ never exceeds 255, so the subtraction cannot wrap.
  const std::size_t n = std::min(s.size(), kMaxTextLength - length_);
  if (n == 0) return;
  std::memmove(chars_ + length_, s.data(), n);
  length_ = static_cast<std::uint8_t>(length_ + n);
}

void Text::Erase(int pos, int count) {
  if (pos < 1 || pos > static_cast<int>(length_) || count <= 0) return;
  const int start = pos - 1;
  // Erase(4, 10) on "ABCDE" gives start 3 and n 2, leaving "ABC".
  const int n = std::min(count, static_cast<int>(length_) - start);
  // n is at most length_ - start, so the tail's length is never negative.
  std::memmove(chars_ + start, chars_ + start + n, static_cast<std::size_t>(length_ - start - n));
  length_ = static_cast<std::uint8_t>(length_ - n);
}

int FindText(std::string_view needle, std::string_view hay) {
  // find reports an empty needle at 0 even in an empty hay, which would come out as position 1.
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
    // For " AB  CD" and n = 2, the first word only lowers n to 1; the second spans 5 to 7 and is
    // returned.
    if (--n == 0) return t.substr(i, end - i);
    i = end;
  }
}

std::string_view TrimView(std::string_view t) {
  std::size_t b = 0, e = t.size();
  while (b < e && t[b] == ' ') ++b;
  // A padded column ends in a long run of spaces: eight at a time.
  while (e >= b + 8 && Load8(t.data() + e - 8) == EightOf(' ')) e -= 8;
  while (e > b && t[e - 1] == ' ') --e;
  return t.substr(b, e - b);
}

Text TrimSpaces(std::string_view t) { return Text(TrimView(t)); }

// One table look-up per character into a local buffer, then one copy.
Text UpperCase(std::string_view t) {
  char upper[kMaxTextLength];
  const std::size_t n = std::min(t.size(), kMaxTextLength);
  for (std::size_t i = 0; i < n; ++i) upper[i] = static_cast<char>(UpperChar(static_cast<unsigned char>(t[i])));
  return Text(std::string_view(upper, n));
}

Text PadLeft(std::string_view t, int width, char fill) {
  width = Clamp(width, 0, kMax);
  Text r;
  const int len = static_cast<int>(std::min(t.size(), kMaxTextLength));
  if (len < width) {
    for (int i = len; i < width; ++i) r.Append(fill);
    r.Append(t.substr(0, static_cast<std::size_t>(len)));
  } else {
    // Too long a text loses its beginning: "12345" at width 3 gives "345". PadRight keeps the
    // beginning instead.
    r.Assign(t.substr(static_cast<std::size_t>(len - width), static_cast<std::size_t>(width)));
  }
  return r;
}

Text PadRight(std::string_view t, int width, char fill) {
  // A negative width means no padding here, while PadLeft takes it as 0 and returns an empty text.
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
  // With n = 0 the inner spaces vanish altogether.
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
    for (int k = 0; k < n; ++k) r.Append(' ');
  }
  return r;
}

Text RemoveChar(std::string_view t, char c) {
  Text r;
  // The input is cut to 255 before the removal, so later characters never move up into the freed
  // room.
  for (char x : t.substr(0, std::min(t.size(), kMaxTextLength))) {
    if (x != c) r.Append(x);
  }
  return r;
}

void TidyDash(Text& text) {
  int p = FindText("-", text);
  if (p == 0) return;
  while (p > 1 && text.At(p - 1) == ' ') {
    text.Erase(p - 1, 1);
    // The dash has moved one place left: "A - B" takes p from 3 to 2, and the space after it is
    // then at 3.
    --p;
  }
  while (text.At(p + 1) == ' ') text.Erase(p + 1, 1);
}

}  // namespace talsift
