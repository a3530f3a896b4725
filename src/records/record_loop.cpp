// The record loop and the order of the check chain: the line checks of a
// chunk on a worker, the duplicate test on the loop's thread, the writing on
// the writer's, each chunk in the order of the file.
#include "records/record_loop.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "records/chunk_pool.h"
#include "records/name.h"
#include "records/qth.h"

namespace talsift {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBadDatePrefix = "Datum_Greg ! ";
// The key of a line that ends before the date columns: dropped, not reported.
constexpr std::string_view kNoDateKey = "0000";

bool IsColumnTitle(std::string_view line) {
  const std::string_view head = line.substr(0, std::min(line.size(), kMaxTextLength));
  return UpperCase(WordView(head, 1)) == std::string_view("CALL");
}

// Writes what the reader holds of the line beyond `written`, with the pieces
// still to come, and the line end.
void WriteRestOfLine(LineReader& in, std::string_view line, std::size_t written, RecordOutput& out) {
  out.WriteNew(line.substr(written));
  std::string_view piece;
  while (in.NextPiece(piece)) out.WriteNew(piece);
  out.WriteNew(kLineEnd);
}

bool HoldsCr(std::string_view bytes) { return bytes.find('\r') != std::string_view::npos; }

}  // namespace

Verdict JudgeLine(std::string_view head, const LineChecks& checks, DateMemo* memo) {
  Verdict v;
  v.line.Assign(head);
  // An empty line has no date: the age filter would drop it without an entry.
  if (v.line.empty()) {
    v.reason = Reason::kEmptyLine;
    return v;
  }
  v.reason = memo != nullptr ? checks.age.ConnectAgeOk(v.line, *memo) : checks.age.ConnectAgeOk(v.line);
  if (v.reason != Reason::kKept) return v;
  v.reason = JudgeColumns(v.line, v.key, checks);
  return v;
}

Reason JudgeColumns(Text& line, Text& key, const LineChecks& checks) {
  Reason reason = CheckName(line, checks.settings);
  if (reason != Reason::kKept) return reason;
  reason = CheckQTH(line, checks.settings);
  if (reason != Reason::kKept) return reason;
  return CheckCallsign(line, key, checks.settings, checks.lockout);
}

void ReportVerdict(Reason reason, std::string_view line, const LineChecks& checks, ReportSink& report) {
  if (!report.Wanted()) return;
  switch (reason) {
    case Reason::kKept:
    case Reason::kEmptyLine:
    case Reason::kShortName:
      return;
    case Reason::kUnreadableDate: {
      // The refused key, then as much of the line as fits in 77
      // characters; a line that ends before the date gets no such entry.
      const Text key = checks.age.DateKey(line);
      if (key != kNoDateKey) {
        Text entry(kBadDatePrefix);
        entry.Append(key);
        entry.Append(Substring(line, 1, static_cast<int>(kMaxEntryLength - entry.size())));
        report.ReportWrite(entry);
      }
      ReportRejection(report, kAgePrefix, line);
      return;
    }
    case Reason::kTooOld:
      ReportRejection(report, kAgePrefix, line);
      return;
    case Reason::kName:
      ReportRejection(report, kNamePrefix, line);
      return;
    case Reason::kQth:
      ReportRejection(report, kQthPrefix, line);
      return;
    case Reason::kCallsign:
      ReportRejection(report, kCallPrefix, line);
      return;
    case Reason::kLocked:
      if (checks.settings.large_report) ReportRejection(report, kLockPrefix, line);
      return;
    case Reason::kDuplicate:
      ReportRejection(report, kDoubleCallPrefix, line);
      return;
  }
}

Verdict CheckRecord(std::string_view head, const LineChecks& checks, AcceptedCallList& accepted) {
  Verdict v = JudgeLine(head, checks);
  if (v.reason == Reason::kKept) v.reason = CheckDuplicate(v.key, accepted);
  return v;
}

