// The workers of the record loop, and the order in which their chunks come
// back.
#include "pipeline/chunk_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace talsift {

namespace {

constexpr std::int64_t kSpinNanoseconds = 50'000;

std::int64_t Nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A waiter spins while the threads of the loop have a core each.
bool CoresForAll(unsigned threads) { return std::thread::hardware_concurrency() >= threads; }

}  // namespace

HandOff::SpinClock::SpinClock() : until_(Nanoseconds() + kSpinNanoseconds) {}

bool HandOff::SpinClock::Up() {
  // The clock costs more than a pause: it is read every few.
  constexpr unsigned kLooksPerReading = 16;
  return ++looks_ % kLooksPerReading == 0 && Nanoseconds() >= until_;
}

void HandOff::Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

ChunkPool::ChunkPool(LineReader& in, unsigned workers, std::size_t chunks, Judge judge, Assembly assemble)
    : in_(in),
      judge_(std::move(judge)),
      assemble_(std::move(assemble)),
      chunks_(chunks),
      spin_(CoresForAll(workers + 2)),
      can_read_(spin_),
      judged_(spin_),
      assembled_(spin_) {
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    Chunk& c = chunks_[i];
    c.index = i;
    c.buffer_ = in_.NewBuffer();
    free_.push_back(&c);
  }
  workers_.reserve(workers);
  // A thread the system cannot give (a limit on processes or on address
  // space) leaves its part to the others, down to this thread alone: the
  // outputs are the same however many there are.
  try {
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  }
}

ChunkPool::~ChunkPool() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  can_read_.NotifyAll();
  for (std::thread& worker : workers_) worker.join();
}

Chunk* ChunkPool::Read(std::unique_lock<std::mutex>& hold) {
  Chunk& c = *free_.back();
  free_.pop_back();
  c.is_judged_ = false;
  c.failure_ = nullptr;
  // In the queue before it is read: one reader at a time keeps the order.
  in_order_.push_back(&c);
  reading_ = true;
  hold.unlock();
  bool got = false;
  try {
    got = in_.NextChunk(c.buffer_, c.lines);
    c.long_line = got && in_.Continues();
  } catch (...) {
    c.failure_ = std::current_exception();
  }
  hold.lock();
  reading_ = false;
  if (!got || c.failure_) input_left_ = false;
  if (!got && !c.failure_) {
    in_order_.pop_back();
    free_.push_back(&c);
    judged_.NotifyAll();
    return nullptr;
  }
  if (c.long_line) waiting_for_rest_ = true;
  if (c.failure_) {
    c.is_judged_ = true;
    judged_.NotifyAll();
    return nullptr;
  }
  return &c;
}

void ChunkPool::JudgeRead(Chunk& c, std::unique_lock<std::mutex>& hold) {
  hold.unlock();
  try {
    judge_(c);
  } catch (...) {
    c.failure_ = std::current_exception();
  }
  hold.lock();
  c.is_judged_ = true;
  judged_.NotifyAll();
}

void ChunkPool::ReadAndJudge(std::unique_lock<std::mutex>& hold) {
  Chunk* c = Read(hold);
  if (c == nullptr) return;
  can_read_.NotifyOne();  // the next chunk can be read meanwhile
  JudgeRead(*c, hold);
}

void ChunkPool::Work() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    can_read_.Wait(hold, [this] { return closing_ || !to_assemble_.empty() || (!reading_ && CanRead()); });
    if (closing_) return;
    if (to_assemble_.empty()) {
      ReadAndJudge(hold);
      continue;
    }
    // A chunk the writer waits for comes before one to read.
    Chunk& c = *to_assemble_.front();
    to_assemble_.pop_front();
    hold.unlock();
    try {
      if (assemble_) assemble_(c);
    } catch (...) {
      c.failure_ = std::current_exception();
    }
    hold.lock();
    c.in_assembly_ = false;
    assembled_.NotifyAll();
  }
}

void ChunkPool::Assemble(Chunk& chunk) {
  // Without an assembly there is nothing to wait for.
  if (workers_.empty() || !assemble_) {
    if (assemble_) assemble_(chunk);
    return;
  }
  // No worker is woken for it: one that looks for work takes it first, and
  // the writer, should none have begun it by the time it needs it, does it
  // itself. The loop's thread, which no other can stand in for, hands it
  // on without a wake-up.
  std::lock_guard<std::mutex> hold(lock_);
  chunk.in_assembly_ = true;
  to_assemble_.push_back(&chunk);
}

void ChunkPool::AssembleHere(Chunk& chunk, std::unique_lock<std::mutex>& hold) {
  const auto queued = std::find(to_assemble_.begin(), to_assemble_.end(), &chunk);
  if (queued == to_assemble_.end()) return;
  to_assemble_.erase(queued);
  hold.unlock();
  try {
    assemble_(chunk);
  } catch (...) {
    chunk.failure_ = std::current_exception();
  }
  hold.lock();
  chunk.in_assembly_ = false;
}

void ChunkPool::WaitAssembled(Chunk& chunk) {
  std::unique_lock<std::mutex> hold(lock_);
  AssembleHere(chunk, hold);
  assembled_.Wait(hold, [&chunk] { return !chunk.in_assembly_; });
  if (chunk.failure_) std::rethrow_exception(std::exchange(chunk.failure_, nullptr));
}

