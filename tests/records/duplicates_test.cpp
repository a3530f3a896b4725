// The duplicate test alone and behind the callsign check that forms its keys.
#include "records/duplicates.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "records/callsign.h"

namespace talsift {
namespace {

// The two vectors run in parallel: kept[i] is the verdict expected for keys[i], so a new row needs
// as many verdicts as keys.
struct SequenceCase {
  const char* name;
  std::vector<std::string> keys;  // in the order the records arrive
  std::vector<bool> kept;
};

// In the umlaut row the keys differ only in the top bit of their last byte (0x8E against 0x0E), so
// a comparison that dropped that bit would wrongly refuse the second.
const SequenceCase kSequences[] = {
    {"OE1XYZ DL1ABC G4ABC DL1ABC", {"OE1XYZ", "DL1ABC", "G4ABC", "DL1ABC"}, {true, true, true, false}},
    {"the same key three times", {"DL1ABC", "DL1ABC", "DL1ABC"}, {true, false, false}},
    {"a key and its beginning", {"DL1AB", "DL1ABC", "DL1A", "DL1ABC", "DL1AB"}, {true, true, true, false, false}},
    {"case counts", {"DL1ABC", "dl1abc", "Dl1ABC", "dl1abc"}, {true, true, true, false}},
    {"descending", {"OE1XYZ", "K1AB", "G4ABC", "DL1ABC", "G4ABC"}, {true, true, true, true, false}},
    {"ascending", {"DL1ABC", "G4ABC", "K1AB", "OE1XYZ", "K1AB"}, {true, true, true, true, false}},
    {"umlaut and plain", {"DL1\x8E", "DL1\x0E", "DL1\x8E"}, {true, true, false}},
    {"the first key is taken whatever it is", {"", "", "dl1-"}, {true, false, true}},
};

TEST(CheckDuplicateTest, KeepsTheFirstRecordOfEachKey) {
  for (const SequenceCase& row : kSequences) {
    SCOPED_TRACE(row.name);
    // A fresh list for each row, since keys accepted in one row would count as duplicates in the
    // next.
    AcceptedCallList list;
    for (std::size_t i = 0; i < row.keys.size(); ++i) {
      SCOPED_TRACE(i + 1);
      // Each call may also add its key to the list, so it is made exactly once per key and in
      // order.
      EXPECT_EQ(CheckDuplicate(row.keys[i], list), row.kept[i] ? Reason::kKept : Reason::kDuplicate);
    }
  }
}

TEST(CheckDuplicateTest, RefusedKeyLeavesTheListUnchanged) {
  AcceptedCallList list;
  // The fourth key repeats the second and is refused, which leaves three entries, not four.
  for (const char* key : {"OE1XYZ", "DL1ABC", "G4ABC", "DL1ABC"}) CheckDuplicate(key, list);
  EXPECT_EQ(list.size(), 3u);
  for (const char* key : {"DL1ABC", "G4ABC", "OE1XYZ"}) EXPECT_TRUE(list.Contains(key)) << key;
}

struct Record {
  const char* column;   // the callsign column
  bool dropped_before;  // an earlier check (name, QTH) has dropped it
  bool kept;
};

// The part of the record chain from the callsign check on, as the record loop
// runs it: the duplicate test sees only records still accepted.
std::vector<bool> RunChain(const std::vector<Record>& records) {
  RunSettings settings;
  LockoutTable lockout;
  AcceptedCallList list;
  std::vector<bool> kept;
  for (const Record& record : records) {
    std::string line(record.column);
    // Pads or cuts the callsign to columns 1-12, so that the space before "Hans" falls on column
    // 13 and the name starts at 14.
    line.resize(12, ' ');
    line += " Hans";
    // A dropped record gets its verdict without its key reaching the list, so a later record with
    // the same callsign still counts as the first.
    if (record.dropped_before) {
      kept.push_back(false);
      continue;
    }
    Text key;
    Reason reason = CheckCallsign(line, key, settings, lockout);
    // Runs only on a kept record, because a refused key must not enter the list. "DL1ABC-1" and
    // "DL1ABC-2" both give the key "DL1ABC", so the second is a duplicate.
    if (reason == Reason::kKept) reason = CheckDuplicate(key, list);
    kept.push_back(reason == Reason::kKept);
  }
  return kept;
}

struct ChainCase {
  const char* name;
  std::vector<Record> records;
};

// "DL1AB/P" is cut to the six characters "DL1AB/" and then loses the slash, which is why it shares
// its key with "DL1AB".
const ChainCase kChains[] = {
    {"SSIDs share a key", {{"DL1ABC-1", false, true}, {"DL1ABC-2", false, false}, {"DL1ABC", false, false}}},
    {"DL1AB and DL1ABC", {{"DL1AB", false, true}, {"DL1ABC", false, true}}},
    {"spaces around the callsign", {{"  DL1ABC", false, true}, {"DL1ABC  ", false, false}}},
    {"dropped earlier, then passing", {{"DL1ABC", true, false}, {"DL1ABC", false, true}, {"DL1ABC", false, false}}},
    {"SSIDs of a 5-character call share a key",
     {{"DB0AB-1", false, true}, {"DB0AB-2", false, false}, {"DB0AB", false, false}}},
    {"portable and home", {{"DL1AB/P", false, true}, {"DL1AB", false, false}, {"DL1AB-9", false, false}}},
    {"invalid callsign first", {{"dl1abc-1", false, false}, {"DL1ABC", false, true}}},
};

TEST(CheckDuplicateTest, BehindTheCallsignCheck) {
  for (const ChainCase& row : kChains) {
    SCOPED_TRACE(row.name);
    std::vector<bool> expected;
    for (const Record& record : row.records) expected.push_back(record.kept);
    EXPECT_EQ(RunChain(row.records), expected);
  }
}

}  // namespace
}  // namespace talsift
