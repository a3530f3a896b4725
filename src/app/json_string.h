// The one JSON string writer of the program's JSON output: --preview's,
// --why's and the run's result.
#pragma once

#include <string>
#include <string_view>

namespace talsift {

// A JSON string, in double quotes, of code page 437 text: UTF-8, with '"'
// and '\' escaped and every control character as \u00XX.
std::string JsonString(std::string_view text);

}  // namespace talsift
