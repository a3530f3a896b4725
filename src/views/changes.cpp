// The changes tonight makes, station by station.
#include "views/changes.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "pipeline/chunk_pool.h"
#include "rules/age.h"
#include "rules/name.h"
#include "rules/qth.h"
#include "support/eight_bytes.h"
#include "support/text.h"

namespace talsift {

namespace {

// The characters of a line that the station, the name and the QTH are read
// from.
constexpr std::size_t kHead = kLineHeadSize;
constexpr std::uint32_t kInNew = std::numeric_limits<std::uint32_t>::max();
// The gone stations listed between two ends of a block.
constexpr std::uint64_t kGoneBlock = 4096;
// How far ahead of the look-ups the table's slots are fetched.
constexpr std::size_t kPrefetchDistance = 16;

std::string_view NameOf(std::string_view line) { return TrimView(Substring(line, kNameColumn, kNameWidth)); }
std::string_view QthOf(std::string_view line) {
  return TrimView(Substring(line, kQthColumn, static_cast<int>(kQthWidth)));
}
std::string_view DateOf(std::string_view line) { return TrimView(Substring(line, kDateColumn, kDateWidth)); }

constexpr std::uint64_t Rotated(std::uint64_t x, int by) { return (x << by) | (x >> (64 - by)); }

// SipHash-1-3 of the bytes under the key: a keyed hash whose collisions
// cannot be found without the key, fast on the short texts of a record
// (callsigns, names and QTHs).
class SipHash {
 public:
  SipHash(std::uint64_t k0, std::uint64_t k1)
      : v0_(k0 ^ 0x736F6D6570736575),
        v1_(k1 ^ 0x646F72616E646F6D),
        v2_(k0 ^ 0x6C7967656E657261),
        v3_(k1 ^ 0x7465646279746573) {}
  std::uint64_t Of(std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) Compress(Load8(bytes.data() + i));
    std::uint64_t last = std::uint64_t{bytes.size() & 0xFF} << 56;
    for (std::size_t k = 0; i + k < bytes.size(); ++k)
      last |= std::uint64_t{static_cast<unsigned char>(bytes[i + k])} << (8 * k);
    Compress(last);
    v2_ ^= 0xFF;
    Round();
    Round();
    Round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  void Compress(std::uint64_t m) {
    v3_ ^= m;
    Round();
    v0_ ^= m;
  }
  void Round() {
    v0_ += v1_;
    v1_ = Rotated(v1_, 13);
    v1_ ^= v0_;
    v0_ = Rotated(v0_, 32);
    v2_ += v3_;
    v3_ = Rotated(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = Rotated(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = Rotated(v1_, 17);
    v1_ ^= v2_;
    v2_ = Rotated(v2_, 32);
  }
  std::uint64_t v0_, v1_, v2_, v3_;
};

struct HashKey {
  std::uint64_t k0 = 0, k1 = 0;
};

HashKey DrawnKey() {
  std::random_device random;
  HashKey key;
  key.k0 = (std::uint64_t{random()} << 32) ^ random();
  key.k1 = (std::uint64_t{random()} << 32) ^ random();
  return key;
}

// The run's key, drawn at its first use.
HashKey& TheKey() {
  static HashKey key = DrawnKey();
  return key;
}

// Padding of old editors, and nothing else: no record.
bool OnlyCtrlZ(std::string_view line) { return line.find_first_not_of('\x1A') == std::string_view::npos; }

// A slot of the table holds the high half of its station's hash, which
// spares most probes a look at the station itself, and its place + 1.
constexpr std::uint64_t kMarkBits = ~std::uint64_t{0xFFFFFFFF};
std::size_t PlaceIn(std::uint64_t slot) { return static_cast<std::size_t>((slot & 0xFFFFFFFF) - 1); }

}  // namespace

void SetHashKey(std::uint64_t k0, std::uint64_t k1) { TheKey() = {k0, k1}; }

// The name's length, the name and the QTH, hashed as one text: the length
// keeps "Hans" "" apart from "" "Hans".
std::uint64_t NameAndQthDigest(std::string_view line) {
  const std::string_view name = NameOf(line);
  const std::string_view qth = QthOf(line);
  std::array<char, 1 + kNameWidth + kQthWidth> text;
  text[0] = static_cast<char>(name.size());
  std::copy(name.begin(), name.end(), text.begin() + 1);
  std::copy(qth.begin(), qth.end(), text.begin() + 1 + static_cast<std::ptrdiff_t>(name.size()));
  const HashKey& key = TheKey();
  // A key of its own, beside the stations': the digest's values are shown
  // to no one, but the two hashes have nothing to share.
  return SipHash(key.k0, ~key.k1).Of({text.data(), 1 + name.size() + qth.size()});
}

namespace {

// The old file is read in pieces that end at a line end, each piece's lines
// taken apart on a thread of its own, a few pieces at a time.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;
// The length of a record line as the host writes them (126 columns and the
// line end), and the most stations a table makes room for beforehand.
constexpr std::uint64_t kTypicalRecordLength = 128;
constexpr std::uint64_t kPresizeLimit = std::uint64_t{1} << 26;

// A piece of the old file: its bytes, from the start of a line to the end of
// a line (or of the file), and the place of its first byte in the file. A
// line longer than a piece comes alone and cut to its first kHead bytes.
struct Piece {
  std::string bytes;
  std::uint64_t offset = 0;
  bool cut = false;
};

// A record line of a piece, taken apart.
struct OldRecord {
  std::uint64_t offset = 0;
  std::uint64_t digest = 0;
  std::uint64_t hash = 0;
  std::string_view station;  // in the piece
  std::string_view head;
};

// The records of a piece, in their order. The file's first line is its
// title line when its first word is CALL; empty lines and Ctrl-Z padding
// are no records. A line ends at its LF; a CR right before the LF, or at
// the end of the file, goes with it.
void TakeApart(const Piece& piece, bool first_in_file, std::vector<OldRecord>& records) {
  records.clear();
  std::string_view rest = piece.bytes;
  std::uint64_t offset = piece.offset;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    const std::uint64_t line_offset = offset;
    const std::size_t taken = lf == std::string_view::npos ? rest.size() : lf + 1;
    rest.remove_prefix(taken);
    offset += taken;
    if (!piece.cut && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view head = line.substr(0, kHead);
    const bool title = first_in_file && IsColumnTitle(head);
    first_in_file = false;
    if (title || head.empty() || OnlyCtrlZ(head)) continue;
    OldRecord& r = records.emplace_back();
    r.offset = line_offset;
    r.head = head;
    r.station = StationOf(head);
    r.hash = StationTable::Hash(r.station);
    r.digest = NameAndQthDigest(head);
  }
}

// Reads the next piece of `source` into `piece`, beginning with `carry`
// (the start of a line that the last piece read ended in, at carry_offset),
// and leaves in carry what follows the piece's last line end. False when
// nothing is left.
bool ReadPiece(ByteSource& source, std::string& carry, std::uint64_t& carry_offset, Piece& piece) {
  piece.offset = carry_offset;
  piece.cut = false;
  piece.bytes.assign(carry);  // into the room the piece has from before
  carry.clear();
  std::size_t filled = piece.bytes.size();
  piece.bytes.resize(std::max(kPieceSize, filled + kHead));
  bool at_end = false;
  while (filled < piece.bytes.size()) {
    const std::size_t got = source.Read(piece.bytes.data() + filled, piece.bytes.size() - filled);
    if (got == 0) {
      at_end = true;
      break;
    }
    filled += got;
  }
  piece.bytes.resize(filled);
  if (piece.bytes.empty()) return false;
  const std::size_t last_lf = piece.bytes.rfind('\n');
  if (last_lf != std::string::npos) {
    carry.assign(piece.bytes, last_lf + 1);
    carry_offset = piece.offset + last_lf + 1;
    piece.bytes.resize(last_lf + 1);
    return true;
  }
  if (at_end) {
    carry_offset = piece.offset + filled;
    return true;
  }
  // A line longer than the piece: its head, and the rest skipped to the
  // line end after it.
  piece.cut = true;
  std::uint64_t position = piece.offset + filled;
  piece.bytes.resize(kHead);
  std::string skipped(kPieceSize, '\0');
  for (std::size_t got; (got = source.Read(skipped.data(), skipped.size())) > 0;) {
    const std::size_t lf = std::string_view(skipped.data(), got).find('\n');
    if (lf != std::string::npos) {
      carry.assign(skipped.data() + lf + 1, got - lf - 1);
      carry_offset = position + lf + 1;
      return true;
    }
    position += got;
  }
  carry_offset = position;
  return true;
}

// A meeting of a fixed number of threads, as std::barrier holds one, made of
// a mutex and a condition variable: the C++ library of the Windows build
// waits on an atomic with a wake-up that can be lost, and its barrier with
// it.
class Meeting {
 public:
  explicit Meeting(std::ptrdiff_t threads) : expected_(threads), waiting_(threads) {}

