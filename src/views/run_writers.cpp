// The run's view of the record pass: each chunk's bytes of OPER.NEW,
// OPER.LST and the report, made on the worker that judged the chunk and put
// right by the duplicate test's outcome, then written a block per file.
#include "views/run_writers.h"

#include <cstring>
#include <string>
#include <vector>

#include "pipeline/chunk_pool.h"
#include "views/view_pair.h"

namespace talsift {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Writes the pieces of a long line still to come, and the line end.
void WriteRestOfLine(LineReader& in, RecordOutput& out) {
  std::string_view piece;
  while (in.NextPiece(piece)) out.WriteNew(piece);
  out.WriteNew(kLineEnd);
}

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
// the entries of the dropped records before it end at report_at.
struct KeptRecord {
  std::uint32_t new_end = 0;
  std::uint32_t list_end = 0;
  std::uint32_t report_at = 0;
  std::uint32_t duplicate_entry_end = 0;  // its entry, should it be a duplicate
};

// What the run's writers make of one chunk; the buffers keep their room
// from chunk to chunk.
struct alignas(kChunkDataAlignment) ChunkRecords {
  // Left by the judging.
  std::vector<KeptRecord> kept;
  std::string new_bytes;          // each kept line as the checks left it, CR LF
  std::string list_bytes;         // the first word of each kept line, CR LF
  std::string report_bytes;       // the entries of the dropped lines, CR LF
  std::string duplicate_entries;  // the entry of each kept line as a duplicate
  bool long_line = false;
  // Left by the assembly after the duplicate test, on a worker: the
  // duplicates' lines taken out of new_bytes and list_bytes, and, when there
  // are any, the report bytes with their entries in place among the others;
  // the counters for the live display.
  bool any_duplicates = false;
  std::string report_with_duplicates;
  std::uint64_t processed_after = 0, saved_after = 0;
  // The chunk's records by reason: counted by the judging, put right by
  // the duplicate test's outcome, added to the run's by the writer.
  RunReasons reasons;
};

std::uint32_t EndOf(const std::string& bytes) { return static_cast<std::uint32_t>(bytes.size()); }

// Moves the bytes from..to of `bytes` down to `kept`, the end of the bytes
// that stay, unless they are there already.
void KeepBytes(std::string& bytes, std::size_t& kept, std::size_t from, std::size_t to) {
  if (to <= from) return;
  if (kept != from) std::memmove(bytes.data() + kept, bytes.data() + from, to - from);
  kept += to - from;
}

// The run's view: OPER.NEW, OPER.LST, the report and the live counters.
class RunWriters final : public RecordView {
  static constexpr unsigned kListLane = 1;
  static constexpr unsigned kLanes = 3;  // the report's is the last

 public:
  RunWriters(RecordOutput& out, ReportSink& report, ProgressView& progress, const LineChecks& checks,
             RunReasons& reasons)
      : out_(out),
        report_(report),
        progress_(progress),
        checks_(checks),
        report_wanted_(report.Wanted()),
        reasons_(reasons) {}

  void Prepare(std::size_t chunks) override { records_.resize(chunks); }

  void StartChunk(std::size_t index) override {
    ChunkRecords& r = records_[index];
    r.kept.clear();
    r.new_bytes.clear();
    r.list_bytes.clear();
    r.report_bytes.clear();
    r.duplicate_entries.clear();
    r.reasons = {};
  }

  // The bytes each record gives to the outputs.
  void Judged(std::size_t index, const JudgedRecord& record) override {
    ChunkRecords& r = records_[index];
    const Verdict& v = record.verdict;
    r.long_line = record.continues;
    ++r.reasons.records[static_cast<std::size_t>(v.reason)];
    if (v.would_go != Reason::kKept) ++r.reasons.kept_by_list;
    if (v.reason != Reason::kKept) {
      EntryBuffer entries(r.report_bytes, report_wanted_);
      ReportVerdict(v, checks_, entries);
      return;
    }
    KeptRecord& k = r.kept.emplace_back();
    k.report_at = EndOf(r.report_bytes);
    // Should the duplicate test refuse it, its entry is ready here.
    EntryBuffer duplicate_entries(r.duplicate_entries, report_wanted_);
    ReportVerdict(Reason::kDuplicate, v.line, checks_, duplicate_entries);
    k.duplicate_entry_end = EndOf(r.duplicate_entries);
    r.new_bytes.append(v.line.View());
    r.new_bytes.append(record.raw.substr(record.head));
    if (!record.continues) r.new_bytes.append(kLineEnd);
    if (checks_.settings.make_list) {
      r.list_bytes.append(WordView(v.line, 1));
      r.list_bytes.append(kLineEnd);
    }
    k.new_end = EndOf(r.new_bytes);
    k.list_end = EndOf(r.list_bytes);
  }