TitleLine CopyColumnTitleLine(LineReader& in, RecordOutput& out) {
  std::string_view line;
  while (in.Next(line)) {
    if (!IsColumnTitle(line)) continue;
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

std::uint32_t EndOf(const std::string& bytes) { return static_cast<std::uint32_t>(bytes.size()); }

// The worker's part: every line of the chunk through the line checks, with
// the bytes each gives to the outputs.
void JudgeChunk(Chunk& c, const LineChecks& checks, bool report_wanted) {
  c.record_count = 0;
  c.kept.clear();
  c.keys.clear();
  c.new_bytes.clear();
  c.list_bytes.clear();
  c.report_bytes.clear();
  c.duplicate_entries.clear();
  EntryBuffer entries(c.report_bytes, report_wanted);
  EntryBuffer duplicate_entries(c.duplicate_entries, report_wanted);
  DateMemo memo;
  std::string_view rest = c.lines;
  while (!rest.empty()) {
    // The beginning of a long line has no line end; its rest follows later.
    const std::string_view raw = c.long_line ? std::exchange(rest, std::string_view()) : TakeLine(rest);
    const std::size_t head = std::min(raw.size(), kMaxTextLength);
    const Verdict v = JudgeLine(raw.substr(0, head), checks, &memo);
    ++c.record_count;
    if (v.reason != Reason::kKept) {
      ReportVerdict(v, checks, entries);
      continue;
    }
    KeptRecord& r = c.kept.emplace_back();
    c.keys.push_back(PackKey(v.key));
    r.report_at = EndOf(c.report_bytes);
    // Should the duplicate test refuse it, its entry is ready here.
    ReportVerdict(Reason::kDuplicate, v.line, checks, duplicate_entries);
    r.duplicate_entry_end = EndOf(c.duplicate_entries);
    c.new_bytes.append(v.line.View());
    c.new_bytes.append(raw.substr(head));
    if (!c.long_line) c.new_bytes.append(kLineEnd);
    if (checks.settings.make_list) {
      c.list_bytes.append(WordView(v.line, 1));
      c.list_bytes.append(kLineEnd);
    }
    r.new_end = EndOf(c.new_bytes);
    r.list_end = EndOf(c.list_bytes);
  }
}

// How far ahead of the duplicate test the slots of the keys are fetched.
constexpr std::size_t kPrefetchDistance = 8;

// The loop thread's part, in the order of the records: the duplicate test,
// and nothing else, as it is the one stage that no other thread can share.
// It touches only the keys: the bytes of the duplicates stay in the chunk.
void FindDuplicates(Chunk& c, AcceptedCallList& accepted, RecordCounters& counters) {
  counters.processed_count += c.record_count;
  c.duplicates.clear();
  const std::uint64_t* const keys = c.keys.data();
  const std::size_t kept = c.keys.size();
  for (std::size_t i = 0; i < kept; ++i) {
    // The hash is cheaper to work out twice than to fetch from memory.
    if (i + kPrefetchDistance < kept) accepted.Prefetch(KeySet::Hash(keys[i + kPrefetchDistance]));
    if (!accepted.InsertHashed(keys[i], KeySet::Hash(keys[i]))) c.duplicates.push_back(static_cast<std::uint32_t>(i));
  }
  counters.saved_count += kept - c.duplicates.size();
  c.processed_after = counters.processed_count;
  c.saved_after = counters.saved_count;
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
void AssembleChunk(Chunk& c) {
  if (c.duplicates.empty()) return;
  c.report_with_duplicates.clear();
  std::size_t new_kept = 0, list_kept = 0;                   // the bytes that stay, moved up
  std::size_t new_from = 0, list_from = 0, report_from = 0;  // the bytes not yet taken
  for (const std::uint32_t d : c.duplicates) {
    const KeptRecord& r = c.kept[d];
    const KeptRecord* before = d == 0 ? nullptr : &c.kept[d - 1];
    KeepBytes(c.new_bytes, new_kept, new_from, before == nullptr ? 0 : before->new_end);
    KeepBytes(c.list_bytes, list_kept, list_from, before == nullptr ? 0 : before->list_end);
    c.report_with_duplicates.append(c.report_bytes, report_from, r.report_at - report_from);
    const std::size_t entry_from = before == nullptr ? 0 : before->duplicate_entry_end;
    c.report_with_duplicates.append(c.duplicate_entries, entry_from, r.duplicate_entry_end - entry_from);
    new_from = r.new_end;
    list_from = r.list_end;
    report_from = r.report_at;
  }
  KeepBytes(c.new_bytes, new_kept, new_from, c.new_bytes.size());
  KeepBytes(c.list_bytes, list_kept, list_from, c.list_bytes.size());
  c.report_with_duplicates.append(c.report_bytes, report_from);
  c.new_bytes.resize(new_kept);
  c.list_bytes.resize(list_kept);
}

// The writer's part: one block for each file, and the rest of a long line
// that stays, piece by piece; that of one that goes is skipped by the next
// read.
void WriteChunk(const Chunk& c, LineReader& in, RecordOutput& out, ReportSink& report) {
  out.WriteNew(c.new_bytes);
  out.WriteList(c.list_bytes);
  report.ReportLines(c.duplicates.empty() ? c.report_bytes : c.report_with_duplicates);
  const bool long_line_stays = c.long_line && !c.new_bytes.empty();
  if (long_line_stays) WriteRestOfLine(in, {}, 0, out);
}

}  // namespace

bool ProcessRecords(LineReader& in, RecordOutput& out, ReportSink& report, ProgressView& progress,
                    const LineChecks& checks, AcceptedCallList& accepted, RecordCounters& counters, unsigned threads,
                    const std::atomic<bool>* stop) {
  progress.ShowLabels();
  threads = std::clamp(threads, 1u, kMaxThreads);
  const bool report_wanted = report.Wanted();
  // Of the threads, one is this, one writes (from two on), and the rest read
  // and judge. Enough chunks that none of them waits for one while the
  // others hold theirs.
  const bool writer_thread = threads >= 2;
  const unsigned workers = threads - (writer_thread ? 2 : 1);
  ChunkPool pool(
      in, workers, workers + 4, [&checks, report_wanted](Chunk& c) { JudgeChunk(c, checks, report_wanted); },
      AssembleChunk);
  ChunkWriter writer(
      writer_thread,
      [&](Chunk& c) {
        pool.WaitAssembled(c);
        WriteChunk(c, in, out, report);
        progress.ShowProcessed(c.processed_after);
        progress.ShowSaved(c.saved_after);
      },
      [&pool](Chunk& c) { pool.Return(c); });
  bool complete = true;
  try {
    while (!writer.Failed()) {
      Chunk* c = pool.Next();
      if (c == nullptr) break;
      FindDuplicates(*c, accepted, counters);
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
