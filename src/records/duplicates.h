// The duplicate test: of the records that pass every other check, only the
// first of each CallsignKey stays. It needs the records in the order of the
// file, so the record loop makes it on its own thread, one chunk after the
// other, on the keys alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "records/key_set.h"

namespace talsift {

// The keys, packed by PackKey, of the records of a chunk that the check
// chain keeps, in their order: a key that `accepted` holds already, from an
// earlier chunk or from earlier in keys, makes its record a duplicate; every
// other key is accepted. duplicates is set to the duplicates' places in keys,
// ascending. A key that `keep` holds (the stations of the keep list) is never
// a duplicate, and is not added to accepted.
void FindDuplicates(std::span<const std::uint64_t> keys, KeySet& accepted, std::vector<std::uint32_t>& duplicates,
                    const KeySet* keep = nullptr);

}  // namespace talsift
