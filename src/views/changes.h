// What tonight changes: the OPER.NEW the record pass gives, station by
// station, against an OPER.NEW that stands (or any file of its form). A
// station is the callsign column as written, columns 1-12 without the
// spaces at their ends: DL1ABC and DL1ABC-7 are two stations, as they are
// two records of the host.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/record_pass.h"
#include "rules/callsign_lists.h"
#include "rules/callsign_rules.h"
#include "rules/check_chain.h"
#include "rules/verdict.h"
#include "support/line_reader.h"
#include "support/text.h"
#include "views/preview_tally.h"
#include "views/why.h"

namespace talsift {

// The heads of lines read again from a file: each the first kLineHeadSize
// bytes of its line (all the checks see, and one more), without its line
// end.
constexpr std::size_t kLineHeadSize = kMaxTextLength + 1;
struct LineHeads {
  std::string_view operator[](std::size_t k) const {
    const std::size_t from = k == 0 ? 0 : ends[k - 1];
    return std::string_view(heads).substr(from, ends[k] - from);
  }
  std::string heads;
  std::vector<std::uint32_t> ends;
  std::string span;  // the bytes of the last read, kept for its room
};

// Reads the heads of the lines of `source` that begin at `offsets` (in
// ascending order; one may come more than once) into `out`, in few reads at
// a place: lines closer than kSpanGap to the one before share a read, and
// none is longer than kSpanLimit. A last line without a line end loses a CR
// at its end, as the reading of the table takes it.
constexpr std::size_t kSpanGap = 4096;
constexpr std::size_t kSpanLimit = std::size_t{1} << 18;
void ReadLineHeads(ByteSource& source, std::span<const std::uint64_t> offsets, LineHeads& out);

// The key of the station hash and of the name and QTH digest: drawn from the
// system's random source once a run, so that nothing written in a record can
// aim at two stations, or two names, that hash alike. What a run lists does
// not depend on it. SetHashKey is for tests, before any table is built.
void SetHashKey(std::uint64_t k0, std::uint64_t k1);

// The stations of the old file, each held as its callsign as written, the
// place of its line in the file and a digest of its name and QTH, never as
// a copy of the line: the line is read again, by its place, when it is
// listed. The first line is the title line when its first word is CALL, in
// any case; every other line that is not empty is a record. Of two records
// of one station, the first counts and the later ones are passed over
// (Repeats()).
class StationTable {
 public:
  // Reads `old` from its start to its end, its lines taken apart on up to
  // `threads` threads; a read error is the source's to raise. The source
  // stays the table's, for the lines it reads again, and must be able to
  // seek. Without a source, the table is empty.
  explicit StationTable(ByteSource* old, unsigned threads = 1);
  StationTable(const StationTable&) = delete;
  StationTable& operator=(const StationTable&) = delete;

  std::size_t size() const { return count_; }
  // The later records of a station the table holds already.
  std::uint64_t Repeats() const { return repeats_; }
  // The station's place in the table, in the order of the file; -1 when
  // it holds none of that name. The hash is the station's Hash.
  static std::uint64_t Hash(std::string_view station);
  std::int64_t Find(std::string_view station, std::uint64_t hash) const;
  std::int64_t Find(std::string_view station) const { return Find(station, Hash(station)); }
  // Asks for the slot of a hash, or the station at a place, to be fetched
  // into the caches before it is looked at.
  void Prefetch(std::uint64_t hash) const;
  void PrefetchStation(std::size_t i) const;
  std::string_view Station(std::size_t i) const { return {At(i).call, At(i).length}; }
  std::uint64_t Digest(std::size_t i) const { return At(i).digest; }
  std::uint64_t Offset(std::size_t i) const { return At(i).offset; }
  // The heads of the lines at `offsets` (ascending, as ReadLineHeads),
  // read again from the file; the threads that ask take turns.
  void ReadHeads(std::span<const std::uint64_t> offsets, LineHeads& out) const;

 private:
  struct Entry {
    std::uint64_t offset = 0;
    std::uint64_t digest = 0;
    char call[kCallsignColumns] = {};
    std::uint8_t length = 0;
  };
  void Add(std::string_view station, std::uint64_t hash, std::uint64_t digest, std::uint64_t offset);
  // Room for this many stations without a growth of the slots.
  void Reserve(std::size_t stations);
  std::size_t Slot(std::string_view station, std::uint64_t hash) const;

