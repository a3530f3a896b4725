// Lines broken at their spaces for a narrow screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace talsift {

// `text` as rows of at most `width` characters, broken at its spaces; the
// spaces a row is broken at go with the break. A text that fits is its one
// row, unchanged. Every row begins with the text's indent (its leading
// spaces), or as much of it as leaves room for the longest word; a word
// longer than a row stands alone on its row.
std::vector<std::string> WrapAtSpaces(std::string_view text, std::size_t width);

}  // namespace talsift