  // Waits until every thread expected has arrived.
  void ArriveAndWait() {
    std::unique_lock hold(mutex_);
    const std::uint64_t phase = phase_;
    if (Arrive()) return;
    met_.wait(hold, [&] { return phase_ != phase; });
  }
  // Arrives, and is expected at no later meeting.
  void ArriveAndDrop() {
    const std::lock_guard hold(mutex_);
    --expected_;
    Arrive();
  }

 private:
  // True for the last thread to arrive, which ends the meeting.
  bool Arrive() {
    if (--waiting_ > 0) return false;
    waiting_ = expected_;
    ++phase_;
    met_.notify_all();
    return true;
  }

  std::mutex mutex_;
  std::condition_variable met_;
  std::ptrdiff_t expected_;
  std::ptrdiff_t waiting_;
  std::uint64_t phase_ = 0;
};

// Threads that take the pieces of a batch apart beside the one that reads
// them, kept for all of the file: one piece each, between two meetings at
// a barrier. A thread the system does not give leaves its piece to the
// reading thread.
class PieceHelpers {
 public:
  PieceHelpers(std::vector<Piece>& pieces, std::vector<std::vector<OldRecord>>& records)
      : pieces_(pieces),
        records_(records),
        failures_(pieces.size()),
        start_(static_cast<std::ptrdiff_t>(pieces.size())),
        finish_(static_cast<std::ptrdiff_t>(pieces.size())) {
    helpers_.reserve(pieces.size() - 1);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      try {
        helpers_.emplace_back([this, i] { Help(i); });
      } catch (const std::system_error&) {
        // The helpers not had leave the meetings.
        for (std::size_t missing = i; missing < pieces.size(); ++missing) {
          start_.ArriveAndDrop();
          finish_.ArriveAndDrop();
        }
        break;
      }
    }
  }
  ~PieceHelpers() {
    done_ = true;
    start_.ArriveAndWait();
    for (std::thread& helper : helpers_) helper.join();
  }
  PieceHelpers(const PieceHelpers&) = delete;
  PieceHelpers& operator=(const PieceHelpers&) = delete;

