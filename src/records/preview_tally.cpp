// The preview's tally: counts by reason, the least age per callsign key, the
// age chart's bars.
#include "preview_tally.h"

#include <algorithm>
#include <utility>

#include "key_set.h"

namespace talsift {

namespace {

std::size_t BarOf(std::int32_t age) { return std::min(static_cast<std::size_t>(age / kDaysPerBar), kDatedBars); }

}  // namespace

std::size_t PreviewTally::Home(std::uint64_t packed) const {
  return static_cast<std::size_t>(MixPackedKey(packed) & (slots_.size() - 1));
}

void PreviewTally::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
  for (const Slot& s : old) {
    if (s.packed == 0) continue;
    std::size_t i = Home(s.packed);
    while (slots_[i].packed != 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = s;
  }
}

void PreviewTally::Add(const RecordFacts& facts) {
  ++reasons_[static_cast<std::size_t>(facts.reason)];
  if (!facts.age) return;
  const std::int32_t age = *facts.age;
  const std::size_t bar = BarOf(age);
  ++bars_[bar];
  oldest_bar_ = std::max(oldest_bar_, bar);
  any_dated_ = true;
  if (!facts.passes_other_checks) return;
  if ((keys_ + 1) * 2 > slots_.size()) Grow();
  const std::uint64_t packed = PackKey(facts.key);
  for (std::size_t i = Home(packed);; i = (i + 1) & (slots_.size() - 1)) {
    Slot& s = slots_[i];
    if (s.packed == packed) {
      s.least_age = std::min(s.least_age, age);
      return;
    }
    if (s.packed == 0) {
      s = Slot{packed, age};
      ++keys_;
      return;
    }
  }
}

PreviewFigures PreviewTally::Figures(std::int32_t max_age) const {
  PreviewFigures f;
  f.reasons = reasons_;
  for (std::uint64_t n : reasons_) f.processed += n;
  f.max_age = max_age;

  std::vector<std::int32_t> least;
  least.reserve(keys_);
  for (const Slot& s : slots_) {
    if (s.packed != 0) least.push_back(s.least_age);
  }
  std::sort(least.begin(), least.end());
  std::vector<std::int32_t> limits(kTableMaxAges.begin(), kTableMaxAges.end());
  if (std::find(limits.begin(), limits.end(), max_age) == limits.end()) {
    limits.insert(std::upper_bound(limits.begin(), limits.end(), max_age), max_age);
  }
  for (std::int32_t m : limits) {
    // The age test keeps an age equal to Max_Age.
    const auto kept = std::upper_bound(least.begin(), least.end(), m) - least.begin();
    f.max_ages.push_back(MaxAgeRow{m, static_cast<std::uint64_t>(kept)});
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
