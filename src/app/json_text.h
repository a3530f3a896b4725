// The pieces of the JSON objects that --why and --changes write: strings of
// code page 437 text in UTF-8, and fields added one after the other.
#pragma once

#include <string>
#include <string_view>

namespace talsift {

// A JSON string of code page 437 text, in UTF-8, its control characters
// escaped.
std::string JsonString(std::string_view text);

// "name":value after what json holds, with a comma when it holds a field
// already (anything after its opening brace); value is JSON as it stands.
void AddJsonField(std::string& json, std::string_view name, std::string_view value);

}  // namespace talsift