  // The first `count` pieces taken apart, the file's first line among them
  // when `first`.
  void TakeApartBatch(std::size_t count, bool first) {
    count_ = count;
    first_ = first;
    start_.ArriveAndWait();
    for (std::size_t i = 0; i < count; ++i) {
      if (i == 0 || i > helpers_.size()) TakeApartPiece(i);
    }
    finish_.ArriveAndWait();
    for (std::exception_ptr& failure : failures_) {
      if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    }
  }

 private:
  void Help(std::size_t i) {
    for (;;) {
      start_.ArriveAndWait();
      if (done_) return;
      if (i < count_) TakeApartPiece(i);
      finish_.ArriveAndWait();
    }
  }
  void TakeApartPiece(std::size_t i) {
    try {
      TakeApart(pieces_[i], first_ && i == 0, records_[i]);
    } catch (...) {
      failures_[i] = std::current_exception();
    }
  }

  std::vector<Piece>& pieces_;
  std::vector<std::vector<OldRecord>>& records_;
  std::vector<std::exception_ptr> failures_;
  std::vector<std::thread> helpers_;
  // Set between the meetings, read after them.
  std::size_t count_ = 0;
  bool first_ = false;
  bool done_ = false;
  Meeting start_;
  Meeting finish_;
};

}  // namespace

StationTable::StationTable(ByteSource* old, unsigned threads) : old_(old) {
  if (old_ == nullptr) return;
  // Room for the records a file of its size holds, if they are as long as
  // the host writes them: a table that grows puts every station it holds in
  // a new slot, each time.
  Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(old_->SizeHint() / kTypicalRecordLength, kPresizeLimit)));
  const std::size_t batch = std::clamp(threads, 1u, kMaxThreads);
  std::vector<Piece> pieces(batch);
  std::vector<std::vector<OldRecord>> records(batch);
  PieceHelpers helpers(pieces, records);
  std::string carry;
  std::uint64_t carry_offset = 0;
  for (bool more = true, first = true; more; first = false) {
    std::size_t read = 0;
    while (read < batch && (more = ReadPiece(*old_, carry, carry_offset, pieces[read]))) ++read;
    helpers.TakeApartBatch(read, first);
    // Into the table in the order of the file, the slots fetched a few
    // records ahead.
    for (std::size_t i = 0; i < read; ++i) {
      const std::vector<OldRecord>& rs = records[i];
      Reserve(count_ + rs.size());
      for (std::size_t j = 0; j < rs.size(); ++j) {
        if (j + kPrefetchDistance < rs.size()) Prefetch(rs[j + kPrefetchDistance].hash);
        Add(rs[j].station, rs[j].hash, rs[j].digest, rs[j].offset);
      }
    }
  }
}