  ByteSource* old_;
  // The stations in blocks of a fixed size, which a growing table never
  // copies.
  static constexpr std::size_t kBlockBits = 16;
  const Entry& At(std::size_t i) const { return blocks_[i >> kBlockBits][i & ((std::size_t{1} << kBlockBits) - 1)]; }
  Entry& Append();
  std::vector<std::unique_ptr<Entry[]>> blocks_;
  std::size_t count_ = 0;
  // Open addressing: the high half of a station's hash and its place + 1,
  // 0 for a free slot.
  std::vector<std::uint64_t> slots_;
  std::uint64_t repeats_ = 0;
  mutable std::mutex reading_;
};

// The digest of a line's name (columns 14-34) and QTH (columns 36-113),
// each without the spaces at its ends: two lines whose names and QTHs are
// the same have the same digest; two that differ have different ones but
// for the chance of two 64-bit hashes meeting.
std::uint64_t NameAndQthDigest(std::string_view line);

// One station of the listing. The texts are views into the lines as they
// are (and will be) written, valid during the call that gives them.
struct StationChange {
  enum class Kind : std::uint8_t { kNew, kChanged, kGone };
  Kind kind = Kind::kNew;
  std::string_view call;  // as written
  // New: the name, the QTH and the last connect (columns 116-126) of the new
  // line. Changed: the name and QTH before (name_before, qth_before) and
  // after (name, qth); both texts of the column that did not change too.
  std::string_view name, qth, date;
  std::string_view name_before, qth_before;
  // Gone: tonight's reason, none when the export holds no record of the
  // station, and what decided it as the sink's GoneDetail made it.
  std::optional<Reason> reason;
  std::string_view detail;
};

// The counts of the listing's end.
struct ChangeCounts {
  std::uint64_t new_stations = 0;
  std::uint64_t changed = 0;
  std::uint64_t unchanged = 0;
  std::uint64_t gone = 0;
  // The gone stations by tonight's reason, and those of which the export
  // holds no record.
  std::array<std::uint64_t, kReasonCount> gone_by_reason{};
  std::uint64_t not_in_export = 0;
  // The later records of a station in the old file, not compared.
  std::uint64_t repeats_in_old = 0;
};

// Where the listing goes, in its order: the new and changed stations in
// the order of the new file, as the pass gives them, then the gone ones in
// the order of the old file.
class ChangeSink {
 public:
  // What decided a gone station's reason, from the explanation of its first
  // record in the export: on the workers, at the same time, so it must not
  // touch anything shared.
  virtual std::string GoneDetail(const WhyRecord& record) const = 0;
  virtual void Listed(const StationChange& change) = 0;
  // After each chunk's stations, and after the gone ones.
  virtual void EndOfBlock() {}

 protected:
  ~ChangeSink() = default;
};

// The view of the record pass that lists the changes: a pass given the
// title line (PassOptions) and a key set with values, as --why's is, so
// that a duplicate names the line that stays. The workers look stations up
// in the old table and read the old lines of a chunk's changed stations
// again, a few reads for the chunk; the writer only lists.
class ChangesView final : public RecordView {
 public:
  ChangesView(const LineChecks& checks, const KeyLines& lockout_lines, StationTable& old, ChangeSink& sink);
  ~ChangesView();
  ChangesView(const ChangesView&) = delete;
  ChangesView& operator=(const ChangesView&) = delete;

  void Prepare(std::size_t chunks) override;
  void StartChunk(std::size_t index) override;
  void Judged(std::size_t index, const JudgedRecord& record) override;
  void Settled(std::size_t index, const ChunkOutcome& outcome) override;
  void Write(std::size_t index, LineReader& in) override;

  // After a pass that ended: the gone stations, in the order of the old
  // file, and the counts.
  ChangeCounts Finish();

 private:
  struct Chunk;
  // The writer has seen a record of the old station in the new file.
  bool Stays(std::int64_t station) const;

  const LineChecks& checks_;
  const KeyLines& lockout_lines_;
  StationTable& old_;
  ChangeSink& sink_;
  std::vector<Chunk> chunks_;
  // For each station of the old table: 0 while the new file holds none of
  // it, kInNew once it does, or 1 + the place in gone_ of what decided its
  // fate tonight. Written by the writer; the workers look, so that a
  // record of a station that stays is not explained in vain.
  std::unique_ptr<std::atomic<std::uint32_t>[]> fate_;
  struct Gone {
    Reason reason;
    std::string detail;
  };
  std::vector<Gone> gone_;
  // The new stations of the keep list, whose records may stand in the new
  // file more than once: the first one counts.
  std::vector<std::string> listed_new_;
  ChangeCounts counts_;
};

// The changes as the record pass gives them: every line after the
// column-title line (whose line in the export is title_line) to the end of
// the input, through the pass on `threads` threads, against `old`, into
// `sink`.
ChangeCounts ListChanges(LineReader& in, const LineChecks& checks, const KeyLines& lockout_lines,
                         std::uint64_t title_line, StationTable& old, ChangeSink& sink, unsigned threads);

}  // namespace talsift
