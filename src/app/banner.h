// The program's name and version as its screens and its report show them.
// The version is the one the build gives (the project's version in CMake).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace talsift {

// "1.09".
std::string_view ProgramVersion();

// "TALSIFT (V1.09)", as the start screen and the report's header show it.
std::string ProgramTitle();

// The start screen's box: the title, the release date and the author.
std::array<std::string, 3> StartBanner();

// The help screen's box, the same text without the brackets.
std::array<std::string, 3> HelpBanner();

}  // namespace talsift
