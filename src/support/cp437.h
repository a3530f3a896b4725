// Code page 437 in other character sets: its UTF-8 forms, for the tests and
// tools that read the system's tables as text, and plain ASCII stand-ins for
// a console whose character set has no form of a character. Data files are
// never converted.
#pragma once

#include <string>
#include <string_view>

namespace talsift {

// Appends text to out, with the characters 128-255 as their UTF-8 forms;
// 0-127 are copied unchanged (control characters stay controls).
void AppendCp437AsUtf8(std::string_view text, std::string& out);

// An ASCII character that stands in for code page 437 character c: a letter
// without its accent or umlaut, the lines of a box as '|', '-', '=' and '+'
// at the corners, a shade or block as '#', and '?' where nothing plain comes
// close. The characters 0-127 stand for themselves.
char Cp437AsciiStandIn(unsigned char c);

}  // namespace talsift
