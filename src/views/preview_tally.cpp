// The preview's tally: counts by reason, the least age per callsign key, the
// age chart's bars.
#include "views/preview_tally.h"

#include <algorithm>

#include "rules/key_set.h"

namespace talsift {

namespace {

std::size_t BarOf(std::int32_t age) { return std::min(static_cast<std::size_t>(age / kDaysPerBar), kDatedBars); }

}  // namespace

void PreviewTally::Count(Reason reason, std::int32_t age) {
  ++reasons_[static_cast<std::size_t>(reason)];
  const std::size_t bar = BarOf(age);
  ++bars_[bar];
  oldest_bar_ = std::max(oldest_bar_, bar);
  any_dated_ = true;
}

void PreviewTally::AddRecord(Reason reason, std::optional<std::int32_t> age) {
  if (age) {
    Count(reason, *age);
  } else {
    ++reasons_[static_cast<std::size_t>(reason)];
  }
}

void PreviewTally::AddPassing(std::int32_t age, std::uint64_t packed) {
  least_ages_.LowerHashed(packed, KeySet::Hash(packed), static_cast<std::uint64_t>(std::max(age, 0)));
}

bool PreviewTally::Covers(std::uint64_t packed, std::int32_t age) const {
  std::uint64_t least = 0;
  return least_ages_.FindValue(packed, KeySet::Hash(packed), least) &&
         least <= static_cast<std::uint64_t>(std::max(age, 0));
}

void PreviewTally::Prefetch(std::uint64_t packed) const { least_ages_.Prefetch(KeySet::Hash(packed)); }

void PreviewTally::AddKeptByList(std::optional<std::int32_t> age, Reason would_go) {
  AddRecord(Reason::kKept, age);
  ++list_records_;
  if (would_go != Reason::kKept) ++kept_by_list_;
}

PreviewFigures PreviewTally::Figures() const {
  const std::int32_t max_age = max_age_;
  PreviewFigures f;
  f.reasons = reasons_;
  for (std::uint64_t n : reasons_) f.processed += n;
  f.max_age = max_age;
  if (keep_list_) f.kept_by_list = kept_by_list_;

  // The keys by their least age: a count for each age up to the oldest
  // Max_Age of the table, and the keys of all older ones together.
  std::vector<std::uint64_t> keys_at(static_cast<std::size_t>(std::max(kTableMaxAges.back(), max_age)) + 2, 0);
  least_ages_.ForEachValue(
      [&keys_at](std::uint64_t age) { ++keys_at[std::min<std::size_t>(age, keys_at.size() - 1)]; });
  for (std::size_t age = 1; age < keys_at.size(); ++age) keys_at[age] += keys_at[age - 1];
  std::vector<std::int32_t> limits(kTableMaxAges.begin(), kTableMaxAges.end());
  if (std::find(limits.begin(), limits.end(), max_age) == limits.end()) {
    limits.insert(std::upper_bound(limits.begin(), limits.end(), max_age), max_age);
  }
  for (std::int32_t m : limits) {
    // The age test keeps an age equal to Max_Age.
    const std::uint64_t kept = m < 0 ? 0 : keys_at[static_cast<std::size_t>(m)];
    f.max_ages.push_back(MaxAgeRow{m, kept + list_records_});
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