void StationTable::Reserve(std::size_t stations) {
  if (2 * stations <= slots_.size()) return;
  // Twice as many slots as stations at least: the probes stay short.
  std::size_t size = std::max<std::size_t>(1024, slots_.size());
  while (2 * stations > size) size *= 4;
  slots_.assign(size, 0);
  // Every station into its new slot, that of a station a few on fetched
  // meanwhile: the slots are larger than the caches.
  std::array<std::uint64_t, kPrefetchDistance> ahead{};
  const std::size_t n = count_;
  for (std::size_t i = 0; i < std::min(n, kPrefetchDistance); ++i) Prefetch(ahead[i] = Hash(Station(i)));
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t hash = ahead[i % kPrefetchDistance];
    if (i + kPrefetchDistance < n) Prefetch(ahead[i % kPrefetchDistance] = Hash(Station(i + kPrefetchDistance)));
    slots_[Slot(Station(i), hash)] = (hash & kMarkBits) | (i + 1);
  }
}

std::size_t StationTable::Slot(std::string_view station, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t mark = hash & kMarkBits;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint64_t s = slots_[at];
    if (s == 0 || ((s & kMarkBits) == mark && Station(PlaceIn(s)) == station)) return at;
  }
}

void StationTable::Add(std::string_view station, std::uint64_t hash, std::uint64_t digest, std::uint64_t offset) {
  const std::size_t at = Slot(station, hash);
  if (slots_[at] != 0) {
    ++repeats_;
    return;
  }
  Entry& s = Append();
  s.offset = offset;
  s.digest = digest;
  s.length = static_cast<std::uint8_t>(station.size());
  std::memcpy(s.call, station.data(), station.size());
  slots_[at] = (hash & kMarkBits) | count_;
}

std::uint64_t StationTable::Hash(std::string_view station) {
  const HashKey& key = TheKey();
  return SipHash(key.k0, key.k1).Of(station);
}

std::int64_t StationTable::Find(std::string_view station, std::uint64_t hash) const {
  if (slots_.empty()) return -1;
  const std::uint64_t s = slots_[Slot(station, hash)];
  return s == 0 ? -1 : static_cast<std::int64_t>(PlaceIn(s));
}

