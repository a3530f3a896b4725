// The QTH check (to be implemented).
#include "qth.h"

namespace talsift {
void CheckQTH(Text&, bool&, const RunSettings&, ReportSink&) {}
bool IsLocator(std::string_view) { return false; }
}  // namespace talsift

namespace talsift {

void CollapseSpaceRuns(Text& text) {
  Text out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text.data()[i];
    if (c == ' ' && i > 0 && text.data()[i - 1] == ' ') continue;
    out.Append(c);
  }
  text = out;
}

}  // namespace talsift
