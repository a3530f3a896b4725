// Open addressing with linear probing in shards, each kept at most half full.
#include "records/key_set.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace talsift {

std::uint64_t PackKey(std::string_view key) {
  const std::size_t n = std::min<std::size_t>(key.size(), 6);
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    packed = (packed << 8) | (i < n ? static_cast<unsigned char>(key[i]) : 0u);
  }
  return (packed << 8) | (n + 1);
}

std::uint64_t KeySet::Hash(std::uint64_t packed) {
  // The shard is taken from the top bits and the slot from the low bits, so
  // every byte of the key has to reach both: a plain multiply would leave
  // the low bits depending on the last characters and the length alone, and
  // keys that differ only in their first character (DL1ABC, OL1ABC) would
  // pile up in one run of slots. The finaliser of MurmurHash3 mixes all 64
  // bits into all others.
  std::uint64_t h = packed;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

bool KeySet::Contains(std::string_view key) const {
  const std::uint64_t packed = PackKey(key);
  return ContainsHashed(packed, Hash(packed));
}

bool KeySet::ContainsHashed(std::uint64_t packed, std::uint64_t hash) const {
  const Shard& shard = shards_[ShardOf(hash)];
  if (shard.slots.empty()) return false;
  for (std::size_t i = SlotOf(shard, hash);; i = (i + 1) & (shard.slots.size() - 1)) {
    if (shard.slots[i] == packed) return true;
    if (shard.slots[i] == 0) return false;
  }
}

bool KeySet::Insert(std::string_view key) {
  const std::uint64_t packed = PackKey(key);
  return InsertHashed(packed, Hash(packed));
}

void KeySet::Prefetch(std::uint64_t hash) const {
  const Shard& shard = shards_[ShardOf(hash)];
  if (shard.slots.empty()) return;
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(&shard.slots[SlotOf(shard, hash)]);
#endif
}

bool KeySet::Place(Shard& shard, std::uint64_t packed, std::uint64_t hash, std::size_t& slot) {
  if ((shard.size + 1) * 2 > shard.slots.size()) Grow(shard);
  for (std::size_t i = SlotOf(shard, hash);; i = (i + 1) & (shard.slots.size() - 1)) {
    slot = i;
    if (shard.slots[i] == packed) return false;
    if (shard.slots[i] == 0) return true;
  }
}

bool KeySet::InsertHashed(std::uint64_t packed, std::uint64_t hash) {
  Shard& shard = shards_[ShardOf(hash)];
  std::size_t i = 0;
  if (!Place(shard, packed, hash, i)) return false;
  shard.slots[i] = packed;
  ++shard.size;
  ++size_;
  return true;
}

bool KeySet::InsertHashed(std::uint64_t packed, std::uint64_t hash, std::uint64_t& value) {
  if (!with_values_) throw std::logic_error("KeySet: a value for a set without values");
  Shard& shard = shards_[ShardOf(hash)];
  std::size_t i = 0;
  if (!Place(shard, packed, hash, i)) {
    value = shard.values[i];
    return false;
  }
  shard.slots[i] = packed;
  shard.values[i] = value;
  ++shard.size;
  ++size_;
  return true;
}

void KeySet::Grow(Shard& shard) const {
  std::vector<std::uint64_t> old = std::move(shard.slots);
  std::vector<std::uint64_t> old_values = std::move(shard.values);
  shard.slots.assign(std::max<std::size_t>(16, old.size() * 2), 0);
  if (with_values_) shard.values.assign(shard.slots.size(), 0);
  for (std::size_t o = 0; o < old.size(); ++o) {
    const std::uint64_t packed = old[o];
    if (packed == 0) continue;
    std::size_t i = SlotOf(shard, Hash(packed));
    while (shard.slots[i] != 0) i = (i + 1) & (shard.slots.size() - 1);
    shard.slots[i] = packed;
    if (with_values_) shard.values[i] = old_values[o];
  }
}

}  // namespace talsift
