// The name check (to be implemented).
#include "name.h"

namespace talsift {
void CheckName(Text&, bool&, const RunSettings&, ReportSink&) {}
}  // namespace talsift

namespace talsift {

void TidyDash(Text& text) {
  int p = FindText("-", text);
  if (p == 0) return;
  while (p > 1 && text.At(p - 1) == ' ') {
    text.Erase(p - 1, 1);
    --p;
  }
  while (text.At(p + 1) == ' ') text.Erase(p + 1, 1);
}

}  // namespace talsift
