// The characters of the command line's words: bytes of the locale's codeset
// on Unix, of the ANSI code page on Windows, where the system's texts and
// the export are code page 437.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/controls.h"

namespace talsift {

// This base takes the bytes as given, as in the C locale, and counts them
// as single-byte characters.
class WordCharset {
 public:
  WordCharset() = default;
  WordCharset(const WordCharset&) = delete;
  WordCharset& operator=(const WordCharset&) = delete;
  virtual ~WordCharset() = default;

  // The word in code page 437; none when a character of it has no form
  // there (or the bytes are no text of the codeset).
  virtual std::optional<std::string> ToCp437(std::string_view word) const { return std::string(word); }

  // What counts as a control among the word's bytes.
  virtual TextBytes Bytes() const { return TextBytes::kEightBit; }

  // A line that repeats words, for standard error: their controls as '?'.
  std::string Shown(std::string_view line) const { return ControlsShownAsQuestionMarks(line, Bytes()); }
};

// The words of a run with no console to say otherwise: bytes as given.
inline const WordCharset& BytesAsGiven() {
  static const WordCharset bytes;
  return bytes;
}

}  // namespace talsift
