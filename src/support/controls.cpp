// Controls as '?'.
#include "support/controls.h"

#include <cstddef>

namespace talsift {

namespace {

// The length of the well-formed UTF-8 character at the start of s (no
// overlong form, no surrogate, at most U+10FFFF); 0 when there is none.
std::size_t Utf8CharacterLength(std::string_view s) {
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string ControlsShownAsQuestionMarks(std::string_view text, TextBytes bytes) {
  std::string shown;
  shown.reserve(text.size());
  AppendControlsShownAsQuestionMarks(shown, text, bytes);
  return shown;
}

void AppendControlsShownAsQuestionMarks(std::string& shown, std::string_view text, TextBytes bytes) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    bool control = IsControlByte(c);
    if (bytes == TextBytes::kEightBit) {
      control = control || (c >= 0x80 && c <= 0x9F);
    } else if (bytes == TextBytes::kUtf8 && c >= 0x80) {
      length = Utf8CharacterLength(text.substr(i));
      // C2 80 to C2 9F: U+0080 to U+009F.
      control = length == 0 || (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F);
      if (length == 0) length = 1;
    }
    if (control) {
      shown += '?';
    } else {
      shown.append(text.substr(i, length));
    }
    i += length;
  }
}

}  // namespace talsift
