// The changes tonight makes, station by station.
#include "views/changes.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "pipeline/chunk_pool.h"
#include "rules/age.h"
#include "rules/name.h"
#include "rules/qth.h"
#include "support/text.h"

namespace talsift {

namespace {

// The characters of a line that the station, the name and the QTH are read
// from, and one more: the checks see no more.
constexpr std::size_t kHead = kMaxTextLength + 1;
constexpr std::uint32_t kInNew = std::numeric_limits<std::uint32_t>::max();

std::string_view NameOf(std::string_view line) { return TrimView(Substring(line, kNameColumn, kNameWidth)); }
std::string_view QthOf(std::string_view line) {
  return TrimView(Substring(line, kQthColumn, static_cast<int>(kQthWidth)));
}
std::string_view DateOf(std::string_view line) { return TrimView(Substring(line, kDateColumn, kDateWidth)); }

// Padding of old editors, and nothing else: no record.
bool OnlyCtrlZ(std::string_view line) { return line.find_first_not_of('\x1A') == std::string_view::npos; }

std::size_t HashOf(std::string_view station) { return std::hash<std::string_view>{}(station); }

}  // namespace

std::uint64_t NameAndQthDigest(std::string_view line) {
  const std::uint64_t name = std::hash<std::string_view>{}(NameOf(line));
  const std::uint64_t qth = std::hash<std::string_view>{}(QthOf(line));
  return name ^ (qth + 0x9E3779B97F4A7C15ULL + (name << 6) + (name >> 2));
}

StationTable::StationTable(ByteSource* old) : old_(old) {
  if (old_ == nullptr) return;
  constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  const std::unique_ptr<char[]> block(new char[kBlockSize]);
  std::string head;  // the first kHead bytes of the line begun
  std::uint64_t line_start = 0, position = 0, line_length = 0;
  bool first = true;
  const auto end_line = [&](bool at_lf) {
    // The CR of a CR LF, when the head holds the whole line.
    if (at_lf && line_length <= head.size() && !head.empty() && head.back() == '\r') head.pop_back();
    const bool title = first && IsColumnTitle(head);
    first = false;
    if (!title && !head.empty() && !OnlyCtrlZ(head)) Add(head, line_start);
    head.clear();
    line_length = 0;
  };
  for (std::size_t got; (got = old_->Read(block.get(), kBlockSize)) > 0; position += got) {
    std::size_t i = 0;
    while (i < got) {
      const void* lf = std::memchr(block.get() + i, '\n', got - i);
      const std::size_t end =
          lf == nullptr ? got : static_cast<std::size_t>(static_cast<const char*>(lf) - block.get());
      if (head.size() < kHead) head.append(block.get() + i, std::min(end - i, kHead - head.size()));
      line_length += end - i;
      if (lf == nullptr) break;
      end_line(true);
      line_start = position + end + 1;
      i = end + 1;
    }
  }
  // A last line without its line end.
  if (line_start < position) end_line(false);
}

std::size_t StationTable::Slot(std::string_view station) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = HashOf(station) & mask;; at = (at + 1) & mask) {
    const std::uint32_t s = slots_[at];
    if (s == 0 || Station(s - 1) == station) return at;
  }
}

void StationTable::Add(std::string_view head, std::uint64_t offset) {
  const std::string_view station = StationOf(head);
  if (2 * (stations_.size() + 1) > slots_.size()) {
    // Twice as many slots as stations at least: the probes stay short.
    slots_.assign(std::max<std::size_t>(1024, 4 * slots_.size()), 0);
    for (std::size_t i = 0; i < stations_.size(); ++i) slots_[Slot(Station(i))] = static_cast<std::uint32_t>(i + 1);
  }
  const std::size_t at = Slot(station);
  if (slots_[at] != 0) {
    ++repeats_;
    return;
  }
  Entry& s = stations_.emplace_back();
  s.offset = offset;
  s.digest = NameAndQthDigest(head);
  s.length = static_cast<std::uint8_t>(station.size());
  std::memcpy(s.call, station.data(), station.size());
  slots_[at] = static_cast<std::uint32_t>(stations_.size());
}

std::int64_t StationTable::Find(std::string_view station) const {
  if (slots_.empty()) return -1;
  const std::uint32_t s = slots_[Slot(station)];
  return static_cast<std::int64_t>(s) - 1;
}

std::string_view StationTable::Line(std::size_t i) {
  old_->SeekTo(stations_[i].offset);
  line_.resize(kHead);
  std::size_t got = 0;
  for (std::size_t n; got < kHead && (n = old_->Read(line_.data() + got, kHead - got)) > 0;) got += n;
  line_.resize(got);
  const std::size_t lf = line_.find('\n');
  if (lf != std::string::npos) {
    line_.resize(lf);
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  }
  return line_;
}

