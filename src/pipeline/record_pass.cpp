// The record pass's pipeline: the check chain on the lines of a chunk on a
// worker, the duplicate test on the pass's thread, the view's assembly on a
// worker again, the view's writing on the writer's, each chunk in the order
// of the file.
#include "pipeline/record_pass.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/chunk_pool.h"
#include "rules/duplicates.h"

namespace talsift {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool HoldsCr(std::string_view bytes) { return bytes.find('\r') != std::string_view::npos; }

}  // namespace

bool IsColumnTitle(std::string_view line) {
  const std::string_view head = line.substr(0, std::min(line.size(), kMaxTextLength));
  return UpperCase(WordView(head, 1)) == std::string_view("CALL");
}

TitleLine CopyColumnTitleLine(LineReader& in, RecordOutput& out, std::uint64_t* title_line) {
  std::string_view line;
  std::uint64_t lines = 0;
  while (in.Next(line)) {
    ++lines;
    if (!IsColumnTitle(line)) continue;
    if (title_line != nullptr) *title_line = lines;
    // The reader has taken off the CR of the line end, and holds back a CR
    // at the end of a piece until it knows what follows: a CR seen here is
    // inside the line.
    bool cr_inside = HoldsCr(line);
    out.WriteNew(line);
    std::string_view piece;
    while (in.NextPiece(piece)) {
      cr_inside = cr_inside || HoldsCr(piece);
      out.WriteNew(piece);
    }
    out.WriteNew(kLineEnd);
    return cr_inside ? TitleLine::kCrAlone : TitleLine::kCopied;
  }
  return TitleLine::kMissing;
}

bool TitleLineEndsInCrAlone(std::string_view sample) {
  // The line ends and Ctrl-Z padding at the very end end nothing that
  // follows.
  while (!sample.empty() && (sample.back() == '\x1A' || sample.back() == '\r' || sample.back() == '\n')) {
    sample.remove_suffix(1);
  }
  std::string_view head = sample.substr(0, sample.find('\n'));
  // Its CR ends the line with the LF after it, or may be the start of one.
  if (head.ends_with('\r')) head.remove_suffix(1);
  // Every piece but the last ends in a CR alone.
  for (std::size_t cr; (cr = head.find('\r')) != std::string_view::npos; head.remove_prefix(cr + 1)) {
    if (IsColumnTitle(head.substr(0, cr))) return true;
  }
  return false;
}

namespace {

// The writer threads of a view of several lanes, and the workers that they
// must leave at least, or the lanes share one.
constexpr unsigned kWriterThreads = 2;
constexpr unsigned kLeastWorkersBesideLanes = 5;

// Below this much of an export one thread does it all: starting the others
// costs more than they would save.
constexpr std::uint64_t kOneThreadBelow = std::uint64_t{512} << 10;
// The threads other than the judging ones: this one and the writers.
constexpr unsigned kThreadsBesideJudging = 1 + kWriterThreads;

// The threads for an export of `size` bytes (0: not known), `asked` at most:
// one below kOneThreadBelow, and no more judging threads than it has chunks.
unsigned ThreadsFor(std::uint64_t size, unsigned asked) {
  if (size == 0) return asked;
  if (size < kOneThreadBelow) return 1;
  const std::uint64_t chunks = (size + kChunkSize - 1) / kChunkSize;
  return static_cast<unsigned>(std::min<std::uint64_t>(asked, chunks + kThreadsBesideJudging));
}

// The duplicate test's key set gets room up front for a key for each this
// many bytes of the export (about half the records of a usual export stay),
// for this many keys at most: it does not grow on the way, which would
// hold up the one thread that makes the test, and a larger export still
// costs no more memory up front.
constexpr std::uint64_t kExportBytesPerKey = 512;
constexpr std::uint64_t kMostKeysUpFront = std::uint64_t{512} << 10;

// What the pass itself keeps of a chunk, at the chunk's index.
struct alignas(kChunkDataAlignment) ChunkKeys {
  // Left by the judging: the count of its records, and the packed
  // CallsignKey of each that the check chain keeps, so that the duplicate
  // test reads nothing else.
  std::size_t record_count = 0;
  std::vector<std::uint64_t> keys;
  // For a key set with marks, the age of each key's record, for its value.
  std::vector<std::uint16_t> ages;
  // With the lines asked for: the place of each key's record in the chunk,
  // and whether the chain keeps it without the keep list too.
  std::vector<std::uint32_t> places;
  std::vector<std::uint8_t> passes_without_list;
  // Left by the duplicate test.
  std::vector<std::uint32_t> duplicates;
  std::uint64_t processed_after = 0, saved_after = 0;
  std::uint64_t first_line = 0;
  std::vector<std::uint64_t> lines;
  DuplicateLines duplicate_lines;
};

// The worker's part: every line of the chunk through the check chain, into
// the view.
void JudgeChunk(const Chunk& c, ChunkKeys& k, const LineChecks& checks, RecordView& view, bool with_lines,
                bool with_ages) {
  k.record_count = 0;
  k.keys.clear();
  k.ages.clear();
  k.places.clear();
  k.passes_without_list.clear();
  view.StartChunk(c.index);
  std::string_view rest = c.lines;
  while (!rest.empty()) {
    // The beginning of a long line has no line end; its rest follows later.
    const std::string_view raw = c.long_line ? std::exchange(rest, std::string_view()) : TakeLine(rest);
    const std::size_t head = std::min(raw.size(), kMaxTextLength);
    const Verdict v = JudgeLine(raw.substr(0, head), checks);
    if (v.reason == Reason::kKept) {
      k.keys.push_back(PackKey(v.key));
      if (with_ages) {
        k.ages.push_back(static_cast<std::uint16_t>(
            std::clamp<std::int32_t>(v.age.value_or(0), 0, static_cast<std::int32_t>(KeySet::kMaxSmallValue))));
      }
      if (with_lines) {
        k.places.push_back(static_cast<std::uint32_t>(k.record_count));
        k.passes_without_list.push_back(v.would_go == Reason::kKept ? 1 : 0);
      }
    }
    ++k.record_count;
    view.Judged(c.index, JudgedRecord{.raw = raw, .continues = c.long_line, .head = head, .verdict = v});
  }
}

// The loop thread's part, in the order of the records: the duplicate test,
// and nothing else, as it is the one stage that no other thread can share.
// With lines, the lines of the records kept too (counted from the title
// line, when there is one), and the keep list's duplicates as if there
// were no list.
void TakeChunk(ChunkKeys& k, KeySet& accepted, const KeySet* keep, RecordCounters& counters, bool with_lines,
               const std::optional<std::uint64_t>& title_line, KeySet& list_accepted) {
  DuplicateLines* lines = nullptr;
  if (with_lines) {
    k.first_line = title_line.value_or(0) + counters.processed_count + 1;
    k.lines.clear();
    for (const std::uint32_t place : k.places) k.lines.push_back(k.first_line + place);
    k.duplicate_lines.lines = k.lines;
    k.duplicate_lines.passes_without_list = k.passes_without_list;
    k.duplicate_lines.list_accepted = &list_accepted;
    lines = &k.duplicate_lines;
  }
  FindDuplicates(k.keys, accepted, k.duplicates, keep, lines, k.ages);
  counters.processed_count += k.record_count;
  counters.saved_count += k.keys.size() - k.duplicates.size();
  k.processed_after = counters.processed_count;
  k.saved_after = counters.saved_count;
}

}  // namespace

