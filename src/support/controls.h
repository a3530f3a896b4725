// Text from outside (a command-line word, a column of the export) in a line
// for a terminal: a control character in it would move the cursor, clear
// the screen or recolour what follows, so it is shown as '?'.
#pragma once

#include <string>
#include <string_view>

namespace talsift {

// What the bytes of a text are, for what counts as a control among them.
enum class TextBytes {
  // Code page 437, converted for the console afterwards: 0-31 and 127 are
  // controls; 128-255 are letters, lines and signs.
  kCodePage437,
  // A single-byte codeset of the locale (ISO 8859, the C locale): 0-31 and
  // 127, and 128-159 too, the C1 controls of ISO 8859, which a terminal of
  // 8-bit characters obeys (155 starts a control sequence as ESC [ does).
  kEightBit,
  // UTF-8: 0-31 and 127, the C1 controls U+0080 to U+009F, and every byte
  // that is not part of a well-formed character, which each terminal reads
  // in a way of its own.
  kUtf8,
};

// True for the bytes 0-31 and 127.
constexpr bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// text with each control, as `bytes` has them, as one '?' (a malformed
// UTF-8 byte as one '?' each), everything else as it was.
std::string ControlsShownAsQuestionMarks(std::string_view text, TextBytes bytes);
// The same, put at the end of `out`: for a listing of many lines, which
// makes no text of its own for each.
void AppendControlsShownAsQuestionMarks(std::string& out, std::string_view text, TextBytes bytes);

}  // namespace talsift
