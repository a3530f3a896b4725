// The chunk pool and the ordered writer on their own: the lines of an input
// go round in chunks, are judged on the workers, taken and assembled in the
// order of the file and written in it, for every number of threads; a
// failure in any stage and a loop that stops early lose nothing before them
// and hang nothing.
#include "pipeline/chunk_pool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/line_reader.h"

namespace talsift {
namespace {

constexpr std::size_t kBuffer = LineReader::kMinBufferSize;

// Numbered lines of 20 to 80 bytes, CR LF each; with long_every, every such
// line is longer than the reader's buffer, several times over.
std::string Lines(std::size_t count, std::size_t long_every = 0) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    const std::size_t length = long_every != 0 && i % long_every == long_every - 1 ? 3 * kBuffer + i : 20 + i % 61;
    while (line.size() < length) line.push_back(static_cast<char>('a' + line.size() % 26));
    text += line + "\r\n";
  }
  return text;
}

// The pool and the writer as the record pass uses them: the judging copies
// each chunk's lines on its worker, the assembly copies them again, the
// writer writes them and the rest of a long line, and the loop takes the
// chunks in between. What the stage `failing` throws at the chunk that
// begins with fail_at ends the loop; with stop_after, the loop stops taking
// chunks after so many.
struct PoolRun {
  enum class Stage { kNone, kJudge, kAssemble, kWrite };
  unsigned workers = 0;
  bool writer_thread = false;
  // With more lanes than one, lane 0 writes as above and every other lane
  // the chunk's bytes as read, into a string of its own; with lane_threads,
  // each lane on a thread of its own. A write fails in failing_lane.
  unsigned lanes = 1;
  bool lane_threads = false;
  unsigned failing_lane = 0;
  Stage failing = Stage::kNone;
  std::string fail_at;
  std::size_t stop_after = static_cast<std::size_t>(-1);
  // Without it, the writer writes what the judging left.
  bool assembly = true;

  std::string written;
  std::vector<std::string> lane_written;  // lanes 1 on, at lane - 1
  std::size_t taken = 0;
  std::string failure;

