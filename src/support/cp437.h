// Plain stand-ins for the characters of code page 437, for a console whose
// character set has no form of them. Data files are never converted.
#pragma once

namespace talsift {

// An ASCII character that stands in for code page 437 character c: a letter
// without its accent or umlaut, the lines of a box as '|', '-', '=' and '+'
// at the corners, a shade or block as '#', and '?' where nothing plain comes
// close. The characters 0-127 stand for themselves.
char Cp437AsciiStandIn(unsigned char c);

}  // namespace talsift
