// The key set: membership exact to the byte and length, at any size.
#include "rules/key_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talsift {
namespace {

using namespace std::string_view_literals;

TEST(KeySetTest, InsertsOnceAndFindsWhatWasInserted) {
  KeySet set;
  EXPECT_FALSE(set.Contains("DL1ABC"));
  EXPECT_FALSE(set.Contains(""));
  EXPECT_TRUE(set.Insert("DL1ABC"));
  EXPECT_FALSE(set.Insert("DL1ABC"));
  EXPECT_TRUE(set.Contains("DL1ABC"));
  EXPECT_FALSE(set.Contains("DL1ABD"));
  EXPECT_FALSE(set.Contains(""));
  EXPECT_TRUE(set.Insert(""));
  EXPECT_TRUE(set.Contains(""));
  EXPECT_EQ(set.size(), 2u);
}

// Keys that differ in one byte, in their length only, or only in the high
// bit of a byte; each must be a key of its own.
constexpr std::string_view kNeighbours[] = {
    ""sv,
    "D"sv,
    "DL"sv,
    "DL1"sv,
    "DL1A"sv,
    "DL1AB"sv,
    "DL1ABC"sv,
    "dl1abc"sv,
    "DL1ABD"sv,
    "EL1ABC"sv,
    "AB"sv,
    "AB\0"sv,
    "AB\0\0"sv,
    "\0AB"sv,
    "\0"sv,
    "\0\0\0\0\0\0"sv,
    "\x8E"sv,
    "\x0E"sv,
    "DL1\x8E"sv,
    "DL1\x0E"sv,
    "\xFF\xFF\xFF\xFF\xFF\xFF"sv,
    "\xFF\xFF\xFF\xFF\xFF"sv,
    "\x7F\xFF\xFF\xFF\xFF\xFF"sv,
    "\x80"sv,
    "\xE1\x81"sv,
};

TEST(KeySetTest, KeepsKeysOfDifferentBytesOrLengthApart) {
  for (std::size_t n = 0; n < std::size(kNeighbours); ++n) {
    KeySet set;
    set.Insert(kNeighbours[n]);
    for (std::size_t m = 0; m < std::size(kNeighbours); ++m) {
      SCOPED_TRACE(testing::Message() << "inserted " << n << ", looked up " << m);
      EXPECT_EQ(set.Contains(kNeighbours[m]), n == m);
    }
  }
  KeySet all;
  for (const std::string_view key : kNeighbours) EXPECT_TRUE(all.Insert(key));
  EXPECT_EQ(all.size(), std::size(kNeighbours));
}

TEST(KeySetTest, PackedKeysAreDistinctAndNeverZero) {
  for (std::size_t n = 0; n < std::size(kNeighbours); ++n) {
    EXPECT_NE(PackKey(kNeighbours[n]), 0u) << n;
    for (std::size_t m = n + 1; m < std::size(kNeighbours); ++m) {
      EXPECT_NE(PackKey(kNeighbours[n]), PackKey(kNeighbours[m])) << n << " " << m;
    }
  }
}

// Six characters of 0-9 and A-Z from i, the first character varying fastest,
// so that many keys differ in their first byte only.
std::string KeyOf(int i) {
  constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string key;
  for (int k = 0; k < 6; ++k) {
    key += kDigits[static_cast<std::size_t>(i % 36)];
    i /= 36;
  }
  return key;
}

TEST(KeySetTest, GrowsWithoutLosingOrInventingKeys) {
  constexpr int kCount = 100000;
  KeySet set;
  // The even numbers go in; the odd ones, their neighbours, must stay out.
  for (int i = 0; i < 2 * kCount; i += 2) ASSERT_TRUE(set.Insert(KeyOf(i))) << KeyOf(i);
  EXPECT_EQ(set.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < 2 * kCount; ++i) {
    if (set.Contains(KeyOf(i)) != (i % 2 == 0)) {
      ADD_FAILURE() << KeyOf(i) << " is " << (i % 2 == 0 ? "lost" : "invented");
    }
  }
  for (int i = 0; i < 2 * kCount; i += 2) EXPECT_FALSE(set.Insert(KeyOf(i))) << KeyOf(i);
  EXPECT_EQ(set.size(), static_cast<std::size_t>(kCount));
}

// A set with marks packs the key into the bits its value and mark leave: a
// key counts as in the set once Insert marked it, and LowerHashed before or
// after keeps the least value; neighbouring keys keep theirs apart.
TEST(KeySetTest, AMarkedSetTellsMarkedKeysAndKeepsTheLeastValueOfEach) {
  const auto lower = [](KeySet& set, std::string_view key, std::uint64_t value) {
    set.LowerHashed(PackKey(key), KeySet::Hash(PackKey(key)), value);
  };
  const auto value_of = [](const KeySet& set, std::string_view key) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    if (!set.FindValue(PackKey(key), KeySet::Hash(PackKey(key)), value)) return std::nullopt;
    return value;
  };
  KeySet set = KeySet::WithMarks();
  lower(set, "DL1ABC", 40);
  EXPECT_FALSE(set.Contains("DL1ABC"));  // there, but not marked
  EXPECT_EQ(value_of(set, "DL1ABC"), 40u);
  EXPECT_TRUE(set.Insert("DL1ABC"));
  EXPECT_TRUE(set.Contains("DL1ABC"));
  EXPECT_FALSE(set.Insert("DL1ABC"));
  EXPECT_EQ(value_of(set, "DL1ABC"), 40u);
  lower(set, "DL1ABC", 50);
  EXPECT_EQ(value_of(set, "DL1ABC"), 40u);
  lower(set, "DL1ABC", 3);
  EXPECT_EQ(value_of(set, "DL1ABC"), 3u);
  EXPECT_TRUE(set.Contains("DL1ABC"));
  // Marked first, lowered after; a value too great for the slot is kept as
  // the greatest it holds.
  EXPECT_TRUE(set.Insert("OL1ABC"));
  lower(set, "OL1ABC", 100000);
  EXPECT_EQ(value_of(set, "OL1ABC"), KeySet::kMaxSmallValue);
  EXPECT_EQ(set.size(), 2u);

