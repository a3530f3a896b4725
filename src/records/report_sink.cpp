// The RejectionLine format.
#include "report_sink.h"

namespace talsift {

Text RejectionLine(std::string_view prefix, std::string_view line) {
  Text entry(prefix);
  entry.Append(line);
  entry.Truncate(kMaxEntryLength);
  return entry;
}

}  // namespace talsift