// What the view keeps of a chunk from its judging to its writing.
struct alignas(kChunkDataAlignment) ChangesView::Chunk {
  // A record that the listing may name: one the chain keeps, or one of a
  // station of the old file.
  struct Fact {
    std::int64_t station = -1;  // in the old table
    std::string_view head;      // as read, in the chunk's buffer until it is written
    std::uint32_t place = 0;
    std::int64_t kept_place = -1;
    Reason reason = Reason::kKept;
    // A kept record: its line as it will be written, in lines, when the
    // listing shows it (new, or changed), and its station on the keep list.
    std::uint32_t line_at = 0, line_length = 0;
    bool shown = false;
    bool on_keep_list = false;
    // A record of an old station that goes: what decided it.
    std::uint32_t gone_at = 0;
  };
  std::vector<Fact> facts;
  std::uint32_t records = 0, kept = 0;
  std::string lines;
  std::vector<Gone> gone;
};

ChangesView::ChangesView(const LineChecks& checks, const KeyLines& lockout_lines, StationTable& old, ChangeSink& sink)
    : checks_(checks), lockout_lines_(lockout_lines), old_(old), sink_(sink), fate_(old.size(), 0) {
  counts_.repeats_in_old = old.repeats();
}

ChangesView::~ChangesView() = default;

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
  const std::string_view head = record.raw.substr(0, record.head);
  const std::int64_t station = old_.Find(StationOf(head));
  if (!kept && station < 0) return;
  Chunk::Fact& f = c.facts.emplace_back();
  f.station = station;
  f.head = head;
  f.place = place;
  f.kept_place = kept_place;
  f.reason = v.reason;
  if (!kept) return;
  f.on_keep_list = checks_.keep != nullptr && checks_.keep->Contains(v.key);
  f.shown = station < 0 || NameAndQthDigest(v.line) != old_.Digest(static_cast<std::size_t>(station));
  if (f.shown) {
    f.line_at = static_cast<std::uint32_t>(c.lines.size());
    f.line_length = static_cast<std::uint32_t>(v.line.size());
    c.lines.append(v.line.View());
  }
}

void ChangesView::Settled(std::size_t index, const ChunkOutcome& outcome) {
  Chunk& c = chunks_[index];
  std::size_t duplicate = 0;
  for (Chunk::Fact& f : c.facts) {
    std::uint64_t kept_line = 0;
    if (f.kept_place >= 0) {
      const auto place = static_cast<std::uint32_t>(f.kept_place);
      while (duplicate < outcome.duplicates.size() && outcome.duplicates[duplicate] < place) ++duplicate;
      if (duplicate < outcome.duplicates.size() && outcome.duplicates[duplicate] == place) {
        f.reason = Reason::kDuplicate;
        kept_line = outcome.kept_lines[duplicate];
      }
    }
    if (f.reason == Reason::kKept || f.station < 0) continue;
    WhyRecord r = ExplainLine(f.head, checks_, lockout_lines_);
    r.line_number = outcome.first_line + f.place;
    r.reason = f.reason;
    r.kept_line = kept_line;
    c.gone.push_back({f.reason, sink_.GoneDetail(r)});
    f.gone_at = static_cast<std::uint32_t>(c.gone.size());
  }
}

void ChangesView::Write(std::size_t index, LineReader&) {
  Chunk& c = chunks_[index];
  for (const Chunk::Fact& f : c.facts) {
    if (f.reason != Reason::kKept) {
      if (f.station < 0) continue;  // a duplicate of a station new tonight
      // The first record of an old station that goes decides, unless a
      // later one stays.
      std::uint32_t& fate = fate_[static_cast<std::size_t>(f.station)];
      if (fate != 0) continue;
      gone_.push_back(std::move(c.gone[f.gone_at - 1]));
      fate = static_cast<std::uint32_t>(gone_.size());
      continue;
    }
    const std::string_view line(c.lines.data() + f.line_at, f.line_length);
    const std::string_view call = StationOf(f.head);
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
    std::uint32_t& fate = fate_[static_cast<std::size_t>(f.station)];
    if (fate == kInNew) continue;
    fate = kInNew;
    if (!f.shown) {
      ++counts_.unchanged;
      continue;
    }
    const std::string_view before = old_.Line(static_cast<std::size_t>(f.station));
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
  for (std::size_t i = 0; i < fate_.size(); ++i) {
    const std::uint32_t fate = fate_[i];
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
