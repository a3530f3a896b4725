// Open addressing with linear probing; the table is kept at most half full.
#include "key_set.h"

#include <algorithm>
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

std::uint64_t MixPackedKey(std::uint64_t packed) {
  // A table takes its slot from the low bits, so every byte of the key has
  // to reach them: a plain multiply would leave the low bits depending on the
  // last characters and the length alone, and keys that differ only in their
  // first character (DL1ABC, OL1ABC) would pile up in one run of slots. The
  // finaliser of MurmurHash3 mixes all 64 bits into all others.
  std::uint64_t h = packed;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

std::size_t KeySet::Slot(std::uint64_t packed) const {
  return static_cast<std::size_t>(MixPackedKey(packed) & (slots_.size() - 1));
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
