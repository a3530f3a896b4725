// The record loop: finds the column-title line, runs every record line
// through the check chain and hands the accepted ones on.
#pragma once

#include <cstdint>
#include <string_view>

#include "age.h"
#include "callsign.h"
#include "duplicates.h"
#include "line_reader.h"
#include "report_sink.h"
#include "settings.h"
#include "text.h"

namespace talsift {

// Where accepted records go. A write that fails is the sink's to raise.
class RecordOutput {
 public:
  // Bytes of OPER.NEW as they are; the record loop writes the line ends.
  virtual void WriteNew(std::string_view bytes) = 0;
  // One line of OPER.LST.
  virtual void WriteList(std::string_view callsign) = 0;

 protected:
  ~RecordOutput() = default;
};

// The two live counters; how often they are drawn is the view's choice.
class ProgressView {
 public:
  virtual void ShowLabels() = 0;
  virtual void ShowProcessed(std::uint64_t count) = 0;
  virtual void ShowSaved(std::uint64_t count) = 0;
  // Final values drawn, then both rows cleared.
  virtual void Finish(std::uint64_t processed, std::uint64_t saved) = 0;

 protected:
  ~ProgressView() = default;
};

struct RecordCounters {
  std::uint64_t ProcessedCount = 0;
  std::uint64_t SavedCount = 0;
};

// The program-wide state of the check chain.
struct CheckChain {
  const RunSettings& settings;
  ReportSink& report;
  const ConnectAgeFilter& age;
  const LockoutTable& lockout;
  AcceptedCallList& accepted;
  bool FirstAccepted = true;
};

// Runs one record line through the chain; true when it is to be kept. The
// name and QTH checks may rewrite their columns of line.
bool CheckRecord(Text& line, CheckChain& chain);

// Consumes the preamble and copies the first line whose first word is CALL,
// in any case, to OPER.NEW. False when there is none (the input is used up).
bool CopyColumnTitleLine(LineReader& in, RecordOutput& out);

// Every line after the column-title line, to the end of the input.
void ProcessRecords(LineReader& in, RecordOutput& out, ProgressView& progress, CheckChain& chain,
                    RecordCounters& counters);

}  // namespace talsift
