// JSON strings and fields.
#include "app/json_text.h"

#include <cstdio>

#include "support/controls.h"
#include "support/cp437.h"

namespace talsift {

// Builds the quoted string byte by byte; AddJsonField escapes nothing, so a text value must pass
// through here first.
std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += text[i];
    } else if (IsControlByte(c)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      json += escape;
    } else {
      AppendCp437AsUtf8(text.substr(i, 1), json);
    }
  }
  json += '"';
  return json;
}

void AddJsonField(std::string& json, std::string_view name, std::string_view value) {
  // Only the last character is looked at: a string value whose text ends in "{" still ends in its
  // quote, so the comma is added.
  if (!json.empty() && json.back() != '{') json += ',';
  json += '"';
  json += name;
  json += "\":";
  json += value;
}

}  // namespace talsift
