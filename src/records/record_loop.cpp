// The record loop's pipeline: the check chain on the lines of a chunk on a
// worker, the duplicate test on the loop's thread, the assembly on a worker
// again, the writing on the writer's, each chunk in the order of the file.
#include "records/record_loop.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "records/chunk_pool.h"
#include "records/duplicates.h"

namespace talsift {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsColumnTitle(std::string_view line) {
  const std::string_view head = line.substr(0, std::min(line.size(), kMaxTextLength));
  return UpperCase(WordView(head, 1)) == std::string_view("CALL");
}

// Writes the pieces of a long line still to come, and the line end.
void WriteRestOfLine(LineReader& in, RecordOutput& out) {
  std::string_view piece;
  while (in.NextPiece(piece)) out.WriteNew(piece);
  out.WriteNew(kLineEnd);
}

bool HoldsCr(std::string_view bytes) { return bytes.find('\r') != std::string_view::npos; }

}  // namespace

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

// Collects a chunk's report entries, CR LF each.
class EntryBuffer final : public ReportSink {
 public:
  EntryBuffer(std::string& bytes, bool wanted) : bytes_(bytes), wanted_(wanted) {}
  void ReportWrite(std::string_view text) override {
    bytes_.append(text);
    bytes_.append(kLineEnd);
  }
  // The same bytes as the RejectionLine, without building it first.
  void ReportRejectionLine(std::string_view prefix, std::string_view line) override {
    bytes_.append(RejectionPrefix(prefix));
    bytes_.append(RejectedPart(prefix, line));
    bytes_.append(kLineEnd);
  }
  bool Wanted() const override { return wanted_; }

 private:
  std::string& bytes_;
  bool wanted_;
};

// A record of a judged chunk that the check chain keeps: its bytes lie in
// the chunk's buffers between the previous kept record's ends and its own;
// the entries of the dropped records before it end at report_at. Its key is
// in the chunk's `keys`, at the same place.
struct KeptRecord {
  std::uint32_t new_end = 0;
  std::uint32_t list_end = 0;
  std::uint32_t report_at = 0;
  std::uint32_t duplicate_entry_end = 0;  // its entry, should it be a duplicate
};

// What the stages make of one chunk, kept at the chunk's index; the buffers
// keep their room from chunk to chunk.
struct alignas(kChunkDataAlignment) ChunkRecords {
  // Left by the judging.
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
  // their place in `kept`, and the counters once the chunk is taken, for the
  // live display.
  std::vector<std::uint32_t> duplicates;
  std::uint64_t processed_after = 0, saved_after = 0;
  // Left by the assembly after it, on a worker: the duplicates' lines taken
  // out of new_bytes and list_bytes, and, when there are any, the report
  // bytes with their entries in place among the others.
  std::string report_with_duplicates;
};

std::uint32_t EndOf(const std::string& bytes) { return static_cast<std::uint32_t>(bytes.size()); }

// The worker's part: every line of the chunk through the check chain, with
// the bytes each gives to the outputs.
void JudgeChunk(const Chunk& c, ChunkRecords& r, const LineChecks& checks, bool report_wanted) {
  r.record_count = 0;
  r.kept.clear();
  r.keys.clear();
  r.new_bytes.clear();
  r.list_bytes.clear();
  r.report_bytes.clear();
  r.duplicate_entries.clear();
  EntryBuffer entries(r.report_bytes, report_wanted);
  EntryBuffer duplicate_entries(r.duplicate_entries, report_wanted);
  std::string_view rest = c.lines;
  while (!rest.empty()) {
    // The beginning of a long line has no line end; its rest follows later.
    const std::string_view raw = c.long_line ? std::exchange(rest, std::string_view()) : TakeLine(rest);
    const std::size_t head = std::min(raw.size(), kMaxTextLength);
    const Verdict v = JudgeLine(raw.substr(0, head), checks);
    ++r.record_count;
    if (v.reason != Reason::kKept) {
      ReportVerdict(v, checks, entries);
      continue;
    }
    KeptRecord& k = r.kept.emplace_back();
    r.keys.push_back(PackKey(v.key));
    k.report_at = EndOf(r.report_bytes);
    // Should the duplicate test refuse it, its entry is ready here.
    ReportVerdict(Reason::kDuplicate, v.line, checks, duplicate_entries);
    k.duplicate_entry_end = EndOf(r.duplicate_entries);
    r.new_bytes.append(v.line.View());
    r.new_bytes.append(raw.substr(head));
    if (!c.long_line) r.new_bytes.append(kLineEnd);
    if (checks.settings.make_list) {
      r.list_bytes.append(WordView(v.line, 1));
      r.list_bytes.append(kLineEnd);
    }
    k.new_end = EndOf(r.new_bytes);
    k.list_end = EndOf(r.list_bytes);
  }
}

