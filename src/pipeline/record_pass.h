// The record pass: finds the column-title line, runs every record line
// through the check chain (check_chain.h) and the duplicate test
// (duplicates.h), and hands every record to its view: the run's writers,
// the preview's tally, the --why listing. The stages of its pipeline are in
// record_pass.cpp, the threads they run on in chunk_pool.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "rules/check_chain.h"
#include "rules/key_set.h"
#include "rules/report_sink.h"
#include "rules/verdict.h"
#include "support/line_reader.h"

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

// The column-title line: its first word is CALL, in any case.
bool IsColumnTitle(std::string_view line);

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

// One record of a chunk as the check chain judged it, given on the worker
// that judged it.
struct JudgedRecord {
  // As read: the whole line without its line end, or the beginning of a
  // line longer than a chunk, whose rest is still in the reader.
  std::string_view raw;
  bool continues = false;
  // The checks saw raw's first `head` characters; the verdict's line is
  // those as they left them, raw's bytes after them follow unchanged.
  std::size_t head = 0;
  const Verdict& verdict;
};

// What the duplicate test made of a chunk once the pass took it, in the
// order of the file.
struct ChunkOutcome {
  // The duplicates, by their places among the chunk's records that the
  // check chain keeps, ascending.
  std::span<const std::uint32_t> duplicates;
  // The counters once the chunk is taken.
  std::uint64_t processed_after = 0;
  std::uint64_t saved_after = 0;
  // With a keep list, its records that would be duplicates without the
  // list, by their places as the duplicates'. For a pass given the title
  // line (PassOptions): the line of the chunk's first record in the export;
  // for each duplicate, and each of those of the keep list, the line of the
  // record of its key that stays.
  std::uint64_t first_line = 0;
  std::span<const std::uint64_t> kept_lines;
  std::span<const std::uint32_t> list_duplicates;
  std::span<const std::uint64_t> list_kept_lines;
};

struct PassOptions {
  unsigned threads = 1;
  const std::atomic<bool>* stop = nullptr;
  // The line of the column-title line in the export, for a view that names
  // the records by their lines (ChunkOutcome); the pass's `accepted` is then
  // a set with values (KeySet::WithValues).
  std::optional<std::uint64_t> title_line;
};

// A consumer of the record pass: what the run writes, what a preview shows.
// The pass keeps a fixed set of chunks going round; a view keeps what it
// makes of a chunk at the chunk's index (0 to the count Prepare gives less
// one) and gets each chunk's records, and then its outcome and its turn to
// write, in the order of the file. What a view throws ends the pass.
class RecordView {
 public:
  // Before the first record: how many chunks go round.
  virtual void Prepare(std::size_t chunks) = 0;
  // On a worker: the chunk at `index` begins, then each of its records, in
  // the order of the file, as the chain judged it.
  virtual void StartChunk(std::size_t index) = 0;
  virtual void Judged(std::size_t index, const JudgedRecord& record) = 0;
  // On a worker, once the duplicate test has taken the chunk; for a view
  // whose Settled does little (SettlesOnTheWriter), on the writer's thread
  // right before Write, which spares the chunk a turn through a worker.
  virtual void Settled(std::size_t index, const ChunkOutcome& outcome) = 0;
  virtual bool SettlesOnTheWriter() const { return false; }
  // A view whose Write does little has it done on the pass's own thread,
  // and the thread that would write judges records instead.
  virtual bool WritesOnThePassThread() const { return false; }
  // On the pass's own thread, right after the duplicate test took the
  // chunk and before it takes the next: a view may use the key set the
  // pass was given here, and only here.
  virtual void Taken(std::size_t /*index*/) {}
  // On the writer's thread, chunk after chunk in the order of the file. The
  // rest of a line that continues can be read from `in` here, piece by
  // piece; what is left of it, the reader skips.
  virtual void Write(std::size_t index, LineReader& in) = 0;
  // A view that writes several files writes each in a lane of its own:
  // Write is lane 0, WriteLane the lanes 1 to WriteLanes() less one. A
  // chunk goes through the lanes in their order, each lane chunk after
  // chunk in the order of the file, on a thread of its own where the pass
  // has enough of them; after a failed write in a lane, the lanes after it
  // get nothing more.
  virtual unsigned WriteLanes() const { return 1; }
  virtual void WriteLane(unsigned /*lane*/, std::size_t /*index*/) {}

 protected:
  ~RecordView() = default;
};

// The one pass over the records: every line after the column-title line,
// to the end of the input, through the check chain and the duplicate test,
// into `view`. accepted holds the CallsignKeys of the records accepted so
// far, and takes those of the records accepted here; the records of a key
// on the keep list of the checks are never duplicates. The work is shared
// out over `threads` threads, this one included (1: no other thread at
// all): the line checks on all but two, the duplicate test on this one and
// the writing on one of its own, both in the order of the records, so that
// what the view is given is the same for every number of threads. When
// *stop turns true the pass ends after the chunk at hand, with every chunk
// before it written; the result is then false.
bool PassRecords(LineReader& in, RecordView& view, const LineChecks& checks, KeySet& accepted, RecordCounters& counters,
                 const PassOptions& options);

}  // namespace talsift