void StationTable::Prefetch(std::uint64_t hash) const {
  if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

void StationTable::PrefetchStation(std::size_t i) const { __builtin_prefetch(&At(i)); }

StationTable::Entry& StationTable::Append() {
  const std::size_t within = count_ & ((std::size_t{1} << kBlockBits) - 1);
  if (within == 0) blocks_.emplace_back(new Entry[std::size_t{1} << kBlockBits]);
  ++count_;
  return blocks_.back()[within];
}

void ReadLineHeads(ByteSource& source, std::span<const std::uint64_t> offsets, LineHeads& out) {
  out.heads.clear();
  out.ends.clear();
  for (std::size_t first = 0; first < offsets.size();) {
    // The span: from the first line's place to the end of the last one
    // near enough to the one before it, each line with one byte more than
    // its head, which tells a head that is all of its line.
    constexpr std::size_t kWant = kHead + 1;
    const std::uint64_t from = offsets[first];
    std::uint64_t to = from + kWant;
    std::size_t last = first + 1;
    for (; last < offsets.size(); ++last) {
      const std::uint64_t next = offsets[last];
      if (next > to + kSpanGap || next + kWant - from > kSpanLimit) break;
      to = std::max(to, next + kWant);
    }
    out.span.resize(static_cast<std::size_t>(to - from));
    const std::size_t got = source.ReadAt(from, out.span.data(), out.span.size());
    const std::string_view span(out.span.data(), got);
    for (std::size_t k = first; k < last; ++k) {
      const std::size_t at = static_cast<std::size_t>(offsets[k] - from);
      std::string_view line = at < span.size() ? span.substr(at, kWant) : std::string_view();
      const std::size_t lf = line.find('\n');
      // A CR before the LF, or at the end of the file, goes with the line
      // end; a line longer than its head keeps its head whole.
      if (lf != std::string_view::npos || line.size() <= kHead) {
        line = line.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      }
      out.heads.append(line.substr(0, kHead));
      out.ends.push_back(static_cast<std::uint32_t>(out.heads.size()));
    }
    first = last;
  }
}

void StationTable::ReadHeads(std::span<const std::uint64_t> offsets, LineHeads& out) const {
  const std::lock_guard<std::mutex> turn(reading_);
  ReadLineHeads(*old_, offsets, out);
}

// What the view keeps of a chunk from its judging to its writing.
struct alignas(kChunkDataAlignment) ChangesView::Chunk {
  // A record that the listing may name: one the chain keeps, or one of a
  // station of the old file.
  struct Fact {
    std::int64_t station = -1;      // in the old table
    std::uint64_t hash = 0;         // of its station, for the table
    std::string_view head;          // as read, in the chunk's buffer until it is written
    std::string_view station_name;  // StationOf head
    std::uint32_t place = 0;
    std::int64_t kept_place = -1;
    Reason reason = Reason::kKept;
    // A kept record: its line as it will be written, in lines, the digest
    // of its name and QTH, whether the listing shows it (new, or changed),
    // and its station on the keep list.
    std::uint32_t line_at = 0, line_length = 0;
    std::uint64_t digest = 0;
    bool shown = false;
    bool on_keep_list = false;
    // A record of an old station that goes: what decided it.
    std::uint32_t gone_at = 0;
    // A changed station: its old line's head in old_heads.
    std::uint32_t old_head = 0;
  };
  std::vector<Fact> facts;
  // The old lines of the changed stations, read on the worker: their places
  // in the old file with their facts, in the order of the file, and their
  // heads.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> wanted;
  std::vector<std::uint64_t> old_offsets;
  LineHeads old_heads;
  std::uint32_t records = 0, kept = 0;
  std::string lines;
  std::vector<Gone> gone;
};

ChangesView::ChangesView(const LineChecks& checks, const KeyLines& lockout_lines, StationTable& old, ChangeSink& sink)
    : checks_(checks),
      lockout_lines_(lockout_lines),
      old_(old),
      sink_(sink),
      fate_(std::make_unique<std::atomic<std::uint32_t>[]>(old.size())) {
  counts_.repeats_in_old = old.Repeats();
}

ChangesView::~ChangesView() = default;

bool ChangesView::Stays(std::int64_t station) const {
  return fate_[static_cast<std::size_t>(station)].load(std::memory_order_relaxed) == kInNew;
}

void ChangesView::Prepare(std::size_t chunks) { chunks_.resize(chunks); }

void ChangesView::StartChunk(std::size_t index) {
  Chunk& c = chunks_[index];
  c.facts.clear();
  c.records = c.kept = 0;
  c.lines.clear();
  c.gone.clear();
}

void ChangesView::Judged(std::size_t index, const JudgedRecord& record) {
  Chunk& c = chunks_[index];
  const std::uint32_t place = c.records++;
  const Verdict& v = record.verdict;
  const bool kept = v.reason == Reason::kKept;
  const std::int64_t kept_place = kept ? static_cast<std::int64_t>(c.kept++) : -1;
  if (v.reason == Reason::kEmptyLine) return;
  Chunk::Fact& f = c.facts.emplace_back();
  f.head = record.raw.substr(0, record.head);
  f.station_name = StationOf(f.head);
  f.hash = StationTable::Hash(f.station_name);
  f.place = place;
  f.kept_place = kept_place;
  f.reason = v.reason;
  if (!kept) return;
  f.on_keep_list = checks_.keep != nullptr && checks_.keep->Contains(v.key);
  f.digest = NameAndQthDigest(v.line);
  f.line_at = static_cast<std::uint32_t>(c.lines.size());
  f.line_length = static_cast<std::uint32_t>(v.line.size());
  c.lines.append(v.line.View());
}

void ChangesView::Settled(std::size_t index, const ChunkOutcome& outcome) {
  Chunk& c = chunks_[index];
  std::vector<Chunk::Fact>& facts = c.facts;
  // The stations in the old table, each looked up while the slots of those
  // a few records on are fetched, and the old station of each kept record
  // fetched for the comparison of the names and QTHs after: the table is
  // larger than the caches, a chunk's stations are not.
  for (std::size_t i = 0; i < facts.size(); ++i) {
    if (i + kPrefetchDistance < facts.size()) old_.Prefetch(facts[i + kPrefetchDistance].hash);
    Chunk::Fact& f = facts[i];
    f.station = old_.Find(f.station_name, f.hash);
    if (f.station >= 0 && f.reason == Reason::kKept) old_.PrefetchStation(static_cast<std::size_t>(f.station));
  }
  for (Chunk::Fact& f : facts) {
    if (f.reason == Reason::kKept)
      f.shown = f.station < 0 || f.digest != old_.Digest(static_cast<std::size_t>(f.station));
  }
  std::size_t duplicate = 0;
  for (Chunk::Fact& f : facts) {
    std::uint64_t kept_line = 0;
    if (f.kept_place >= 0) {
      const auto place = static_cast<std::uint32_t>(f.kept_place);
      while (duplicate < outcome.duplicates.size() && outcome.duplicates[duplicate] < place) ++duplicate;
      if (duplicate < outcome.duplicates.size() && outcome.duplicates[duplicate] == place) {
        f.reason = Reason::kDuplicate;
        kept_line = outcome.kept_lines[duplicate];
      }
    }
    if (f.reason == Reason::kKept || f.station < 0 || Stays(f.station)) continue;
    WhyRecord r = ExplainLine(f.head, checks_, lockout_lines_);
    r.line_number = outcome.first_line + f.place;
    r.reason = f.reason;
    r.kept_line = kept_line;
    c.gone.push_back({f.reason, sink_.GoneDetail(r)});
    f.gone_at = static_cast<std::uint32_t>(c.gone.size());
  }
  // The old lines of the changed stations, in a few large reads rather than
  // one for each: their places sorted, those near each other read at once.
  c.wanted.clear();
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const Chunk::Fact& f = facts[i];
    if (f.reason == Reason::kKept && f.shown && f.station >= 0)
      c.wanted.emplace_back(old_.Offset(static_cast<std::size_t>(f.station)), static_cast<std::uint32_t>(i));
  }
  std::sort(c.wanted.begin(), c.wanted.end());
  c.old_offsets.clear();
  for (const auto& [offset, fact] : c.wanted) {
    facts[fact].old_head = static_cast<std::uint32_t>(c.old_offsets.size());
    c.old_offsets.push_back(offset);
  }
  if (!c.old_offsets.empty()) old_.ReadHeads(c.old_offsets, c.old_heads);
}

