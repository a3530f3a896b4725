// The duplicate test on a key set of the accepted callsign keys.
#include "rules/duplicates.h"

#include <cstddef>

namespace talsift {

namespace {

// How far ahead of the test the slots of the keys are fetched.
constexpr std::size_t kPrefetchDistance = 8;

// The key at i into accepted: false when it was there already.
bool Accept(KeySet& accepted, std::uint64_t packed, std::uint64_t hash, std::span<const std::uint16_t> ages,
            std::size_t i) {
  return ages.empty() ? accepted.InsertHashed(packed, hash) : accepted.InsertLowering(packed, hash, ages[i]);
}

}  // namespace

namespace {

// The test that tells the lines of the records that stay: the keys' lines
// go into the sets as their values.
void FindDuplicatesWithLines(std::span<const std::uint64_t> keys, KeySet& accepted,
                             std::vector<std::uint32_t>& duplicates, const KeySet* keep, DuplicateLines& lines,
                             std::span<const std::uint16_t> ages) {
  lines.kept_lines.clear();
  lines.list_duplicates.clear();
  lines.list_kept_lines.clear();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::uint64_t hash = KeySet::Hash(keys[i]);
    std::uint64_t line = lines.lines[i];
    if (keep != nullptr && keep->ContainsHashed(keys[i], hash)) {
      if (lines.passes_without_list[i] != 0 && !lines.list_accepted->InsertHashed(keys[i], hash, line)) {
        lines.list_duplicates.push_back(static_cast<std::uint32_t>(i));
        lines.list_kept_lines.push_back(line);
      }
      continue;
    }
    const bool first =
        accepted.HoldsValues() ? accepted.InsertHashed(keys[i], hash, line) : Accept(accepted, keys[i], hash, ages, i);
    if (!first) {
      duplicates.push_back(static_cast<std::uint32_t>(i));
      lines.kept_lines.push_back(line);
    }
  }
}

}  // namespace

void FindDuplicates(std::span<const std::uint64_t> keys, KeySet& accepted, std::vector<std::uint32_t>& duplicates,
                    const KeySet* keep, DuplicateLines* lines, std::span<const std::uint16_t> ages) {
  duplicates.clear();
  if (lines != nullptr) return FindDuplicatesWithLines(keys, accepted, duplicates, keep, *lines, ages);
  const std::size_t count = keys.size();
  if (keep != nullptr) {
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kPrefetchDistance < count) accepted.Prefetch(KeySet::Hash(keys[i + kPrefetchDistance]));
      const std::uint64_t hash = KeySet::Hash(keys[i]);
      if (keep->ContainsHashed(keys[i], hash)) continue;
      if (!Accept(accepted, keys[i], hash, ages, i)) duplicates.push_back(static_cast<std::uint32_t>(i));
    }
    return;
  }
  if (!ages.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kPrefetchDistance < count) accepted.Prefetch(KeySet::Hash(keys[i + kPrefetchDistance]));
      if (!accepted.InsertLowering(keys[i], KeySet::Hash(keys[i]), ages[i])) {
        duplicates.push_back(static_cast<std::uint32_t>(i));
      }
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // The hash is cheaper to work out twice than to fetch from memory.
    if (i + kPrefetchDistance < count) accepted.Prefetch(KeySet::Hash(keys[i + kPrefetchDistance]));
    if (!accepted.InsertHashed(keys[i], KeySet::Hash(keys[i]))) duplicates.push_back(static_cast<std::uint32_t>(i));
  }
}

}  // namespace talsift
