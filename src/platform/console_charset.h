// The console's characters on Unix: the system's own texts are code page
// 437, and a terminal shows them in the character set of its locale.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/word_charset.h"

namespace talsift {

class ConsoleCharset {
 public:
  // For the codeset named as nl_langinfo(CODESET) names it: every character
  // goes through iconv(3) with transliteration, so that a character set
  // without box lines gets "+-|" and one without umlauts the plain letter;
  // where that gives nothing but '?', and for a codeset iconv does not know,
  // the character's ASCII stand-in is used.
  explicit ConsoleCharset(const char* codeset);

  // Appends text converted, as many whole characters as fit in `columns`
  // screen columns, and gives the columns they take. A character counts one
  // column for each character of the codeset that it becomes (one for each
  // byte outside UTF-8: a transliteration such as "ss" takes two).
  std::size_t Append(std::string_view text, std::size_t columns, std::string& out) const;

  // True when the codeset has character c itself: 0-127 always, 128-255
  // when it converts without transliteration or a stand-in.
  bool Shows(unsigned char c) const { return c < 128 || shown_[c - 128]; }

 private:
  // The characters 128-255 as the codeset writes them, and their widths.
  std::array<std::string, 128> upper_;
  std::array<unsigned char, 128> widths_{};
  std::array<bool, 128> shown_{};
};

// The command line's words in the locale's codeset, named as
// nl_langinfo(CODESET) names it, through iconv(3) without transliteration:
// a word in UTF-8 gets its U with umlaut as code page 437's 0x9A, and a
// character that code page 437 lacks makes the word one that no key can
// match. The C locale's ASCII, and a codeset iconv does not know, take the
// bytes as given.
class LocaleWordCharset final : public WordCharset {
 public:
  explicit LocaleWordCharset(const char* codeset);

  std::optional<std::string> ToCp437(std::string_view word) const override;
  TextBytes Bytes() const override { return utf8_ ? TextBytes::kUtf8 : TextBytes::kEightBit; }

 private:
  std::string codeset_;  // empty: bytes as given
  bool utf8_ = false;
};

}  // namespace talsift
