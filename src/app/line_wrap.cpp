// Lines broken at their spaces.
#include "app/line_wrap.h"

#include <algorithm>

namespace talsift {

std::vector<std::string> WrapAtSpaces(std::string_view text, std::size_t width) {
  if (text.size() <= width) return {std::string(text)};
  const std::size_t lead = std::min(text.find_first_not_of(' '), text.size());
  std::string_view rest = text.substr(lead);
  std::size_t longest = 0;
  for (std::size_t at = 0; at < rest.size();) {
    const std::size_t end = std::min(rest.find(' ', at), rest.size());
    longest = std::max(longest, end - at);
    at = end + 1;
  }
  const std::string indent(width > longest ? std::min(lead, width - longest) : 0, ' ');
  const std::size_t room = width - std::min(width, indent.size());
  std::vector<std::string> rows;
  while (!rest.empty()) {
    if (rest.size() <= room) {
      rows.push_back(indent + std::string(rest));
      break;
    }
    // The last space that leaves the row within its room, or else the first
    // one after a word too long for it.
    std::size_t cut = rest.rfind(' ', room);
    if (cut == std::string_view::npos) cut = rest.find(' ');
    if (cut == std::string_view::npos) {
      rows.push_back(indent + std::string(rest));
      break;
    }
    const std::size_t next = std::min(rest.find_first_not_of(' ', cut), rest.size());
    while (cut > 0 && rest[cut - 1] == ' ') --cut;
    rows.push_back(indent + std::string(rest.substr(0, cut)));
    rest.remove_prefix(next);
  }
  return rows;
}

}  // namespace talsift
