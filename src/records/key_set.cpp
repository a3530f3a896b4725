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

std::uint64_t KeySet::Hash(std::uint64_t packed) {
  // The slot is taken from the low bits, so every byte of the key has to
  // reach them: a plain multiply would leave the low bits depending on the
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

bool KeySet::Contains(std::string_view key) const {
  if (slots_.empty()) return false;
  const std::uint64_t packed = PackKey(key);
  for (std::size_t i = Slot(Hash(packed));; i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i] == packed) return true;
    if (slots_[i] == 0) return false;
  }
}

bool KeySet::Insert(std::string_view key) {
  const std::uint64_t packed = PackKey(key);
  return InsertHashed(packed, Hash(packed));
}

void KeySet::Prefetch(std::uint64_t hash) const {
  if (slots_.empty()) return;
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(&slots_[Slot(hash)]);
#else
  (void)hash;
#endif
}

bool KeySet::InsertHashed(std::uint64_t packed, std::uint64_t hash) {
  if ((size_ + 1) * 2 > slots_.size()) Grow();
  for (std::size_t i = Slot(hash);; i = (i + 1) & (slots_.size() - 1)) {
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
    std::size_t i = Slot(Hash(packed));
    while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = packed;
  }
}

}  // namespace talsift