  KeySet neighbours = KeySet::WithMarks();
  for (std::size_t n = 0; n < std::size(kNeighbours); ++n) lower(neighbours, kNeighbours[n], n);
  for (std::size_t n = 0; n < std::size(kNeighbours); n += 2) EXPECT_TRUE(neighbours.Insert(kNeighbours[n])) << n;
  for (std::size_t n = 0; n < std::size(kNeighbours); ++n) {
    EXPECT_EQ(value_of(neighbours, kNeighbours[n]), n) << n;
    EXPECT_EQ(neighbours.Contains(kNeighbours[n]), n % 2 == 0) << n;
  }
  EXPECT_EQ(neighbours.size(), std::size(kNeighbours));
}

// Values and marks move with their keys when the table grows.
TEST(KeySetTest, GrowsWithoutLosingValuesOrMarks) {
  constexpr int kCount = 50000;
  KeySet marked = KeySet::WithMarks();
  KeySet valued = KeySet::WithValues();
  for (int i = 0; i < kCount; ++i) {
    const std::uint64_t packed = PackKey(KeyOf(i));
    const std::uint64_t hash = KeySet::Hash(packed);
    marked.LowerHashed(packed, hash, static_cast<std::uint64_t>(i % 1000));
    if (i % 3 == 0) marked.InsertHashed(packed, hash);
    std::uint64_t value = static_cast<std::uint64_t>(i) * 7;
    ASSERT_TRUE(valued.InsertHashed(packed, hash, value));
  }
  for (int i = 0; i < kCount; ++i) {
    const std::uint64_t packed = PackKey(KeyOf(i));
    const std::uint64_t hash = KeySet::Hash(packed);
    std::uint64_t value = 0;
    ASSERT_TRUE(marked.FindValue(packed, hash, value)) << KeyOf(i);
    EXPECT_EQ(value, static_cast<std::uint64_t>(i % 1000)) << KeyOf(i);
    EXPECT_EQ(marked.ContainsHashed(packed, hash), i % 3 == 0) << KeyOf(i);
    value = 1;
    ASSERT_FALSE(valued.InsertHashed(packed, hash, value)) << KeyOf(i);
    EXPECT_EQ(value, static_cast<std::uint64_t>(i) * 7) << KeyOf(i);
  }
  std::uint64_t sum = 0;
  marked.ForEachValue([&sum](std::uint64_t value) { sum += value; });
  EXPECT_EQ(sum, static_cast<std::uint64_t>(kCount / 1000) * (999 * 1000 / 2));
}

}  // namespace
}  // namespace talsift
