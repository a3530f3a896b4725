// The record loop: finds the column-title line, runs every record line
// through the check chain (check_chain.h) and the duplicate test
// (duplicates.h), and hands the accepted ones on. The stages of its pipeline
// are in record_loop.cpp, the threads they run on in chunk_pool.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/check_chain.h"
#include "records/key_set.h"
#include "records/line_reader.h"
#include "records/report_sink.h"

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

enum class TitleLine {
  kCopied,
  kMissing,  // no line has the first word CALL; the input is used up
  // The title line holds a CR that does not end it: the export's lines end
  // in CR alone, and its records all went into the title line.
  kCrAlone,
};

// Consumes the preamble and copies the first line whose first word is CALL,
// in any case, to OPER.NEW. After kCrAlone, what was written of the line is
// no OPER.NEW to keep. With title_line, the lines read, the title line
// included, go there: the number of the title line in the file.
TitleLine CopyColumnTitleLine(LineReader& in, RecordOutput& out, std::uint64_t* title_line = nullptr);

// True when the start of an export shows its lines ending in CR alone, as an
// old Mac editor or a transfer that dropped the LFs leaves them: before the
// first LF, if any, a column-title line that a CR alone ends. A CR inside a
// line is data, not a line end, and a CR as the sample's last byte (before
// Ctrl-Z padding) may be a CR LF cut in two: neither makes an export CR
// alone. What the sample does
// not show, CopyColumnTitleLine's kCrAlone still catches.
bool TitleLineEndsInCrAlone(std::string_view sample);

// The record loop reads the records in chunks of whole lines of this size
// (the buffer of the LineReader it is given). A few chunks per thread are in
// flight at a time, whatever the size of the export.
inline constexpr std::size_t kChunkSize = std::size_t{256} << 10;
inline constexpr unsigned kMaxThreads = 16;

// Every line after the column-title line, to the end of the input: each
// record's verdict, its report entries, and the accepted ones to OPER.NEW and
// OPER.LST (with make_list on). accepted holds the CallsignKeys of the
// records accepted so far, and takes those of the records accepted here;
// the records of a key on the keep list of the checks are never duplicates.
// The work is shared out over `threads`
// threads, this one included (1: no other thread at all): the line checks
// on all but two, the duplicate test on this one and the writing on one of
// its own, both in the order of the records, so that the outputs are the
// same for every number of threads. When *stop turns true the loop ends
// after the chunk at hand, with every entry and line of the records before
// it written; the result is then false.
bool ProcessRecords(LineReader& in, RecordOutput& out, ReportSink& report, ProgressView& progress,
                    const LineChecks& checks, KeySet& accepted, RecordCounters& counters, unsigned threads = 1,
                    const std::atomic<bool>* stop = nullptr);

}  // namespace talsift
