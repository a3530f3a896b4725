// The system's text value (at most 255 single-byte code page 437 characters)
// and the pure word, case, padding and squeezing operations built on it.
//
// Every operation reads its arguments as std::string_view without copying and
// builds its result in a fixed 255-byte Text, so no operation allocates.
// Positions are 1-based wherever an operation takes one. Bytes 128-255 are
// ordinary characters and pass through unchanged unless an operation says
// otherwise. Only the character 32 counts as a space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "support/letters.h"

namespace talsift {

inline constexpr std::size_t kMaxTextLength = 255;

class Text {
 public:
  // The characters past the length are never read, and not initialised: a
  // Text is made and copied for every record, and filling 255 bytes each
  // time would cost more than the checks themselves. Copies take the used
  // characters only.
  Text() {}
  // Keeps the leading characters that fit.
  explicit Text(std::string_view s) { Assign(s); }
  Text(const Text& other) : length_(other.length_) { std::memcpy(chars_, other.chars_, length_); }
  Text& operator=(const Text& other) {
    length_ = other.length_;
    std::memmove(chars_, other.chars_, length_);
    return *this;
  }

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  const char* data() const { return chars_; }
  std::string_view View() const { return {chars_, length_}; }
  operator std::string_view() const { return View(); }

  // 1-based character access; a position outside the text gives 0.
  unsigned char At(int pos) const {
    return pos >= 1 && pos <= static_cast<int>(length_) ? static_cast<unsigned char>(chars_[pos - 1]) : 0;
  }
  // 1-based; the position must lie inside the text.
  void Set(int pos, unsigned char c) { chars_[pos - 1] = static_cast<char>(c); }

  void Assign(std::string_view s);
  // Appends what fits; the rest is dropped.
  void Append(std::string_view s);
  void Append(char c) {
    if (length_ < kMaxTextLength) chars_[length_++] = c;
  }
  // Deletes up to count characters from pos on; a pos outside the text deletes nothing.
  void Erase(int pos, int count);
  // Cuts the text to at most n characters.
  void Truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
  }

  friend bool operator==(const Text& a, const Text& b) { return a.View() == b.View(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.View() == b; }

 private:
  std::uint8_t length_ = 0;
  char chars_[kMaxTextLength];
};

// The n characters of t from position p, counted from 1: p below 1 counts
// as 1, a p beyond the end gives the empty text, the part stops at the end of t.
inline std::string_view Substring(std::string_view t, int p, int n) {
  if (p < 1) p = 1;
  if (n <= 0 || static_cast<std::size_t>(p) > t.size()) return {};
  return t.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(n));
}

// Position (1-based) of the first occurrence of needle in hay, case-sensitive,
// or 0. An empty needle is found at 1 in a non-empty hay and not in an empty one.
int FindText(std::string_view needle, std::string_view hay);

// Byte-wise unsigned comparison; a proper beginning is the smaller text.
inline bool TextLess(std::string_view a, std::string_view b) { return a.compare(b) < 0; }

int WordCount(std::string_view t);
// The n-th word as a view into t (no copy); empty when there is none.
std::string_view WordView(std::string_view t, int n);
// t without spaces at both ends.
Text TrimSpaces(std::string_view t);
// View of t without spaces at both ends.
std::string_view TrimView(std::string_view t);
// The letters a to z in capitals.
Text UpperCase(std::string_view t);

Text PadLeft(std::string_view t, int width, char fill);
Text PadRight(std::string_view t, int width, char fill);
Text SqueezeSpaces(std::string_view t, int n);
Text RemoveChar(std::string_view t, char c);
// Removes the spaces directly before and after the first "-".
void TidyDash(Text& text);

}  // namespace talsift
