// A set of callsign keys. A key has at most 6 bytes, so it packs into one
// 64-bit integer; the set is an open-addressing hash table of those, with
// constant look-up and no allocation per key (the table doubles as it fills,
// a shard at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace talsift {

// Packs up to the first 6 bytes of key together with its length; distinct
// keys of at most 6 bytes give distinct values, and none gives 0.
std::uint64_t PackKey(std::string_view key);

class KeySet {
 public:
  KeySet() = default;
  // A set that keeps beside each key the value it was first inserted with.
  static KeySet WithValues() {
    KeySet set;
    set.with_values_ = true;
    return set;
  }
  // A set that keeps beside each key, in the key's own slot, a small value
  // (at most kMaxSmallValue; greater ones are kept as that) and a mark: a
  // key counts as in the set (Contains, Insert) once it is marked, and
  // LowerHashed puts keys there unmarked. One slot of 64 bits a key, as in
  // a set without values.
  static KeySet WithMarks() {
    KeySet set;
    set.marked_ = true;
    return set;
  }
  static constexpr std::uint64_t kMaxSmallValue = 0xFFF;
  bool HoldsValues() const { return with_values_; }
  bool HoldsMarks() const { return marked_; }

  bool Contains(std::string_view key) const;
  // The same for a key packed by PackKey, with its Hash.
  bool ContainsHashed(std::uint64_t packed, std::uint64_t hash) const;
  // False when the key was there already.
  bool Insert(std::string_view key);
  // The same for a key packed by PackKey, with its Hash.
  bool InsertHashed(std::uint64_t packed, std::uint64_t hash);
  // The same in a set with values: `value` is kept beside a key that was not
  // there; for one that was, it is set to the value the key was first
  // inserted with.
  bool InsertHashed(std::uint64_t packed, std::uint64_t hash, std::uint64_t& value);
  // In a set with marks: InsertHashed and LowerHashed in one look-up.
  bool InsertLowering(std::uint64_t packed, std::uint64_t hash, std::uint64_t value);
  // In a set with marks: keeps `value` beside the key, unmarked if it was
  // not there, or the lesser of it and the value there.
  void LowerHashed(std::uint64_t packed, std::uint64_t hash, std::uint64_t value);
  // In a set with marks: true when the key is there (marked or not), with
  // its value.
  bool FindValue(std::uint64_t packed, std::uint64_t hash, std::uint64_t& value) const;
  // In a set with marks: each key's value, in no particular order.
  template <typename Take>
  void ForEachValue(Take take) const {
    for (const Shard& shard : shards_) {
      for (const std::uint64_t s : shard.slots) {
        if (s != 0) take(s & kMaxSmallValue);
      }
    }
  }
  // Asks the processor to fetch the slot of a key that will be inserted
  // soon: a large set misses the cache on nearly every look-up otherwise.
  void Prefetch(std::uint64_t hash) const;
  // A packed key with all of its bits mixed into all others: where in the
  // table it goes. Any thread may work it out, and a table of another kind
  // may take its slot from it too.
  static std::uint64_t Hash(std::uint64_t packed);
  std::size_t size() const { return size_; }
  // Makes room for `keys` keys in all, spread as the hash spreads them, so
  // that the set does not grow on the way there; it grows as ever beyond.
  void Reserve(std::size_t keys);

 private:
  // The keys are spread over shards by the top bits of their hash, and each
  // shard doubles on its own: growing never holds more than one shard twice,
  // so memory rises smoothly with the keys instead of in steps of twice the
  // whole table.
  static constexpr int kShardBits = 8;
  struct Shard {
    // 0 marks a free slot. In a set with values, each key's value follows
    // it, in the same cache line: a look-up misses the cache once, not twice.
    std::vector<std::uint64_t> slots;
    std::size_t size = 0;
  };
  static std::size_t ShardOf(std::uint64_t hash) { return static_cast<std::size_t>(hash >> (64 - kShardBits)); }
  // The words a slot takes, as a shift: the key, and in a set with values
  // its value.
  unsigned StrideShift() const { return with_values_ ? 1u : 0u; }
  std::size_t Stride() const { return std::size_t{1} << StrideShift(); }
  std::size_t Capacity(const Shard& shard) const { return shard.slots.size() >> StrideShift(); }
  // The place in slots of the key's home slot, and of the slot after one.
  std::size_t SlotOf(const Shard& shard, std::uint64_t hash) const {
    return static_cast<std::size_t>(hash & (Capacity(shard) - 1)) << StrideShift();
  }
  std::size_t NextOf(const Shard& shard, std::size_t i) const { return (i + Stride()) & (shard.slots.size() - 1); }
  void Grow(Shard& shard) const;
  // Grow to a room of `capacity` keys at least (a power of two).
  void Rehash(Shard& shard, std::size_t capacity) const;
  // In a set with marks: the key's bits of a slot (PackKey's six bytes in
  // bits 16-63, its length byte, at most 7, in bits 13-15), the mark, and
  // the packed key of a slot again.
  static constexpr std::uint64_t kMark = 0x1000;
  static constexpr std::uint64_t kIdentityBits = ~(kMaxSmallValue | kMark);
  static std::uint64_t IdentityOf(std::uint64_t packed) {
    return ((packed & ~std::uint64_t{0xFF}) << 8) | ((packed & 0xFF) << 13);
  }
  static std::uint64_t PackedOf(std::uint64_t slot) { return ((slot >> 16) << 8) | ((slot >> 13) & 7); }
  // The slot of a key in a set with marks, or the free one where it goes.
  std::size_t FindMarked(const Shard& shard, std::uint64_t identity, std::uint64_t hash) const {
    std::size_t i = SlotOf(shard, hash);
    while (shard.slots[i] != 0 && (shard.slots[i] & kIdentityBits) != identity) i = NextOf(shard, i);
    return i;
  }
  // The slot of the key in its shard, grown for it if need be, or the free
  // slot where it goes; true when it was free.
  bool Place(Shard& shard, std::uint64_t packed, std::uint64_t hash, std::size_t& slot);
  // In a set with marks: the slot of the key, with its value lowered to
  // `value` (cut to kMaxSmallValue); a new key's slot is made unmarked with
  // it.
  std::uint64_t& LoweredSlot(std::uint64_t packed, std::uint64_t hash, std::uint64_t value);

  std::vector<Shard> shards_ = std::vector<Shard>(std::size_t{1} << kShardBits);
  std::size_t size_ = 0;
  bool with_values_ = false;
  bool marked_ = false;
};

// Inline: the duplicate test and the tally call them for every key.
inline std::uint64_t KeySet::Hash(std::uint64_t packed) {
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

inline void KeySet::Prefetch(std::uint64_t hash) const {
  const Shard& shard = shards_[ShardOf(hash)];
  if (shard.slots.empty()) return;
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(&shard.slots[SlotOf(shard, hash)]);
#endif
}

}  // namespace talsift
