// Open addressing with linear probing in shards, each kept at most half full.
#include "rules/key_set.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace talsift {

// The key's bytes come first, padded with zeros to six, then its length plus one: AB gives
// 0x41420000000003. The last byte runs from 1 to 7, so even an empty key differs from 0, the free
// slot. Characters after the sixth are ignored.
std::uint64_t PackKey(std::string_view key) {
  const std::size_t n = std::min<std::size_t>(key.size(), 6);
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    packed = (packed << 8) | (i < n ? static_cast<unsigned char>(key[i]) : 0u);
  }
  return (packed << 8) | (n + 1);
}

bool KeySet::Contains(std::string_view key) const {
  const std::uint64_t packed = PackKey(key);
  return ContainsHashed(packed, Hash(packed));
}

bool KeySet::ContainsHashed(std::uint64_t packed, std::uint64_t hash) const {
  const Shard& shard = shards_[ShardOf(hash)];
  if (shard.slots.empty()) return false;
  // An absent key ends at a free slot, whose mark bit is 0, so it reads the same as a key that is
  // there unmarked.
  if (marked_) return (shard.slots[FindMarked(shard, IdentityOf(packed), hash)] & kMark) != 0;
  // The probe ends because a shard at most half full has a free slot.
  for (std::size_t i = SlotOf(shard, hash);; i = NextOf(shard, i)) {
    if (shard.slots[i] == packed) return true;
    if (shard.slots[i] == 0) return false;
  }
}

bool KeySet::Insert(std::string_view key) {
  const std::uint64_t packed = PackKey(key);
  return InsertHashed(packed, Hash(packed));
}

// Use value only when this returns true: for an absent key it is either left alone or set to 0.
bool KeySet::FindValue(std::uint64_t packed, std::uint64_t hash, std::uint64_t& value) const {
  if (!marked_) throw std::logic_error("KeySet: a small value for a set without marks");
  const Shard& shard = shards_[ShardOf(hash)];
  if (shard.slots.empty()) return false;
  const std::uint64_t s = shard.slots[FindMarked(shard, IdentityOf(packed), hash)];
  value = s & kMaxSmallValue;
  return s != 0;
}

// Growth comes before the probe, since Rehash moves the slots and would make the index stale. A
// shard of 16 takes 8 keys; the ninth asks for 18 and doubles it. The caller fills the free slot
// and raises both sizes.
bool KeySet::Place(Shard& shard, std::uint64_t packed, std::uint64_t hash, std::size_t& slot) {
  if ((shard.size + 1) * 2 > Capacity(shard)) Grow(shard);
  for (std::size_t i = SlotOf(shard, hash);; i = NextOf(shard, i)) {
    slot = i;
    if (shard.slots[i] == packed) return false;
    if (shard.slots[i] == 0) return true;
  }
}

// The reference points into the shard's vector, so it holds only until that shard grows.
std::uint64_t& KeySet::LoweredSlot(std::uint64_t packed, std::uint64_t hash, std::uint64_t value) {
  Shard& shard = shards_[ShardOf(hash)];
  if ((shard.size + 1) * 2 > Capacity(shard)) Grow(shard);
  const std::uint64_t identity = IdentityOf(packed);
  const std::uint64_t small = std::min(value, kMaxSmallValue);
  std::uint64_t& s = shard.slots[FindMarked(shard, identity, hash)];
  if (s == 0) {
    s = identity | small;
    ++shard.size;
    ++size_;
  } else if ((s & kMaxSmallValue) > small) {
    // Only the low 12 bits change; the key's bits and the mark stay.
    s = (s & ~kMaxSmallValue) | small;
  }
  return s;
}

// The value is lowered even when the key was marked already and the answer is false.
bool KeySet::InsertLowering(std::uint64_t packed, std::uint64_t hash, std::uint64_t value) {
  if (!marked_) throw std::logic_error("KeySet: a mark for a set without marks");
  std::uint64_t& s = LoweredSlot(packed, hash, value);
  if ((s & kMark) != 0) return false;
  s |= kMark;
  return true;
}

bool KeySet::InsertHashed(std::uint64_t packed, std::uint64_t hash) {
  Shard& shard = shards_[ShardOf(hash)];
  // The greatest small value can't lower one already there, so a plain insert leaves a known key's
  // value as it is.
  if (marked_) return InsertLowering(packed, hash, kMaxSmallValue);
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
    value = shard.slots[i + 1];
    return false;
  }
  shard.slots[i] = packed;
  shard.slots[i + 1] = value;
  ++shard.size;
  ++size_;
  return true;
}

void KeySet::LowerHashed(std::uint64_t packed, std::uint64_t hash, std::uint64_t value) {
  if (!marked_) throw std::logic_error("KeySet: a small value for a set without marks");
  LoweredSlot(packed, hash, value);
}

// The minimum of 16 gives an empty shard its first slots. Capacities stay powers of two, which the
// masks in SlotOf and NextOf need.
void KeySet::Grow(Shard& shard) const { Rehash(shard, std::max<std::size_t>(16, Capacity(shard) * 2)); }

void KeySet::Reserve(std::size_t keys) {
  // Each shard at most half full with its share, and a little more, since
  // the hash does not share them out exactly.
  const std::size_t share = keys / shards_.size();
  // For 256000 keys the share is 1000, wanted is 2 * (1000 + 125 + 1) = 2252, and the capacity
  // becomes 4096.
  const std::size_t wanted = 2 * (share + share / 8 + 1);
  std::size_t capacity = 16;
  while (capacity < wanted) capacity *= 2;
  for (Shard& shard : shards_) {
    if (Capacity(shard) < capacity) Rehash(shard, capacity);
  }
}

void KeySet::Rehash(Shard& shard, std::size_t capacity) const {
  const std::size_t stride = Stride();
  std::vector<std::uint64_t> old = std::move(shard.slots);
  // The new size must be set before the loop, as SlotOf takes its mask from it.
  shard.slots.assign(capacity * stride, 0);
  for (std::size_t o = 0; o < old.size(); o += stride) {
    const std::uint64_t packed = old[o];
    if (packed == 0) continue;
    // A marked slot holds the key in another layout, so the packed key is rebuilt first: its hash
    // must match the one that later look-ups bring.
    std::size_t i = SlotOf(shard, Hash(marked_ ? PackedOf(packed) : packed));
    while (shard.slots[i] != 0) i = NextOf(shard, i);
    // The keys are distinct, so a free slot is all that is sought. The whole word is copied, with
    // the mark and small value of a marked set.
    shard.slots[i] = packed;
    if (with_values_) shard.slots[i + 1] = old[o + 1];
  }
}

}  // namespace talsift