void ChangesView::Write(std::size_t index, LineReader&) {
  Chunk& c = chunks_[index];
  for (const Chunk::Fact& f : c.facts) {
    if (f.reason != Reason::kKept) {
      if (f.station < 0) continue;  // a duplicate of a station new tonight
      // The first record of an old station that goes decides, unless a
      // later one stays.
      std::atomic<std::uint32_t>& fate = fate_[static_cast<std::size_t>(f.station)];
      if (fate.load(std::memory_order_relaxed) != 0 || f.gone_at == 0) continue;
      gone_.push_back(std::move(c.gone[f.gone_at - 1]));
      fate.store(static_cast<std::uint32_t>(gone_.size()), std::memory_order_relaxed);
      continue;
    }
    const std::string_view line(c.lines.data() + f.line_at, f.line_length);
    const std::string_view call = f.station_name;
    if (f.station < 0) {
      // A station of the keep list may have several records in the new file.
      if (f.on_keep_list) {
        if (std::find(listed_new_.begin(), listed_new_.end(), call) != listed_new_.end()) continue;
        listed_new_.emplace_back(call);
      }
      ++counts_.new_stations;
      StationChange change;
      change.call = call;
      change.name = NameOf(line);
      change.qth = QthOf(line);
      change.date = DateOf(line);
      sink_.Listed(change);
      continue;
    }
    std::atomic<std::uint32_t>& fate = fate_[static_cast<std::size_t>(f.station)];
    if (fate.load(std::memory_order_relaxed) == kInNew) continue;
    fate.store(kInNew, std::memory_order_relaxed);
    if (!f.shown) {
      ++counts_.unchanged;
      continue;
    }
    const std::string_view before = c.old_heads[f.old_head];
    ++counts_.changed;
    StationChange change;
    change.kind = StationChange::Kind::kChanged;
    change.call = call;
    change.name = NameOf(line);
    change.qth = QthOf(line);
    change.name_before = NameOf(before);
    change.qth_before = QthOf(before);
    sink_.Listed(change);
  }
  sink_.EndOfBlock();
}

