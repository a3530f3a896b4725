// A set of callsign keys. A key has at most 6 bytes, so it packs into one
// 64-bit integer; the set is an open-addressing hash table of those, with
// constant look-up and no allocation per key (the table doubles as it fills).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace talsift {

// Packs up to the first 6 bytes of key together with its length; distinct
// keys of at most 6 bytes give distinct values, and none gives 0.
std::uint64_t PackKey(std::string_view key);
// A packed key with all of its bits mixed into the low ones, for a table
// that takes its slot from those.
std::uint64_t MixPackedKey(std::uint64_t packed);

class KeySet {
 public:
  bool Contains(std::string_view key) const;
  // False when the key was there already.
  bool Insert(std::string_view key);
  std::size_t size() const { return size_; }

 private:
  std::size_t Slot(std::uint64_t packed) const;
  void Grow();

  std::vector<std::uint64_t> slots_;  // 0 marks a free slot
  std::size_t size_ = 0;
};

}  // namespace talsift
