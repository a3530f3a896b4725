// Code page 437 in the locale's codeset, through iconv(3).
#include "platform/console_charset.h"

#include <iconv.h>

#include <cstring>

#include "support/cp437.h"

namespace talsift {

namespace {

bool IsUtf8(const char* codeset) { return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0; }

// The names glibc and the BSDs give the C locale's codeset.
bool IsAscii(const char* codeset) {
  return std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "US-ASCII") == 0 ||
         std::strcmp(codeset, "ASCII") == 0;
}

// One character through the converter, with the shift sequence that brings
// a stateful codeset back to its initial state, so that every converted
// character stands on its own. Empty when the conversion fails.
std::string ConvertOne(iconv_t converter, char c) {
  char in[1] = {c};
  char out[32];
  char* in_at = in;
  char* out_at = out;
  std::size_t in_left = 1, out_left = sizeof out;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
      iconv(converter, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
    return {};
  }
  return std::string(out, static_cast<std::size_t>(out_at - out));
}

unsigned char Width(std::string_view converted, bool utf8) {
  if (!utf8) return static_cast<unsigned char>(converted.size());
  unsigned char characters = 0;
  for (char b : converted) {
    if ((static_cast<unsigned char>(b) & 0xC0) != 0x80) ++characters;
  }
  return characters;
}

}  // namespace

ConsoleCharset::ConsoleCharset(const char* codeset) {
  const std::string target = std::string(codeset) + "//TRANSLIT";
  const iconv_t converter = iconv_open(target.c_str(), "CP437");
  const bool usable = converter != reinterpret_cast<iconv_t>(-1);
  const bool utf8 = usable && IsUtf8(codeset);
  // Without transliteration, only the characters the codeset has convert.
  const iconv_t exact = usable ? iconv_open(codeset, "CP437") : reinterpret_cast<iconv_t>(-1);
  const bool exact_usable = exact != reinterpret_cast<iconv_t>(-1);
  for (int c = 128; c < 256; ++c) {
    const auto index = static_cast<std::size_t>(c - 128);
    std::string& form = upper_[index];
    if (usable) form = ConvertOne(converter, static_cast<char>(c));
    if (form.empty() || form == "?") form.assign(1, Cp437AsciiStandIn(static_cast<unsigned char>(c)));
    widths_[index] = Width(form, utf8);
    shown_[index] = exact_usable && !ConvertOne(exact, static_cast<char>(c)).empty();
  }
  if (exact_usable) iconv_close(exact);
  if (usable) iconv_close(converter);
}

std::size_t ConsoleCharset::Append(std::string_view text, std::size_t columns, std::string& out) const {
  std::size_t used = 0;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const std::size_t width = c < 128 ? 1 : widths_[c - 128];
    if (used + width > columns) break;
    used += width;
    if (c < 128) {
      out.push_back(ch);
    } else {
      out.append(upper_[c - 128]);
    }
  }
  return used;
}

LocaleWordCharset::LocaleWordCharset(const char* codeset) : utf8_(IsUtf8(codeset)) {
  if (IsAscii(codeset)) return;
  const iconv_t converter = iconv_open("CP437", codeset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return;
  iconv_close(converter);
  codeset_ = codeset;
}

std::optional<std::string> LocaleWordCharset::ToCp437(std::string_view word) const {
  if (codeset_.empty()) return std::string(word);
  const iconv_t converter = iconv_open("CP437", codeset_.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(word);
  // Code page 437 has one byte for each character, and no codeset fewer.
  std::string in(word), out(word.size(), '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  std::size_t in_left = in.size(), out_left = out.size();
  const bool converted = iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1) &&
                         iconv(converter, nullptr, nullptr, &out_at, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(converter);
  if (!converted) return std::nullopt;
  out.resize(static_cast<std::size_t>(out_at - out.data()));
  return out;
}

}  // namespace talsift
