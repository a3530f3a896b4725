// Chunks of record lines, the worker threads that read and judge them, and
// the thread that writes them.
//
// Each worker takes the next chunk of whole lines from the reader (one
// worker reads at a time, so the chunks keep the order of the file) and
// judges its lines: the record loop has the check chain make, per record,
// its reason and the bytes it gives to OPER.NEW, OPER.LST and the report.
// The loop's thread takes the chunks back in the order of the file and makes
// the duplicate test, which needs that order, on the keys alone; a worker
// then assembles the chunk's bytes by its outcome, and the writer writes the
// chunks in the same order. A fixed set of chunks goes round, so memory
// stays the same whatever the size of the export.
//
// A pool without workers, and a writer without its thread, do the same
// steps on the loop's thread, one chunk at a time: no thread at all.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "support/line_reader.h"

namespace talsift {

// A chunk, and what a stage keeps of it, are written by the thread that
// holds the chunk: aligned to this, two chunks never share a cache line,
// which two threads would otherwise pass to and fro on every record.
inline constexpr std::size_t kChunkDataAlignment = 64;

// A chunk of whole lines as the pool reads it. What a stage makes of a
// chunk it keeps beside it, in a table of its own with a place for each of
// the pool's chunks, at the chunk's index: the pool knows nothing of it.
class alignas(kChunkDataAlignment) Chunk {
 public:
  std::string_view lines;  // in the chunk's buffer
  // The chunk is the beginning of one line longer than a chunk; the rest of
  // it is still in the reader, which waits until the loop has taken it.
  bool long_line = false;
  std::size_t index = 0;  // 0 to the pool's count of chunks less one

 private:
  friend class ChunkPool;
  std::unique_ptr<char[]> buffer_;  // the bytes read, which `lines` views
  // Under the pool's lock: judged; handed to a worker to be assembled and
  // not done yet; what reading, judging or assembling it threw.
  bool is_judged_ = false;
  bool in_assembly_ = false;
  std::exception_ptr failure_;
};

class ChunkPool {
 public:
  // Makes what a stage needs of a chunk's lines, on the thread that has
  // read them.
  using Judge = std::function<void(const Chunk&)>;
  // Puts a chunk's results together once the loop has taken it, on a
  // worker that is free.
  using Assembly = std::function<void(const Chunk&)>;

  // `chunks` chunks go round, one at least, with the indexes 0 to chunks - 1;
  // each has a buffer of the reader's size.
  ChunkPool(LineReader& in, unsigned workers, std::size_t chunks, Judge judge, Assembly assemble = {});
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
  // A pool without an assembly takes it as assembled.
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
  Assembly assemble_;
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
  // Writes a chunk's bytes.
  using Write = std::function<void(Chunk&)>;
  // Hands a chunk on once the writer is done with it.
  using Done = std::function<void(Chunk&)>;

  ChunkWriter(bool own_thread, Write write, Done done);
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
  Done done_;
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