  void Go(const std::string& input) {
    MemorySource source(input, 100);  // short reads, as from a pipe
    LineReader in(source, kBuffer);
    const std::size_t chunks = workers + 4;
    // What each stage leaves of a chunk, at its index.
    std::vector<std::string> judged(chunks), assembled(chunks);
    const auto fails = [this](Stage stage, const Chunk& c) { return failing == stage && c.lines.starts_with(fail_at); };
    ChunkPool pool(
        in, workers, chunks,
        [&](const Chunk& c) {
          if (fails(Stage::kJudge, c)) throw std::runtime_error("judge");
          judged[c.index] = std::string(c.lines);
        },
        assembly ? ChunkPool::Assembly([&](const Chunk& c) {
          if (fails(Stage::kAssemble, c)) throw std::runtime_error("assemble");
          assembled[c.index] = judged[c.index];
        })
                 : ChunkPool::Assembly());
    lane_written.assign(lanes - 1, "");
    ChunkWriter writer(
        lanes,
        lane_threads    ? lanes
        : writer_thread ? 1
                        : 0,
        [&](Chunk& c, unsigned lane) {
          const bool write_fails = fails(Stage::kWrite, c) && lane == failing_lane;
          if (lane != 0) {
            if (write_fails) throw std::runtime_error("write");
            lane_written[lane - 1] += judged[c.index];
            return;
          }
          pool.WaitAssembled(c);
          if (write_fails) throw std::runtime_error("write");
          written += assembly ? assembled[c.index] : judged[c.index];
          if (!c.long_line) return;
          std::string_view piece;
          while (in.NextPiece(piece)) written += piece;
          written += "\r\n";
        },
        [&pool](Chunk& c) { pool.Return(c); });
    try {
      try {
        while (!writer.Failed() && taken < stop_after) {
          Chunk* c = pool.Next();
          if (c == nullptr) break;
          ++taken;
          pool.Assemble(*c);
          writer.Put(*c);
        }
      } catch (...) {
        writer.Drain();
        throw;
      }
      writer.Drain();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
};

// The input as the reader splits it into chunks, each chunk's bytes; with
// heads, only those of a long line that the chunk holds.
std::vector<std::string> ChunksOf(const std::string& input, bool heads = false) {
  MemorySource source(input, 100);
  LineReader in(source, kBuffer);
  std::vector<std::string> chunks;
  std::unique_ptr<char[]> buffer = in.NewBuffer();
  std::string_view lines;
  while (in.NextChunk(buffer, lines)) {
    std::string chunk(lines);
    if (in.Continues() && !heads) {
      std::string_view piece;
      while (in.NextPiece(piece)) chunk += piece;
      chunk += "\r\n";
    }
    chunks.push_back(chunk);
  }
  return chunks;
}

struct Threads {
  unsigned workers;
  bool writer_thread;
};
constexpr Threads kThreads[] = {{0, false}, {0, true}, {1, false}, {1, true}, {3, true}, {8, true}};

PoolRun On(const Threads& t) {
  PoolRun run;
  run.workers = t.workers;
  run.writer_thread = t.writer_thread;
  return run;
}

std::string Trace(const Threads& t) {
  return std::to_string(t.workers) + " workers, " + (t.writer_thread ? "a writer thread" : "no writer thread");
}

// Every byte of the input comes out in its order, long lines whole, for
// every set of threads, with an assembly and without.
TEST(ChunkPool, WritesEveryChunkInTheOrderOfTheFile) {
  const struct {
    const char* name;
    std::string input;
  } kInputs[] = {
      {"short lines", Lines(2000)},
      {"long lines among them", Lines(300, 7)},
      {"nothing but long lines", Lines(20, 1)},
      {"a last line without its end", Lines(500) + "the end"},
      {"no line at all", ""},
  };
  for (const auto& input : kInputs) {
    SCOPED_TRACE(input.name);
    for (const Threads& t : kThreads) {
      for (const bool assembly : {true, false}) {
        SCOPED_TRACE(Trace(t) + (assembly ? ", an assembly" : ", no assembly"));
        PoolRun run = On(t);
        run.assembly = assembly;
        run.Go(input.input);
        EXPECT_EQ(run.failure, "");
        EXPECT_EQ(run.written, input.input);
        EXPECT_EQ(run.taken, ChunksOf(input.input).size());
      }
    }
  }
}

// A failure in any stage comes to the loop's thread; the chunks before the
// one that failed are written, whole and in order, and nothing after it.
TEST(ChunkPool, AFailureInAnyStageEndsTheLoopWithTheChunksBeforeItWritten) {
  const std::string input = Lines(1500, 50);
  const std::vector<std::string> chunks = ChunksOf(input);
  ASSERT_GT(chunks.size(), 20u);
  constexpr std::size_t kFailing = 9;
  std::string before;
  for (std::size_t i = 0; i < kFailing; ++i) before += chunks[i];
  const std::string fail_at = chunks[kFailing].substr(0, chunks[kFailing].find(' ', 5));
  const struct {
    PoolRun::Stage stage;
    const char* what;
  } kStages[] = {
      {PoolRun::Stage::kJudge, "judge"}, {PoolRun::Stage::kAssemble, "assemble"}, {PoolRun::Stage::kWrite, "write"}};
  for (const auto& s : kStages) {
    SCOPED_TRACE(s.what);
    for (const Threads& t : kThreads) {
      SCOPED_TRACE(Trace(t));
      PoolRun run = On(t);
      run.failing = s.stage;
      run.fail_at = fail_at;
      run.Go(input);
      EXPECT_EQ(run.failure, s.what);
      EXPECT_EQ(run.written, before);
    }
  }
}

// A loop that stops taking chunks, with more of them judged and on their way,
// has written exactly the chunks it took, and the pool and the writer go
// without waiting for the rest of the input.
TEST(ChunkPool, StoppedMidWayItHasWrittenExactlyTheChunksItTook) {
  const std::string input = Lines(3000, 40);
  const std::vector<std::string> chunks = ChunksOf(input);
  for (const std::size_t stop_after : {std::size_t{1}, std::size_t{6}, chunks.size() / 2}) {
    SCOPED_TRACE(stop_after);
    std::string taken;
    for (std::size_t i = 0; i < stop_after; ++i) taken += chunks[i];
    for (const Threads& t : kThreads) {
      SCOPED_TRACE(Trace(t));
      PoolRun run = On(t);
      run.stop_after = stop_after;
      run.Go(input);
      EXPECT_EQ(run.failure, "");
      EXPECT_EQ(run.taken, stop_after);
      EXPECT_EQ(run.written, taken);
    }
  }
}

// With a lane for each file, each lane gets every chunk in the order of the
// file. A write that fails in one lane leaves that lane and the ones after
// it with exactly the chunks before the failing one, and the lanes before
// it with that chunk too, as one writer taking the lanes in turn would.
TEST(ChunkPool, EveryLaneWritesTheChunksInOrderAndAFailureInOneStopsTheLanesAfterIt) {
  const std::string input = Lines(1500, 50);
  const std::vector<std::string> chunks = ChunksOf(input);
  const std::vector<std::string> heads = ChunksOf(input, true);
  ASSERT_GT(chunks.size(), 20u);
  constexpr std::size_t kFailing = 9;
  std::string before, heads_before;
  for (std::size_t i = 0; i < kFailing; ++i) {
    before += chunks[i];
    heads_before += heads[i];
  }
  std::string all_heads;
  for (const std::string& head : heads) all_heads += head;
  const std::string fail_at = chunks[kFailing].substr(0, chunks[kFailing].find(' ', 5));
  for (const Threads& t : kThreads) {
    for (const bool lane_threads : {false, true}) {
      SCOPED_TRACE(Trace(t) + (lane_threads ? ", a thread a lane" : ""));
      PoolRun whole = On(t);
      whole.lanes = 3;
      whole.lane_threads = lane_threads;
      whole.Go(input);
      EXPECT_EQ(whole.failure, "");
      EXPECT_EQ(whole.written, input);
      EXPECT_EQ(whole.lane_written, std::vector<std::string>(2, all_heads));
      for (const unsigned failing_lane : {0u, 1u, 2u}) {
        SCOPED_TRACE(failing_lane);
        PoolRun run = On(t);
        run.lanes = 3;
        run.lane_threads = lane_threads;
        run.failing = PoolRun::Stage::kWrite;
        run.failing_lane = failing_lane;
        run.fail_at = fail_at;
        run.Go(input);
        EXPECT_EQ(run.failure, "write");
        if (failing_lane == 0) {
          EXPECT_EQ(run.written, before);
        } else {
          EXPECT_TRUE(run.written.starts_with(before + chunks[kFailing]));
        }
        for (unsigned lane = 1; lane < 3; ++lane) {
          if (lane < failing_lane) {
            EXPECT_TRUE(run.lane_written[lane - 1].starts_with(heads_before + heads[kFailing]));
          } else {
            EXPECT_EQ(run.lane_written[lane - 1], heads_before);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace talsift
