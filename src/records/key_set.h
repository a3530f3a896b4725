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
  bool HoldsValues() const { return with_values_; }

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
  // Asks the processor to fetch the slot of a key that will be inserted
  // soon: a large set misses the cache on nearly every look-up otherwise.
  void Prefetch(std::uint64_t hash) const;
  // A packed key with all of its bits mixed into all others: where in the
  // table it goes. Any thread may work it out, and a table of another kind
  // may take its slot from it too.
  static std::uint64_t Hash(std::uint64_t packed);
  std::size_t size() const { return size_; }

 private:
  // The keys are spread over shards by the top bits of their hash, and each
  // shard doubles on its own: growing never holds more than one shard twice,
  // so memory rises smoothly with the keys instead of in steps of twice the
  // whole table.
  static constexpr int kShardBits = 8;
  struct Shard {
    std::vector<std::uint64_t> slots;   // 0 marks a free slot
    std::vector<std::uint64_t> values;  // in a set with values, one for each slot
    std::size_t size = 0;
  };
  static std::size_t ShardOf(std::uint64_t hash) { return static_cast<std::size_t>(hash >> (64 - kShardBits)); }
  static std::size_t SlotOf(const Shard& shard, std::uint64_t hash) {
    return static_cast<std::size_t>(hash & (shard.slots.size() - 1));
  }
  void Grow(Shard& shard) const;
  // The slot of the key in its shard, grown for it if need be, or the free
  // slot where it goes; true when it was free.
  bool Place(Shard& shard, std::uint64_t packed, std::uint64_t hash, std::size_t& slot);

  std::vector<Shard> shards_ = std::vector<Shard>(std::size_t{1} << kShardBits);
  std::size_t size_ = 0;
  bool with_values_ = false;
};

}  // namespace talsift