  // The assembly by the duplicate test's outcome: a duplicate's line goes
  // from the chunk's OPER.NEW and OPER.LST bytes, and the entry the judging
  // made ready for it into the report bytes in its place, so that the writer
  // has one block for each file.
  void Settled(std::size_t index, const ChunkOutcome& outcome) override {
    ChunkRecords& r = records_[index];
    r.processed_after = outcome.processed_after;
    r.saved_after = outcome.saved_after;
    r.any_duplicates = !outcome.duplicates.empty();
    r.reasons.records[static_cast<std::size_t>(Reason::kKept)] -= outcome.duplicates.size();
    r.reasons.records[static_cast<std::size_t>(Reason::kDuplicate)] += outcome.duplicates.size();
    // Kept by the list alone as the duplicates they would be without it.
    r.reasons.kept_by_list += outcome.list_duplicates.size();
    if (!r.any_duplicates) return;
    r.report_with_duplicates.clear();
    std::size_t new_kept = 0, list_kept = 0;                   // the bytes that stay, moved up
    std::size_t new_from = 0, list_from = 0, report_from = 0;  // the bytes not yet taken
    for (const std::uint32_t d : outcome.duplicates) {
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

  // A lane for each file: OPER.NEW, with the rest of a long line that
  // stays, piece by piece (that of one that goes is skipped by the next
  // read); OPER.LST; the report and then the live counters, whose drawing
  // writes out the report's buffer.
  unsigned WriteLanes() const override { return kLanes; }

  void Write(std::size_t index, LineReader& in) override {
    const ChunkRecords& r = records_[index];
    out_.WriteNew(r.new_bytes);
    const bool long_line_stays = r.long_line && !r.new_bytes.empty();
    if (long_line_stays) WriteRestOfLine(in, out_);
  }

  void WriteLane(unsigned lane, std::size_t index) override {
    const ChunkRecords& r = records_[index];
    if (lane == kListLane) {
      out_.WriteList(r.list_bytes);
      return;
    }
    report_.ReportLines(r.any_duplicates ? r.report_with_duplicates : r.report_bytes);
    progress_.ShowProcessed(r.processed_after);
    progress_.ShowSaved(r.saved_after);
    for (std::size_t i = 0; i < kReasonCount; ++i) reasons_.records[i] += r.reasons.records[i];
    reasons_.kept_by_list += r.reasons.kept_by_list;
  }

 private:
  RecordOutput& out_;
  ReportSink& report_;
  ProgressView& progress_;
  const LineChecks& checks_;
  bool report_wanted_;
  RunReasons& reasons_;
  std::vector<ChunkRecords> records_;
};

}  // namespace

bool ProcessRecords(LineReader& in, RecordOutput& out, ReportSink& report, ProgressView& progress,
                    const LineChecks& checks, KeySet& accepted, RecordCounters& counters, unsigned threads,
                    const RunPassExtras& extras) {
  progress.ShowLabels();
  RunReasons uncounted;
  RunWriters writers(out, report, progress, checks, extras.reasons != nullptr ? *extras.reasons : uncounted);
  ViewPair both(writers, extras.beside != nullptr ? *extras.beside : writers);
  RecordView& view = extras.beside != nullptr ? static_cast<RecordView&>(both) : writers;
  const bool complete = PassRecords(in, view, checks, accepted, counters,
                                    {.threads = threads, .stop = extras.stop, .title_line = extras.title_line});
  if (complete) progress.Finish(counters.processed_count, counters.saved_count);
  return complete;
}

}  // namespace talsift
