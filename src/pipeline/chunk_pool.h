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

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/line_reader.h"

namespace talsift {

// A condition variable whose waiter first spins a little while, the lock
// released, watching for a change: a hand-off that comes meanwhile costs
// the thread that makes it no system call, and the waiter no sleep. In a
// virtual machine the wake-up of a sleeping thread costs its waker more
// than the duplicate test of a whole chunk. Without `spin` (more threads
// than cores, where a spinner would hold up the thread it waits for), it
// is a plain condition variable.
class HandOff {
 public:
  explicit HandOff(bool spin = true) : spin_(spin) {}
  // Waits, with `hold` held, until ready() is true.
  template <typename Ready>
  void Wait(std::unique_lock<std::mutex>& hold, Ready ready) {
    if (ready()) return;
    if (spin_ && SpinUntilChange(hold, ready)) return;
    changed_.wait(hold, ready);
  }
  // After a change made with the lock held.
  void NotifyOne() {
    changes_.fetch_add(1, std::memory_order_release);
    changed_.notify_one();
  }
  void NotifyAll() {
    changes_.fetch_add(1, std::memory_order_release);
    changed_.notify_all();
  }

 private:
  // Spins, the lock released, and looks at ready() after every change;
  // false when the time for spinning is up.
  template <typename Ready>
  bool SpinUntilChange(std::unique_lock<std::mutex>& hold, Ready& ready) {
    SpinClock clock;
    std::uint64_t seen = changes_.load(std::memory_order_acquire);
    while (true) {
      hold.unlock();
      bool changed = false;
      while (!(changed = changes_.load(std::memory_order_acquire) != seen) && !clock.Up()) Pause();
      hold.lock();
      if (!changed) return ready();
      if (ready()) return true;
      seen = changes_.load(std::memory_order_acquire);
    }
  }
  // The time a waiter spins before it sleeps.
  class SpinClock {
   public:
    SpinClock();
    bool Up();

   private:
    std::int64_t until_ = 0;
    unsigned looks_ = 0;
  };
  static void Pause();

  bool spin_;
  std::condition_variable changed_;
  std::atomic<std::uint64_t> changes_{0};
};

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
  // next worker that is free, before it reads on, or by the thread that
  // waits for it first; without workers, at once.
  // A pool without an assembly takes it as assembled.
  void Assemble(Chunk& chunk);
  // Waits until the chunk is assembled, from any thread; rethrows what
  // assembling it threw.
  void WaitAssembled(Chunk& chunk);

 private:
  void Work();
  // These are called with lock_ held by `hold`, which they release
  // meanwhile. Read reads the next chunk into a free one, in the order of
  // the file; nullptr when nothing was left to read or reading it failed
  // (the chunk then carries the failure). JudgeRead judges a chunk read.
  Chunk* Read(std::unique_lock<std::mutex>& hold);
  void JudgeRead(Chunk& c, std::unique_lock<std::mutex>& hold);
  void ReadAndJudge(std::unique_lock<std::mutex>& hold);
  // Assembles the chunk on this thread when no worker has taken it yet.
  void AssembleHere(Chunk& chunk, std::unique_lock<std::mutex>& hold);
  bool CanRead() const { return input_left_ && !waiting_for_rest_ && !free_.empty(); }

  LineReader& in_;
  Judge judge_;
  Assembly assemble_;
  std::vector<Chunk> chunks_;

  std::mutex lock_;
  bool spin_;          // more cores than threads of the pool and the writer
  HandOff can_read_;   // for the workers
  HandOff judged_;     // for the loop
  HandOff assembled_;  // for the writer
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
// put, each through a number of lanes (a lane a file), and hands each on
// when every lane is done with it, written or not. A lane writes a chunk
// only once the lanes before it have: after a failed write in any lane, the
// chunk and the later ones only go through the lanes after it, and the
// chunks before it are written in every lane, so that the files hold what
// one writer taking the lanes in turn would have written. The lanes run on
// threads of their own, one for all of them, or, without one, at once on
// the caller's.
class ChunkWriter {
 public:
  // Writes a chunk's bytes of one lane, 0 to the count of lanes less one.
  using Write = std::function<void(Chunk&, unsigned lane)>;
  // Hands a chunk on once the writer is done with it.
  using Done = std::function<void(Chunk&)>;

  // With `threads` 0 the lanes run on the caller's thread; otherwise on as
  // many threads as there are lanes at most, the first thread taking the
  // lanes that the others, one lane each, leave. A thread the system cannot
  // give leaves the lanes on the caller's.
  ChunkWriter(unsigned lanes, unsigned threads, Write write, Done done);
  // Stops the threads; what they have not written yet is dropped.
  ~ChunkWriter();
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;

  void Put(Chunk& chunk);
  // True once a write has failed; Drain then rethrows what it threw.
  bool Failed();
  // Waits until every chunk put is through every lane.
  void Drain();

 private:
  // Lanes first_lane to end_lane less one, on a thread of its own.
  struct Stage {
    explicit Stage(bool spin) : put(spin) {}
    unsigned first_lane = 0, end_lane = 0;
    HandOff put;
    // The chunks to write, each with its place among the chunks put.
    std::deque<std::pair<Chunk*, std::uint64_t>> queue;
    bool writing = false;
    std::thread thread;
  };
  void Work(std::size_t stage);
  // Lanes first_lane to end_lane less one for the chunk at `place`, unless a
  // write failed at or before it; called with lock_ held by `hold`, which it
  // releases meanwhile.
  void WriteLanes(unsigned first_lane, unsigned end_lane, Chunk& chunk, std::uint64_t place,
                  std::unique_lock<std::mutex>& hold);
  void Close();

  Write write_;
  Done done_;
  unsigned lanes_;
  std::mutex lock_;
  HandOff written_{false};                      // for Drain, which waits once
  std::vector<std::unique_ptr<Stage>> stages_;  // empty: on the caller's thread
  std::uint64_t put_count_ = 0;
  bool closing_ = false;
  // The place of the chunk whose write failed first, and what it threw.
  std::uint64_t failed_at_ = static_cast<std::uint64_t>(-1);
  std::exception_ptr failure_;
};

}  // namespace talsift
