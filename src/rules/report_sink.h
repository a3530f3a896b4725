// Where the checks send their report entries, and the form of the entry for
// a dropped record.
#pragma once

#include <string_view>

#include "support/text.h"

namespace talsift {

// One entry per call. The sink decides whether a report is written at all.
class ReportSink {
 public:
  virtual void ReportWrite(std::string_view text) = 0;
  // False when entries are thrown away anyway, so that callers need not build them.
  virtual bool Wanted() const { return true; }
  // Entries collected elsewhere, each ending in CR LF: by default one
  // ReportWrite each; a sink may take the block whole.
  virtual void ReportLines(std::string_view lines);
  // The RejectionLine of prefix and line, by default built and written with
  // ReportWrite; a sink that collects bytes may put its parts in directly.
  virtual void ReportRejectionLine(std::string_view prefix, std::string_view line);

 protected:
  ~ReportSink() = default;
};

// The reason prefixes of dropped records, 12 characters each.
inline constexpr std::string_view kAgePrefix = "-Age>MaxAge:";
inline constexpr std::string_view kDoubleCallPrefix = "-DoubleCall:";
inline constexpr std::string_view kNamePrefix = "-Name      :";
inline constexpr std::string_view kQthPrefix = "-QTH       :";
inline constexpr std::string_view kCallPrefix = "-Call      :";
inline constexpr std::string_view kLockPrefix = "-Lock      :";

inline constexpr std::size_t kMaxEntryLength = 77;

// The prefix followed by the record line, the whole cut to 77 characters.
Text RejectionLine(std::string_view prefix, std::string_view line);
// The prefix and the part of the line that follow one another in it.
inline std::string_view RejectionPrefix(std::string_view prefix) { return prefix.substr(0, kMaxEntryLength); }
inline std::string_view RejectedPart(std::string_view prefix, std::string_view line) {
  return line.substr(0, kMaxEntryLength - RejectionPrefix(prefix).size());
}

// Builds the RejectionLine and writes it.
inline void ReportRejection(ReportSink& report, std::string_view prefix, std::string_view line) {
  if (report.Wanted()) report.ReportRejectionLine(prefix, line);
}

}  // namespace talsift
