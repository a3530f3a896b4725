// The duplicate test as the record loop makes it: the packed keys of the
// records a chunk keeps, one chunk after the other, against the set of the
// keys accepted before.
#include "rules/duplicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace talsift {
namespace {

struct SequenceCase {
  const char* name;
  std::vector<std::vector<std::string>> chunks;        // the keys of each chunk, in the order of the file
  std::vector<std::vector<std::uint32_t>> duplicates;  // their places in each chunk
};

const SequenceCase kSequences[] = {
    {"OE1XYZ DL1ABC G4ABC DL1ABC", {{"OE1XYZ", "DL1ABC", "G4ABC", "DL1ABC"}}, {{3}}},
    {"the same key three times", {{"DL1ABC", "DL1ABC", "DL1ABC"}}, {{1, 2}}},
    {"a key and its beginning", {{"DL1AB", "DL1ABC", "DL1A", "DL1ABC", "DL1AB"}}, {{3, 4}}},
    {"case counts", {{"DL1ABC", "dl1abc", "Dl1ABC", "dl1abc"}}, {{3}}},
    {"descending", {{"OE1XYZ", "K1AB", "G4ABC", "DL1ABC", "G4ABC"}}, {{4}}},
    {"ascending", {{"DL1ABC", "G4ABC", "K1AB", "OE1XYZ", "K1AB"}}, {{4}}},
    {"umlaut and plain", {{"DL1\x8E", "DL1\x0E", "DL1\x8E"}}, {{2}}},
    {"the first key is taken whatever it is", {{"", "", "dl1-"}}, {{1}}},
    {"keys accepted in an earlier chunk",
     {{"DL1ABC", "G4ABC"}, {"G4ABC", "K1AB", "DL1ABC"}, {}, {"OE1XYZ", "K1AB"}, {"F5XYZ"}},
     {{}, {0, 2}, {}, {1}, {}}},
    // Beyond the distance at which the slots of the keys ahead are fetched.
    {"a long chunk",
     {{"DA1A", "DA1B", "DA1C", "DA1D", "DA1E", "DA1F", "DA1G", "DA1H", "DA1I", "DA1J", "DA1A", "DA1J",
       "DA1J", "DA1K", "DA1I", "DA1L", "DA1M", "DA1N", "DA1O", "DA1P", "DA1Q", "DA1R", "DA1A"}},
     {{10, 11, 12, 14, 22}}},
};

TEST(FindDuplicatesTest, KeepsTheFirstRecordOfEachKeyAcrossChunks) {
  for (const SequenceCase& row : kSequences) {
    SCOPED_TRACE(row.name);
    KeySet accepted;
    std::vector<std::string> distinct;
    std::vector<std::uint32_t> duplicates = {99};  // left from the chunk before
    for (std::size_t c = 0; c < row.chunks.size(); ++c) {
      SCOPED_TRACE(testing::Message() << "chunk " << c + 1);
      std::vector<std::uint64_t> keys;
      for (const std::string& key : row.chunks[c]) {
        keys.push_back(PackKey(key));
        if (std::find(distinct.begin(), distinct.end(), key) == distinct.end()) distinct.push_back(key);
      }
      FindDuplicates(keys, accepted, duplicates);
      EXPECT_EQ(duplicates, row.duplicates[c]);
    }
    // Every key is held once, the refused ones adding nothing.
    EXPECT_EQ(accepted.size(), distinct.size());
    for (const std::string& key : distinct) EXPECT_TRUE(accepted.Contains(key)) << key;
  }
}

// With a set with marks and an age for each key: the same duplicates, and
// of each key the least age given it, a duplicate's included, whether it
// came before or after the record that stays. A key that only a lowering
// put there (a record too old to be kept) is no duplicate's cause.
TEST(FindDuplicatesTest, AMarkedSetGivesTheSameDuplicatesAndTheLeastAgeOfEachKey) {
  for (const SequenceCase& row : kSequences) {
    SCOPED_TRACE(row.name);
    KeySet accepted = KeySet::WithMarks();
    // Put there unmarked before the first chunk: no duplicate for it.
    accepted.LowerHashed(PackKey("DA1K"), KeySet::Hash(PackKey("DA1K")), 1);
    std::vector<std::pair<std::string, std::uint64_t>> least = {{"DA1K", 1}};
    std::vector<std::uint32_t> duplicates;
    std::uint64_t n = 0;
    for (std::size_t c = 0; c < row.chunks.size(); ++c) {
      SCOPED_TRACE(testing::Message() << "chunk " << c + 1);
      std::vector<std::uint64_t> keys;
      std::vector<std::uint16_t> ages;
      for (const std::string& key : row.chunks[c]) {
        keys.push_back(PackKey(key));
        const std::uint64_t age = (n++ * 37) % 100;  // up and down along the file
        ages.push_back(static_cast<std::uint16_t>(age));
        const auto at = std::find_if(least.begin(), least.end(), [&key](const auto& e) { return e.first == key; });
        if (at == least.end()) {
          least.emplace_back(key, age);
        } else {
          at->second = std::min(at->second, age);
        }
      }
      FindDuplicates(keys, accepted, duplicates, nullptr, nullptr, ages);
      EXPECT_EQ(duplicates, row.duplicates[c]);
    }
    for (const auto& [key, age] : least) {
      std::uint64_t value = 0;
      EXPECT_TRUE(accepted.FindValue(PackKey(key), KeySet::Hash(PackKey(key)), value)) << key;
      EXPECT_EQ(value, age) << key;
    }
  }
}

// With the keep list's stations: a key of the list is never a duplicate and
// never taken into accepted; the other keys are tested as without the list.
TEST(FindDuplicatesTest, PassesEveryRecordOfAKeyOnTheKeepList) {
  struct Row {
    const char* name;
    std::vector<std::string> keep;
    std::vector<std::vector<std::string>> chunks;
    std::vector<std::vector<std::uint32_t>> duplicates;
    std::vector<std::string> accepted;
  };
  const Row kRows[] = {
      {"a kept key three times among others",
       {"DL1ABC"},
       {{"DL1ABC", "G4ABC", "DL1ABC", "G4ABC", "DL1ABC"}},
       {{3}},
       {"G4ABC"}},
      {"across chunks",
       {"DB0AB", "K1AB"},
       {{"DB0AB", "OE1XYZ"}, {"OE1XYZ", "DB0AB", "K1AB"}, {"K1AB", "DB0AB"}},
       {{}, {0}, {}},
       {"OE1XYZ"}},
      {"the whole key counts", {"DL1AB"}, {{"DL1ABC", "DL1AB", "DL1ABC", "DL1AB"}}, {{2}}, {"DL1ABC"}},
      {"an empty keep list", {}, {{"DL1ABC", "DL1ABC"}}, {{1}}, {"DL1ABC"}},
      // Beyond the distance at which the slots of the keys ahead are fetched.
      {"a long chunk",
       {"DA1J"},
       {{"DA1A", "DA1B", "DA1C", "DA1D", "DA1E", "DA1F", "DA1G", "DA1H", "DA1I", "DA1J", "DA1A", "DA1J", "DA1J",
         "DA1B"}},
       {{10, 13}},
       {"DA1A", "DA1B", "DA1C", "DA1D", "DA1E", "DA1F", "DA1G", "DA1H", "DA1I"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    KeySet keep;
    for (const std::string& key : row.keep) keep.Insert(key);
    KeySet accepted;
    std::vector<std::uint32_t> duplicates;
    for (std::size_t c = 0; c < row.chunks.size(); ++c) {
      SCOPED_TRACE(testing::Message() << "chunk " << c + 1);
      std::vector<std::uint64_t> keys;
      for (const std::string& key : row.chunks[c]) keys.push_back(PackKey(key));
      FindDuplicates(keys, accepted, duplicates, &keep);
      EXPECT_EQ(duplicates, row.duplicates[c]);
    }
    EXPECT_EQ(accepted.size(), row.accepted.size());
    for (const std::string& key : row.accepted) EXPECT_TRUE(accepted.Contains(key)) << key;
  }
}

// Asked for the lines, the test gives with each duplicate the line of the
// record of its key that stays, and with each record of the keep list that
// would be a duplicate without the list the line of the one that would
// stay; a record of the list that would go for another reason is none.
TEST(FindDuplicatesTest, TellsTheLineOfTheRecordThatStays) {
  struct Key {
    const char* key;
    std::uint64_t line;
    bool passes_without_list = true;
  };
  struct Expected {
    std::vector<std::uint32_t> duplicates;
    std::vector<std::uint64_t> kept_lines;
    std::vector<std::uint32_t> list_duplicates;
    std::vector<std::uint64_t> list_kept_lines;
  };
  struct Row {
    const char* name;
    std::vector<std::string> keep;
    std::vector<std::vector<Key>> chunks;
    std::vector<Expected> expected;
  };
  std::vector<Key> many;  // enough keys that every shard of the sets grows
  for (std::uint64_t i = 0; i < 5000; ++i) many.push_back({nullptr, 10 + i});
  const Row kRows[] = {
      {"the first line of each key",
       {},
       {{{"DL1ABC", 5}, {"G4ABC", 6}, {"DL1ABC", 9}}, {{"G4ABC", 12}, {"DL1ABC", 13}}},
       {{{2}, {5}, {}, {}}, {{0, 1}, {6, 5}, {}, {}}}},
      {"the keep list's stations as if there were no list",
       {"DB0AB"},
       {{{"DB0AB", 3, false}, {"DB0AB", 4}, {"OE1XYZ", 5}}, {{"DB0AB", 8, false}, {"DB0AB", 9}, {"OE1XYZ", 10}}},
       {{{}, {}, {}, {}}, {{2}, {5}, {1}, {4}}}},
      {"in sets that grew", {}, {many, many}, {}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    KeySet keep;
    for (const std::string& key : row.keep) keep.Insert(key);
    KeySet accepted = KeySet::WithValues();
    KeySet list_accepted = KeySet::WithValues();
    std::vector<std::uint32_t> duplicates;
    std::vector<std::string> names;  // for the keys without one
    for (std::size_t c = 0; c < row.chunks.size(); ++c) {
      SCOPED_TRACE(testing::Message() << "chunk " << c + 1);
      std::vector<std::uint64_t> keys, lines;
      std::vector<std::uint8_t> passes;
      for (std::size_t i = 0; i < row.chunks[c].size(); ++i) {
        const Key& k = row.chunks[c][i];
        keys.push_back(PackKey(k.key != nullptr ? std::string(k.key) : "DA" + std::to_string(i)));
        lines.push_back(k.line + 100 * c);
        passes.push_back(k.passes_without_list ? 1 : 0);
      }
      DuplicateLines with;
      with.lines = lines;
      with.passes_without_list = passes;
      with.list_accepted = &list_accepted;
      FindDuplicates(keys, accepted, duplicates, &keep, &with);
      Expected want;
      if (row.expected.empty()) {
        // Every key again in the second chunk: each a duplicate of its line
        // in the first.
        for (std::uint32_t i = 0; c == 1 && i < row.chunks[c].size(); ++i) {
          want.duplicates.push_back(i);
          want.kept_lines.push_back(row.chunks[0][i].line);
        }
      } else {
        want = row.expected[c];
      }
      EXPECT_EQ(duplicates, want.duplicates);
      EXPECT_EQ(with.kept_lines, want.kept_lines);
      EXPECT_EQ(with.list_duplicates, want.list_duplicates);
      EXPECT_EQ(with.list_kept_lines, want.list_kept_lines);
    }
  }
}

}  // namespace
}  // namespace talsift
