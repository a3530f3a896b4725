// The workers of the record loop, and the order in which their chunks come
// back.
#include "pipeline/chunk_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace talsift {

ChunkPool::ChunkPool(LineReader& in, unsigned workers, std::size_t chunks, Judge judge, Assembly assemble)
    : in_(in), judge_(std::move(judge)), assemble_(std::move(assemble)), chunks_(chunks) {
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
  can_read_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool ChunkPool::ReadAndJudge(std::unique_lock<std::mutex>& hold) {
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
    judged_.notify_all();
    return false;
  }
  if (c.long_line) waiting_for_rest_ = true;
  if (!c.failure_) {
    can_read_.notify_one();  // the next chunk can be read meanwhile
    hold.unlock();
    try {
      judge_(c);
    } catch (...) {
      c.failure_ = std::current_exception();
    }
    hold.lock();
  }
  c.is_judged_ = true;
  judged_.notify_all();
  return true;
}

void ChunkPool::Work() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    can_read_.wait(hold, [this] { return closing_ || !to_assemble_.empty() || (!reading_ && CanRead()); });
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
    assembled_.notify_all();
  }
}

void ChunkPool::Assemble(Chunk& chunk) {
  // Without an assembly there is nothing to wait for.
  if (workers_.empty() || !assemble_) {
    if (assemble_) assemble_(chunk);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    chunk.in_assembly_ = true;
    to_assemble_.push_back(&chunk);
  }
  can_read_.notify_one();
}

void ChunkPool::WaitAssembled(Chunk& chunk) {
  std::unique_lock<std::mutex> hold(lock_);
  assembled_.wait(hold, [&chunk] { return !chunk.in_assembly_; });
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
    if (!reading_ && CanRead()) {
      // Rather than wait for the next chunk, this thread reads and judges
      // one itself, as the only thread there is when there are no workers.
      ReadAndJudge(hold);
      continue;
    }
    judged_.wait(hold);
  }
}

void ChunkPool::Return(Chunk& chunk) {
  {
    std::unique_lock<std::mutex> hold(lock_);
    // A worker may still be assembling it: after a failed write the writer
    // hands chunks back without waiting for them.
    assembled_.wait(hold, [&chunk] { return !chunk.in_assembly_; });
    if (chunk.long_line) waiting_for_rest_ = false;
    free_.push_back(&chunk);
  }
  can_read_.notify_one();
  // Without workers, the loop itself may be waiting to read.
  judged_.notify_all();
}

ChunkWriter::ChunkWriter(bool own_thread, Write write, Done done) : write_(std::move(write)), done_(std::move(done)) {
  if (!own_thread) return;
  // Without a thread of its own, it writes on the caller's.
  try {
    thread_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
  }
}

ChunkWriter::~ChunkWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  put_.notify_all();
  thread_.join();
}

void ChunkWriter::Work() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    put_.wait(hold, [this] { return closing_ || !queue_.empty(); });
    if (closing_) return;
    Chunk& chunk = *queue_.front();
    queue_.pop_front();
    writing_ = true;
    const bool failed = static_cast<bool>(failure_);
    hold.unlock();
    std::exception_ptr failure;
    if (!failed) {
      try {
        write_(chunk);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    done_(chunk);
    hold.lock();
    writing_ = false;
    if (failure && !failure_) failure_ = failure;
    written_.notify_all();
  }
}

void ChunkWriter::Put(Chunk& chunk) {
  if (!thread_.joinable()) {
    write_(chunk);
    done_(chunk);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(&chunk);
  }
  put_.notify_one();
}

bool ChunkWriter::Failed() {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<bool>(failure_);
}

void ChunkWriter::Drain() {
  std::unique_lock<std::mutex> hold(lock_);
  written_.wait(hold, [this] { return queue_.empty() && !writing_; });
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace talsift