ChangeCounts ChangesView::Finish() {
  for (std::size_t i = 0; i < old_.size(); ++i) {
    const std::uint32_t fate = fate_[i].load(std::memory_order_relaxed);
    if (fate == kInNew) continue;
    ++counts_.gone;
    StationChange change;
    change.kind = StationChange::Kind::kGone;
    change.call = old_.Station(i);
    if (fate == 0) {
      ++counts_.not_in_export;
    } else {
      const Gone& g = gone_[fate - 1];
      change.reason = g.reason;
      change.detail = g.detail;
      ++counts_.gone_by_reason[static_cast<std::size_t>(g.reason)];
    }
    sink_.Listed(change);
    // In blocks, as the pass gives the others: the listing is not held whole.
    if (counts_.gone % kGoneBlock == 0) sink_.EndOfBlock();
  }
  sink_.EndOfBlock();
  return counts_;
}

ChangeCounts ListChanges(LineReader& in, const LineChecks& checks, const KeyLines& lockout_lines,
                         std::uint64_t title_line, StationTable& old, ChangeSink& sink, unsigned threads) {
  ChangesView view(checks, lockout_lines, old, sink);
  KeySet accepted = KeySet::WithValues();
  RecordCounters counters;
  PassRecords(in, view, checks, accepted, counters, {.threads = threads, .stop = nullptr, .title_line = title_line});
  return view.Finish();
}

}  // namespace talsift
