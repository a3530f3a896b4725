// The RejectionLine format.
#include "rules/report_sink.h"

namespace talsift {

void ReportSink::ReportLines(std::string_view lines) {
  while (!lines.empty()) {
    const std::size_t end = lines.find("\r\n");
    ReportWrite(lines.substr(0, end));
    // An unterminated last entry gives npos, where end + 2 would wrap to 1, so the whole rest is
    // removed.
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 2);
  }
}

void ReportSink::ReportRejectionLine(std::string_view prefix, std::string_view line) {
  ReportWrite(RejectionLine(prefix, line));
}

Text RejectionLine(std::string_view prefix, std::string_view line) {
  Text entry(RejectionPrefix(prefix));
  // A 12-character prefix leaves room for 65 characters of the line, one of 77 or more for none.
  entry.Append(RejectedPart(prefix, line));
  return entry;
}

}  // namespace talsift
