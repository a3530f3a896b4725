// The preview's tally: counts by reason, the least age per callsign key, the
// age chart's bars.
#include "records/preview_tally.h"

#include <algorithm>
#include <utility>

#include "records/key_set.h"

namespace talsift {

namespace {

// Keeps one 64-bit slot per callsign key in an open-addressed table, where a zero slot is empty:
// the least age passed sits in bits 0-11, a mark that a record of the key was kept in bit 12, the
// key's identity above. Judged records come in through the Add methods, which count reasons and
// age bars as they go, and the least ages let Figures work out the result for every Max_Age of the
// table without a second pass. Records must come in file order, since the first one within Max_Age
// is kept and later ones are duplicates.
constexpr std::uint64_t kAgeBits = 0xFFF;
constexpr std::uint64_t kKeptBit = 0x1000;
constexpr std::uint64_t kIdentityBits = ~(kAgeBits | kKeptBit);

// The key's bits of a slot: PackKey's six bytes moved up by 8, its length
// byte (at most 7) into bits 13-15.
std::uint64_t IdentityOf(std::uint64_t packed) {
  return ((packed & ~std::uint64_t{0xFF}) << 8) | ((packed & 0xFF) << 13);
}

// Ages past the dated bars share the one at index kDatedBars, which has no upper end.
std::size_t BarOf(std::int32_t age) { return std::min(static_cast<std::size_t>(age / kDaysPerBar), kDatedBars); }

}  // namespace

// The mask works as a modulo only because Grow keeps the slot count a power of two: 64, then
// doubled.
std::size_t PreviewTally::Home(Slot identity) const {
  return static_cast<std::size_t>(KeySet::Hash(identity) & (slots_.size() - 1));
}

void PreviewTally::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, old.size() * 2), 0);
  for (const Slot s : old) {
    if (s == 0) continue;
    // The mask has changed, so each slot is placed anew by its identity alone; its age and kept
    // bit move with it. The keys are distinct, so the first empty slot will do.
    std::size_t i = Home(s & kIdentityBits);
    while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = s;
  }
}

void PreviewTally::Count(Reason reason, std::int32_t age) {
  ++reasons_[static_cast<std::size_t>(reason)];
  const std::size_t bar = BarOf(age);
  ++bars_[bar];
  oldest_bar_ = std::max(oldest_bar_, bar);
  any_dated_ = true;
}

void PreviewTally::AddDropped(Reason reason, std::optional<std::int32_t> age) {
  if (age) {
    Count(reason, *age);
  } else {
    ++reasons_[static_cast<std::size_t>(reason)];
  }
}

// Returns the key's slot or the empty one where it belongs. The probe ends because
// AddPassingPacked keeps at least half the slots empty; the table must not be empty.
std::size_t PreviewTally::Find(Slot identity) const {
  std::size_t i = Home(identity);
  while (slots_[i] != 0 && (slots_[i] & kIdentityBits) != identity) i = (i + 1) & (slots_.size() - 1);
  return i;
}

bool PreviewTally::Covers(std::string_view key, std::int32_t age) const { return CoversPacked(PackKey(key), age); }

bool PreviewTally::CoversPacked(std::uint64_t packed, std::int32_t age) const {
  if (slots_.empty()) return false;
  const Slot s = slots_[Find(IdentityOf(packed))];
  // With a least age no greater than this one stored, a further record of the key cannot lower it.
  return s != 0 && static_cast<std::int32_t>(s & kAgeBits) <= age;
}

void PreviewTally::Prefetch(std::uint64_t packed) const {
  if (slots_.empty()) return;
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(&slots_[Home(IdentityOf(packed))]);
#endif
}

Reason PreviewTally::AddPassing(std::int32_t age, std::string_view key) { return AddPassingPacked(age, PackKey(key)); }

Reason PreviewTally::AddPassingPacked(std::int32_t age, std::uint64_t packed) {
  // Must come before the slot reference is taken, as growing replaces the array. With 32 keys in
  // 64 slots, 33 * 2 > 64 doubles it.
  if ((keys_ + 1) * 2 > slots_.size()) Grow();
  const Slot identity = IdentityOf(packed);
  const Slot stored_age = static_cast<Slot>(std::clamp<std::int32_t>(age, 0, static_cast<std::int32_t>(kAgeBits)));
  Slot& s = slots_[Find(identity)];
  if (s == 0) {
    s = identity | stored_age;
    ++keys_;
  } else if ((s & kAgeBits) > stored_age) {
    // Lowers the age but leaves the kept bit, which later records still need.
    s = (s & ~kAgeBits) | stored_age;
  }
  Reason reason = Reason::kTooOld;
  // With a Max_Age of 90, ages 200, 30 and 10 of one key give kTooOld, kKept and kDuplicate, and
  // leave 10 stored.
  if (age <= max_age_) {
    reason = (s & kKeptBit) != 0 ? Reason::kDuplicate : Reason::kKept;
    s |= kKeptBit;
  }
  Count(reason, age);
  return reason;
}

Reason PreviewTally::AddKeptByList(std::optional<std::int32_t> age, Reason would_go, std::string_view key) {
  return AddKeptByListPacked(age, would_go, PackKey(key));
}

Reason PreviewTally::AddKeptByListPacked(std::optional<std::int32_t> age, Reason would_go, std::uint64_t packed) {
  // Without the list, the first record of the key that passes every check
  // stays; every later one is a duplicate.
  if (would_go == Reason::kKept && !list_keys_passed_.InsertHashed(packed, KeySet::Hash(packed))) {
    would_go = Reason::kDuplicate;
  }
  AddDropped(Reason::kKept, age);
  ++list_records_;
  if (would_go != Reason::kKept) ++kept_by_list_;
  return would_go;
}

PreviewFigures PreviewTally::Figures() const {
  const std::int32_t max_age = max_age_;
  PreviewFigures f;
  f.reasons = reasons_;
  for (std::uint64_t n : reasons_) f.processed += n;
  f.max_age = max_age;
  if (keep_list_) f.kept_by_list = kept_by_list_;

  std::vector<std::int32_t> least;
  least.reserve(keys_);
  for (const Slot s : slots_) {
    if (s != 0) least.push_back(static_cast<std::int32_t>(s & kAgeBits));
  }
  std::sort(least.begin(), least.end());
  std::vector<std::int32_t> limits(kTableMaxAges.begin(), kTableMaxAges.end());
  if (std::find(limits.begin(), limits.end(), max_age) == limits.end()) {
    limits.insert(std::upper_bound(limits.begin(), limits.end(), max_age), max_age);
  }
  for (std::int32_t m : limits) {
    // The age test keeps an age equal to Max_Age.
    const auto kept = std::upper_bound(least.begin(), least.end(), m) - least.begin();
    f.max_ages.push_back(MaxAgeRow{m, static_cast<std::uint64_t>(kept) + list_records_});
  }

  f.max_age_bar = max_age < 0 ? 0 : BarOf(max_age);
  const std::size_t last = std::max(any_dated_ ? oldest_bar_ : 0, f.max_age_bar);
  for (std::size_t i = 0; i <= last; ++i) {
    AgeBar bar;
    bar.from_days = static_cast<std::int32_t>(i) * kDaysPerBar;
    if (i < kDatedBars) bar.to_days = bar.from_days + kDaysPerBar - 1;
    bar.records = bars_[i];
    f.chart.push_back(bar);
  }
  return f;
}

}  // namespace talsift
