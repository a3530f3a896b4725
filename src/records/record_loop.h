// The record loop: finds the column-title line, runs every record line
// through the check chain and hands the accepted ones on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/age.h"
#include "records/callsign.h"
#include "records/duplicates.h"
#include "records/line_reader.h"
#include "records/report_sink.h"
#include "records/settings.h"
#include "records/verdict.h"
#include "support/text.h"

namespace talsift {

// Where accepted records go. A write that fails is the sink's to raise.
class RecordOutput {
 public:
  // Bytes of OPER.NEW and of OPER.LST as they are, in large blocks; the
  // record loop writes the line ends.
  virtual void WriteNew(std::string_view bytes) = 0;
  virtual void WriteList(std::string_view bytes) = 0;

 protected:
  ~RecordOutput() = default;
};

// The two live counters, given after every chunk of records; how often they
// are drawn is the view's choice.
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
  std::uint64_t processed_count = 0;
  std::uint64_t saved_count = 0;
};

// What the checks of a record line read: the run settings, the age filter
// and the lockout list, all left as they are.
struct LineChecks {
  const RunSettings& settings;
  const ConnectAgeFilter& age;
  const LockoutTable& lockout;
};

// The verdict on one record line: kept, or the reason it is dropped, with the
// line as the name and QTH checks left it (the line the report entry, OPER.NEW
// and OPER.LST show) and the CallsignKey, formed when the callsign check ran.
struct Verdict {
  Reason reason = Reason::kKept;
  Text line;
  Text key;
};

// The checks that need only the line, in the order of the chain: an empty
// line, the connect age, the Name, the QTH, the callsign and the lockout
// list. The first one that drops the line gives the verdict; the later ones
// do not run. head is the line's first 255 characters. A thread that judges
// many lines gives its own memo of the dates' verdicts.
Verdict JudgeLine(std::string_view head, const LineChecks& checks, DateMemo* memo = nullptr);

// The checks of JudgeLine after the connect age, which depend neither on
// Max_Age nor on the records before: the Name, the QTH, the callsign and the
// lockout list, on a non-empty line. The reason of the first that drops the
// line, or kKept with key formed.
Reason JudgeColumns(Text& line, Text& key, const LineChecks& checks);

// The report entries that belong to a verdict; none for a kept record, an
// empty line or a short name, a lockout entry only with the large report.
void ReportVerdict(Reason reason, std::string_view line, const LineChecks& checks, ReportSink& report);
inline void ReportVerdict(const Verdict& verdict, const LineChecks& checks, ReportSink& report) {
  ReportVerdict(verdict.reason, verdict.line, checks, report);
}

// The whole chain on one line: JudgeLine, then the duplicate test for a line
// it keeps, which remembers the key of a record it keeps.
Verdict CheckRecord(std::string_view head, const LineChecks& checks, AcceptedCallList& accepted);

enum class TitleLine {
  kCopied,
  kMissing,  // no line has the first word CALL; the input is used up
  // The title line holds a CR that does not end it: the export's lines end
  // in CR alone, and its records all went into the title line.
  kCrAlone,
};

// Consumes the preamble and copies the first line whose first word is CALL,
// in any case, to OPER.NEW. After kCrAlone, what was written of the line is
// no OPER.NEW to keep.
TitleLine CopyColumnTitleLine(LineReader& in, RecordOutput& out);

// The record loop reads the records in chunks of whole lines of this size
// (the buffer of the LineReader it is given). A few chunks per thread are in
// flight at a time, whatever the size of the export.
inline constexpr std::size_t kChunkSize = std::size_t{256} << 10;
inline constexpr unsigned kMaxThreads = 16;

// Every line after the column-title line, to the end of the input: each
// record's verdict, its report entries, and the accepted ones to OPER.NEW and
// OPER.LST (with make_list on). The work is shared out over `threads`
// threads, this one included (1: no other thread at all): the line checks
// on all but two, the duplicate test on this one and the writing on one of
// its own, both in the order of the records, so that the outputs are the
// same for every number of threads. When *stop turns true the loop ends
// after the chunk at hand, with every entry and line of the records before
// it written; the result is then false.
bool ProcessRecords(LineReader& in, RecordOutput& out, ReportSink& report, ProgressView& progress,
                    const LineChecks& checks, AcceptedCallList& accepted, RecordCounters& counters,
                    unsigned threads = 1, const std::atomic<bool>* stop = nullptr);

}  // namespace talsift