// The loop thread's part, in the order of the records: the duplicate test,
// and nothing else, as it is the one stage that no other thread can share.
// It touches only the keys: the bytes of the duplicates stay in the chunk.
void TakeChunk(ChunkRecords& r, KeySet& accepted, const KeySet* keep, RecordCounters& counters) {
  FindDuplicates(r.keys, accepted, r.duplicates, keep);
  counters.processed_count += r.record_count;
  counters.saved_count += r.keys.size() - r.duplicates.size();
  r.processed_after = counters.processed_count;
  r.saved_after = counters.saved_count;
}

// Moves the bytes from..to of `bytes` down to `kept`, the end of the bytes
// that stay, unless they are there already.
void KeepBytes(std::string& bytes, std::size_t& kept, std::size_t from, std::size_t to) {
  if (to <= from) return;
  if (kept != from) std::memmove(bytes.data() + kept, bytes.data() + from, to - from);
  kept += to - from;
}

// The assembly by the duplicate test's outcome, on a worker: a duplicate's
// line goes from the chunk's OPER.NEW and OPER.LST bytes, and the entry the
// judging made ready for it into the report bytes in its place, so that
// the writer has one block for each file.
void AssembleChunk(ChunkRecords& r) {
  if (r.duplicates.empty()) return;
  r.report_with_duplicates.clear();
  std::size_t new_kept = 0, list_kept = 0;                   // the bytes that stay, moved up
  std::size_t new_from = 0, list_from = 0, report_from = 0;  // the bytes not yet taken
  for (const std::uint32_t d : r.duplicates) {
    const KeptRecord& k = r.kept[d];
    const KeptRecord* before = d == 0 ? nullptr : &r.kept[d - 1];
    KeepBytes(r.new_bytes, new_kept, new_from, before == nullptr ? 0 : before->new_end);
    KeepBytes(r.list_bytes, list_kept, list_from, before == nullptr ? 0 : before->list_end);
    r.report_with_duplicates.append(r.report_bytes, report_from, k.report_at - report_from);
    const std::size_t entry_from = before == nullptr ? 0 : before->duplicate_entry_end;
    r.report_with_duplicates.append(r.duplicate_entries, entry_from, k.duplicate_entry_end - entry_from);
    new_from = k.new_end;
    list_from = k.list_end;
    report_from = k.report_at;
  }
  KeepBytes(r.new_bytes, new_kept, new_from, r.new_bytes.size());
  KeepBytes(r.list_bytes, list_kept, list_from, r.list_bytes.size());
  r.report_with_duplicates.append(r.report_bytes, report_from);
  r.new_bytes.resize(new_kept);
  r.list_bytes.resize(list_kept);
}

// The writer's part: one block for each file, and the rest of a long line
// that stays, piece by piece; that of one that goes is skipped by the next
// read.
void WriteChunk(const Chunk& c, const ChunkRecords& r, LineReader& in, RecordOutput& out, ReportSink& report) {
  out.WriteNew(r.new_bytes);
  out.WriteList(r.list_bytes);
  report.ReportLines(r.duplicates.empty() ? r.report_bytes : r.report_with_duplicates);
  const bool long_line_stays = c.long_line && !r.new_bytes.empty();
  if (long_line_stays) WriteRestOfLine(in, out);
}

}  // namespace

bool ProcessRecords(LineReader& in, RecordOutput& out, ReportSink& report, ProgressView& progress,
                    const LineChecks& checks, KeySet& accepted, RecordCounters& counters, unsigned threads,
                    const std::atomic<bool>* stop) {
  progress.ShowLabels();
  threads = std::clamp(threads, 1u, kMaxThreads);
  const bool report_wanted = report.Wanted();
  // Of the threads, one is this, one writes (from two on), and the rest read
  // and judge. Enough chunks that none of them waits for one while the
  // others hold theirs.
  const bool writer_thread = threads >= 2;
  const unsigned workers = threads - (writer_thread ? 2 : 1);
  const std::size_t chunks = workers + 4;
  std::vector<ChunkRecords> records(chunks);
  ChunkPool pool(
      in, workers, chunks,
      [&records, &checks, report_wanted](const Chunk& c) { JudgeChunk(c, records[c.index], checks, report_wanted); },
      [&records](const Chunk& c) { AssembleChunk(records[c.index]); });
  ChunkWriter writer(
      writer_thread,
      [&](Chunk& c) {
        pool.WaitAssembled(c);
        const ChunkRecords& r = records[c.index];
        WriteChunk(c, r, in, out, report);
        progress.ShowProcessed(r.processed_after);
        progress.ShowSaved(r.saved_after);
      },
      [&pool](Chunk& c) { pool.Return(c); });
  bool complete = true;
  try {
    while (!writer.Failed()) {
      Chunk* c = pool.Next();
      if (c == nullptr) break;
      TakeChunk(records[c->index], accepted, checks.keep, counters);
      pool.Assemble(*c);
      writer.Put(*c);
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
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
  if (complete) progress.Finish(counters.processed_count, counters.saved_count);
  return complete;
}

}  // namespace talsift
