// Code page 437 to UTF-8, for showing the system's texts on a UTF-8 console.
// Data files are never converted.
#pragma once

#include <string>
#include <string_view>

namespace talsift {

// Appends text to out, with the characters 128-255 as their UTF-8 forms;
// 0-127 are copied unchanged (control characters stay controls).
void AppendCp437AsUtf8(std::string_view text, std::string& out);

}  // namespace talsift
