// Chunks of record lines, the worker threads that read and judge them, and
// the thread that writes them.
//
// Each worker takes the next chunk of whole lines from the reader (one
// worker reads at a time, so the chunks keep the order of the file), judges
// its lines with every check that needs only the line, and leaves, per
// record, its reason and the bytes it gives to OPER.NEW, OPER.LST and the
// report. The thread of the record loop takes the chunks back in the order
// of the file and makes the duplicate test, which needs that order, on the
// keys alone; a worker then assembles the chunk's bytes by its outcome, and
// the writer writes the chunks in the same order. A fixed set of chunks
// goes round, so memory stays the same whatever the size of the export.
//
// A pool without workers, and a writer without its thread, do the same
// steps on the loop's thread, one chunk at a time: no thread at all.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "records/line_reader.h"
#include "records/verdict.h"

namespace talsift {

// A record of a judged chunk that the line checks keep: its bytes lie in the
// chunk's buffers between the previous kept record's ends and its own; the
// entries of the dropped records before it end at report_at. Its key is in
// the chunk's `keys`, at the same place.
struct KeptRecord {
  std::uint32_t new_end = 0;
  std::uint32_t list_end = 0;
  std::uint32_t report_at = 0;
  std::uint32_t duplicate_entry_end = 0;  // its entry, should it be a duplicate
};

// What the preview's judging leaves of one record for its tally (see
// preview_records.h): the reason it goes whatever the Max_Age, or kKept
// when the checks that do not depend on Max_Age let it pass; its age in
// days, -1 without a readable date; for a record that passes, its packed
// CallsignKey.
struct PreviewFact {
  std::uint64_t key = 0;
  std::int32_t age = -1;
  Reason reason = Reason::kKept;
};

struct Chunk {
  std::unique_ptr<char[]> buffer;  // the bytes read, which `lines` views
  std::string_view lines;
  // The chunk is the beginning of one line longer than a chunk; the rest of
  // it is still in the reader, which waits until the loop has taken it.
  bool long_line = false;

  // Left by the judging; the buffers keep their room from chunk to chunk.
  std::size_t record_count = 0;
  std::vector<KeptRecord> kept;
  // The packed CallsignKey of each kept record, apart, so that the
  // duplicate test reads nothing else.
  std::vector<std::uint64_t> keys;
  std::string new_bytes;          // each kept line as the checks left it, CR LF
  std::string list_bytes;         // the first word of each kept line, CR LF
  std::string report_bytes;       // the entries of the dropped lines, CR LF
  std::string duplicate_entries;  // the entry of each kept line as a duplicate
  // Left by the duplicate test: the kept records that are duplicates, by
  // their place in `kept`.
  std::vector<std::uint32_t> duplicates;
  // Left by the assembly after it, on a worker: the duplicates' lines taken
  // out of new_bytes and list_bytes, and, when there are any, the report
  // bytes with their entries in place among the others.
  std::string report_with_duplicates;
  bool assembling = false;  // handed to a worker and not done; under the pool's lock
  std::exception_ptr failure;
  bool judged = false;  // under the pool's lock
  // The counters once the chunk is taken, for the live display.
  std::uint64_t processed_after = 0, saved_after = 0;
  // Left by the preview's judging instead, one for each record.
  std::vector<PreviewFact> preview;
};

class ChunkPool {
 public:
  using Judge = std::function<void(Chunk&)>;

  // `chunks` chunks go round; each has a buffer of the reader's size.
  ChunkPool(LineReader& in, unsigned workers, std::size_t chunks, Judge judge, Judge assemble = {});
  // Lets every worker finish the chunk it holds, then joins them.
  ~ChunkPool();
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  // The next chunk in the order of the file, judged; nullptr at the end of
  // the input. Rethrows what reading or judging it threw. The chunk is the
  // caller's until Return.
  Chunk* Next();
  // Gives a chunk back, from any thread, once it is assembled. For a long
  // line, the caller has read or left the rest of the line first, and the
  // reader goes on after it.
  void Return(Chunk& chunk);

  // Hands a chunk the caller has taken from Next on to be assembled: by the
  // next worker that is free, before it reads on; without workers, at once.
  void Assemble(Chunk& chunk);
  // Waits until the chunk is assembled, from any thread; rethrows what
  // assembling it threw.
  void WaitAssembled(Chunk& chunk);

 private:
  void Work();
  // Reads the next chunk and judges it; false when nothing was left to read.
  // Called with lock_ held by `hold`, which it releases meanwhile.
  bool ReadAndJudge(std::unique_lock<std::mutex>& hold);
  bool CanRead() const { return input_left_ && !waiting_for_rest_ && !free_.empty(); }

  LineReader& in_;
  Judge judge_;
  Judge assemble_;
  std::vector<Chunk> chunks_;

  std::mutex lock_;
  std::condition_variable can_read_;   // for the workers
  std::condition_variable judged_;     // for the loop
  std::condition_variable assembled_;  // for the writer
  std::deque<Chunk*> to_assemble_;
  std::vector<Chunk*> free_;
  std::deque<Chunk*> in_order_;  // read, in the order of the file
  bool reading_ = false;         // a thread is in the reader
  bool input_left_ = true;
  bool waiting_for_rest_ = false;  // a long line's rest is the loop's to take
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

// The last stage of the record loop: writes the chunks in the order they are
// put, on a thread of its own or, without one, at once on the caller's, and
// hands each on when it is done with it, written or not: after a failed
// write the later chunks only go through.
class ChunkWriter {
 public:
  using Write = std::function<void(Chunk&)>;

  ChunkWriter(bool own_thread, Write write, Write done);
  // Stops the thread; what it has not written yet is dropped.
  ~ChunkWriter();
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;

  void Put(Chunk& chunk);
  // True once a write has failed; Drain then rethrows what it threw.
  bool Failed();
  // Waits until every chunk put is written.
  void Drain();

 private:
  void Work();

  Write write_;
  Write done_;
  std::mutex lock_;
  std::condition_variable put_;
  std::condition_variable written_;
  std::deque<Chunk*> queue_;
  bool writing_ = false;
  bool closing_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace talsift