bool PassRecords(LineReader& in, RecordView& view, const LineChecks& checks, KeySet& accepted, RecordCounters& counters,
                 const PassOptions& options) {
  const std::uint64_t size = in.SourceSizeHint();
  const unsigned threads = ThreadsFor(size, std::clamp(options.threads, 1u, kMaxThreads));
  // The lines of the records, and what the keep list's records would be
  // without the list, when a view may be given them.
  const bool with_lines = options.title_line.has_value() || checks.keep != nullptr;
  // The keys of the keep list's stations, as if there were no list.
  KeySet list_accepted = KeySet::WithValues();
  // Of the threads, one is this, one writes (from two on, unless the view
  // writes on this one), and the rest read and judge. A writer keeps up
  // with a few workers only: from enough threads on there are two, the
  // last of the view's lanes (the run's report, the most bytes) on a thread
  // of its own. The report's own thread paid; one for OPER.LST too, a fiftieth
  // of the bytes, cost more than it gave, as did a thread that only reads.
  const bool writer_thread = threads >= 2 && !view.WritesOnThePassThread();
  const unsigned lanes = std::max(view.WriteLanes(), 1u);
  const unsigned writer_threads = !writer_thread ? 0
                                  : threads >= 1 + kWriterThreads + kLeastWorkersBesideLanes
                                      ? std::min(lanes, kWriterThreads)
                                      : 1;
  const unsigned workers = threads - 1 - writer_threads;
  // Enough chunks that none of them waits for one while the others hold
  // theirs, and a worker held up by the system leaves the others room; on
  // one thread, one chunk at a time.
  const std::size_t chunks = threads == 1 ? 1 : workers + workers / 2 + 4;
  std::vector<ChunkKeys> keys_of(chunks);
  view.Prepare(chunks);
  const auto settle = [&keys_of, &view](const Chunk& c) {
    const ChunkKeys& k = keys_of[c.index];
    view.Settled(c.index, ChunkOutcome{.duplicates = k.duplicates,
                                       .processed_after = k.processed_after,
                                       .saved_after = k.saved_after,
                                       .first_line = k.first_line,
                                       .kept_lines = k.duplicate_lines.kept_lines,
                                       .list_duplicates = k.duplicate_lines.list_duplicates,
                                       .list_kept_lines = k.duplicate_lines.list_kept_lines});
  };
  const bool settle_on_writer = view.SettlesOnTheWriter();
  ChunkPool pool(
      in, workers, chunks,
      [&keys_of, &checks, &view, with_lines, with_ages = accepted.HoldsMarks()](const Chunk& c) {
        JudgeChunk(c, keys_of[c.index], checks, view, with_lines, with_ages);
      },
      settle_on_writer ? ChunkPool::Assembly() : ChunkPool::Assembly(settle));
  ChunkWriter writer(
      lanes, writer_threads,
      [&pool, &view, &in, &settle, settle_on_writer](Chunk& c, unsigned lane) {
        if (lane != 0) {
          view.WriteLane(lane, c.index);
          return;
        }
        pool.WaitAssembled(c);
        if (settle_on_writer) settle(c);
        view.Write(c.index, in);
      },
      [&pool](Chunk& c) { pool.Return(c); });
  // Once the workers have begun, which judge the first chunks meanwhile.
  accepted.Reserve(static_cast<std::size_t>(std::min(size / kExportBytesPerKey, kMostKeysUpFront)));
  bool complete = true;
  try {
    while (!writer.Failed()) {
      Chunk* c = pool.Next();
      if (c == nullptr) break;
      TakeChunk(keys_of[c->index], accepted, checks.keep, counters, with_lines, options.title_line, list_accepted);
      view.Taken(c->index);
      pool.Assemble(*c);
      writer.Put(*c);
      if (options.stop != nullptr && options.stop->load(std::memory_order_relaxed)) {
        complete = false;
        break;
      }
    }
  } catch (...) {
    // What was taken before the failure is written all the same.
    writer.Drain();
    throw;
  }
  writer.Drain();
  return complete;
}

}  // namespace talsift