Chunk* ChunkPool::Next() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    if (!in_order_.empty() && in_order_.front()->is_judged_) {
      Chunk* c = in_order_.front();
      in_order_.pop_front();
      hold.unlock();
      if (c->failure_) std::rethrow_exception(c->failure_);
      return c;
    }
    if (in_order_.empty() && !input_left_) return nullptr;
    if (workers_.empty() && !reading_ && CanRead()) {
      // Without workers, this thread reads and judges every chunk itself.
      // With them it waits: the duplicate test, which no other thread can
      // share, is then the whole of its part.
      ReadAndJudge(hold);
      continue;
    }
    judged_.Wait(hold, [this] {
      return (!in_order_.empty() && in_order_.front()->is_judged_) || (in_order_.empty() && !input_left_) ||
             (workers_.empty() && !reading_ && CanRead());
    });
  }
}

void ChunkPool::Return(Chunk& chunk) {
  {
    std::unique_lock<std::mutex> hold(lock_);
    // A worker may still be assembling it, or none may have begun: after a
    // failed write the writer hands chunks back without waiting for them.
    AssembleHere(chunk, hold);
    assembled_.Wait(hold, [&chunk] { return !chunk.in_assembly_; });
    if (chunk.long_line) waiting_for_rest_ = false;
    free_.push_back(&chunk);
  }
  can_read_.NotifyOne();
  // Without workers, the loop itself may be waiting to read.
  judged_.NotifyAll();
}

ChunkWriter::ChunkWriter(unsigned lanes, unsigned threads, Write write, Done done)
    : write_(std::move(write)), done_(std::move(done)), lanes_(std::max(lanes, 1u)) {
  if (threads == 0) return;
  // The first thread takes the lanes the others leave, the others one each.
  const unsigned stages = std::min(threads, lanes_);
  const unsigned first_stage_lanes = lanes_ - stages + 1;
  for (unsigned s = 0; s < stages; ++s) {
    auto stage = std::make_unique<Stage>(CoresForAll(stages));
    stage->first_lane = s == 0 ? 0 : first_stage_lanes + s - 1;
    stage->end_lane = first_stage_lanes + s;
    stages_.push_back(std::move(stage));
  }
  try {
    for (std::size_t s = 0; s < stages_.size(); ++s) stages_[s]->thread = std::thread([this, s] { Work(s); });
  } catch (const std::system_error&) {
    // Without all of its threads, it writes on the caller's.
    Close();
    stages_.clear();
  }
}

ChunkWriter::~ChunkWriter() { Close(); }

void ChunkWriter::Close() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  for (const std::unique_ptr<Stage>& stage : stages_) {
    stage->put.NotifyAll();
    if (stage->thread.joinable()) stage->thread.join();
  }
}

void ChunkWriter::WriteLanes(unsigned first_lane, unsigned end_lane, Chunk& chunk, std::uint64_t place,
                             std::unique_lock<std::mutex>& hold) {
  if (place >= failed_at_) return;
  hold.unlock();
  std::exception_ptr failure;
  try {
    for (unsigned lane = first_lane; lane < end_lane; ++lane) write_(chunk, lane);
  } catch (...) {
    failure = std::current_exception();
  }
  hold.lock();
  // The lanes after it see the failure before they see the chunk.
  if (failure && place < failed_at_) {
    failed_at_ = place;
    failure_ = failure;
  }
}

void ChunkWriter::Work(std::size_t s) {
  Stage& stage = *stages_[s];
  Stage* const next = s + 1 < stages_.size() ? stages_[s + 1].get() : nullptr;
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    stage.put.Wait(hold, [this, &stage] { return closing_ || !stage.queue.empty(); });
    if (closing_) return;
    const auto [chunk, place] = stage.queue.front();
    stage.queue.pop_front();
    stage.writing = true;
    WriteLanes(stage.first_lane, stage.end_lane, *chunk, place, hold);
    if (next != nullptr) {
      next->queue.emplace_back(chunk, place);
      next->put.NotifyOne();
    } else {
      hold.unlock();
      done_(*chunk);
      hold.lock();
    }
    stage.writing = false;
    written_.NotifyAll();
  }
}

void ChunkWriter::Put(Chunk& chunk) {
  std::unique_lock<std::mutex> hold(lock_);
  const std::uint64_t place = put_count_++;
  if (stages_.empty()) {
    WriteLanes(0, lanes_, chunk, place, hold);
    hold.unlock();
    done_(chunk);
    return;
  }
  stages_.front()->queue.emplace_back(&chunk, place);
  stages_.front()->put.NotifyOne();
}

bool ChunkWriter::Failed() {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<bool>(failure_);
}

void ChunkWriter::Drain() {
  std::unique_lock<std::mutex> hold(lock_);
  written_.Wait(hold, [this] {
    return std::all_of(stages_.begin(), stages_.end(),
                       [](const std::unique_ptr<Stage>& stage) { return stage->queue.empty() && !stage->writing; });
  });
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace talsift
