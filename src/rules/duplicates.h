// The duplicate test: of the records that pass every other check, only the
// first of each CallsignKey stays. It needs the records in the order of the
// file, so the record loop makes it on its own thread, one chunk after the
// other, on the keys alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rules/key_set.h"

namespace talsift {

// What the duplicate test gives beside the duplicates when asked where the
// records that stay are: the --why listing names them.
struct DuplicateLines {
  // In, for each of the keys: its record's line in the export, and, with a
  // keep list, whether the check chain keeps the record without the list
  // too (a record of the list that would go for its age, its name or its
  // QTH is no duplicate even then).
  std::span<const std::uint64_t> lines;
  std::span<const std::uint8_t> passes_without_list;
  // The keys of the keep list's stations of the records that would pass
  // without the list, with the line of the first of each: as if there were
  // no list. A set with values.
  KeySet* list_accepted = nullptr;
  // Out: for each duplicate, the line of the record of its key that stays.
  std::vector<std::uint64_t> kept_lines;
  // Out: the places in keys of the keep list's records that would be
  // duplicates without the list, ascending, and for each the line of the
  // record that would stay.
  std::vector<std::uint32_t> list_duplicates;
  std::vector<std::uint64_t> list_kept_lines;
};

// The keys, packed by PackKey, of the records of a chunk that the check
// chain keeps, in their order: a key that `accepted` holds already, from an
// earlier chunk or from earlier in keys, makes its record a duplicate; every
// other key is accepted. duplicates is set to the duplicates' places in keys,
// ascending. A key that `keep` holds (the stations of the keep list) is never
// a duplicate, and is not added to accepted.
//
// With lines, the test also tells the keep list's records that would be
// duplicates without the list and, when accepted is a set with values,
// where the records that stay are: of each key, it keeps the line of the
// record accepted (without values, the lines given are 0).
//
// With ages (one for each key), accepted is a set with marks: each key's
// value there is the least of the ages given it, duplicates' too.
void FindDuplicates(std::span<const std::uint64_t> keys, KeySet& accepted, std::vector<std::uint32_t>& duplicates,
                    const KeySet* keep = nullptr, DuplicateLines* lines = nullptr,
                    std::span<const std::uint16_t> ages = {});

}  // namespace talsift
