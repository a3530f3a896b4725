// Open addressing with linear probing; the table is kept at most half full.
#include "key_set.h"

#include <algorithm>

namespace talsift {

std::uint64_t PackKey(std::string_view key) {
  const std::size_t n = std::min<std::size_t>(key.size(), 6);
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    packed = (packed << 8) | (i < n ? static_cast<unsigned char>(key[i]) : 0u);
  }
  return (packed << 8) | (n + 1);
}

std::size_t KeySet::Slot(std::uint64_t packed) const {
  // Fibonacci hashing spreads the packed bytes over the table.
  std::uint64_t h = packed * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  return static_cast<std::size_t>(h & (slots_.size() - 1));
}

bool KeySet::Contains(std::string_view key) const {
  if (slots_.empty()) return false;
  const std::uint64_t packed = PackKey(key);
  for (std::size_t i = Slot(packed);; i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i] == packed) return true;
    if (slots_[i] == 0) return false;
  }
}

bool KeySet::Insert(std::string_view key) {
  if ((size_ + 1) * 2 > slots_.size()) Grow();
  const std::uint64_t packed = PackKey(key);
  for (std::size_t i = Slot(packed);; i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i] == packed) return false;
    if (slots_[i] == 0) {
      slots_[i] = packed;
      ++size_;
      return true;
    }
  }
}

void KeySet::Grow() {
  std::vector<std::uint64_t> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, old.size() * 2), 0);
  for (std::uint64_t packed : old) {
    if (packed == 0) continue;
    std::size_t i = Slot(packed);
    while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = packed;
  }
}

}  // namespace talsift
