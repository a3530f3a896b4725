// The figures of a preview, gathered in the one pass over the records: how
// many go for each reason, what runs with other Max_Age values would keep,
// and how old the last connects are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "rules/key_set.h"
#include "rules/verdict.h"

namespace talsift {

// The Max_Age values a sysop chooses among; the table shows these and the
// value in force.
inline constexpr std::array<std::int32_t, 8> kTableMaxAges = {7, 14, 20, 30, 60, 90, 180, 365};

// The age chart: one bar for each 30 days of age, at most 24 of them, and
// one bar for all older last connects.
inline constexpr std::int32_t kDaysPerBar = 30;
inline constexpr std::size_t kDatedBars = 24;

struct MaxAgeRow {
  std::int32_t max_age = 0;
  std::uint64_t saved = 0;  // the Saved Records of a run with that Max_Age
};

struct AgeBar {
  std::int32_t from_days = 0;
  std::optional<std::int32_t> to_days;  // none for the bar of all older ones
  std::uint64_t records = 0;
};

struct PreviewFigures {
  std::array<std::uint64_t, kReasonCount> reasons{};  // indexed by Reason
  std::uint64_t processed = 0;                        // the sum of reasons
  std::int32_t max_age = 0;                           // in force
  // kTableMaxAges and the value in force, ascending, each value once.
  std::vector<MaxAgeRow> max_ages;
  // From the bar of today to the one of the oldest readable date or of the
  // Max_Age in force, whichever lies further back.
  std::vector<AgeBar> chart;
  std::size_t max_age_bar = 0;  // the bar that holds the age Max_Age
  // With a keep list: the records it alone keeps, which are in "kept" too.
  std::optional<std::uint64_t> kept_by_list;
  // Not the tally's: the records of the OPER.NEW that stands beside the
  // export, for its caller to give; none when there is none to read.
  std::optional<std::uint64_t> standing_records;
  // Something stands there that cannot be read.
  bool standing_unreadable = false;
};

// Fed one record at a time, with the reason the record pass gives it (the
// duplicate test's included). A run with Max_Age m keeps, of each callsign
// key, the first record that passes the other checks (name, QTH, callsign,
// lockout) and is at most m days old; so it keeps one record of every key
// whose least age among its records that pass the other checks is at most
// m, whatever the order. The tally keeps that least age per key.
//
// The records of a station on the keep list are kept at every Max_Age; they
// are counted apart, and every row of the Max_Age table holds all of them.
class PreviewTally {
 public:
  explicit PreviewTally(std::int32_t max_age, bool keep_list = false) : max_age_(max_age), keep_list_(keep_list) {}

  // A record with its reason; age as the age test counts it (the same for a
  // date in the future), none when the date cannot be read.
  void AddRecord(Reason reason, std::optional<std::int32_t> age);
  // Beside AddRecord, for a record with a readable date that passes the
  // checks other than the age and the duplicate test: its CallsignKey, as
  // PackKey packs it, and its age, for the Max_Age table.
  void AddPassing(std::int32_t age, std::uint64_t packed);
  // A record of a station on the keep list that the callsign and lockout
  // checks pass: kept. would_go is the reason the chain would have dropped
  // it for without the list (kKept for none, kDuplicate for a record that
  // only the duplicate test would drop); kept by the list alone when that
  // is not kKept.
  void AddKeptByList(std::optional<std::int32_t> age, Reason would_go);

  // True when a record of the packed key at most `age` days old was passed
  // before: a record of that key and age adds nothing to the Max_Age table.
  bool Covers(std::uint64_t packed, std::int32_t age) const;

  // Asks the processor to fetch the slot of a packed key that will be
  // passed soon: a large tally misses the cache on nearly every key.
  void Prefetch(std::uint64_t packed) const;

  PreviewFigures Figures() const;

  // The keys with their least ages: for the record pass, the key set of its
  // duplicate test, whose mark tells a key whose record was kept.
  KeySet& Keys() { return least_ages_; }

 private:
  void Count(Reason reason, std::int32_t age);

  std::int32_t max_age_;
  bool keep_list_;
  std::array<std::uint64_t, kReasonCount> reasons_{};
  std::array<std::uint64_t, kDatedBars + 1> bars_{};
  std::size_t oldest_bar_ = 0;
  bool any_dated_ = false;
  // The least age of each key that passed, and the duplicate test's mark
  // of each whose record was kept (Keys).
  KeySet least_ages_ = KeySet::WithMarks();
  // The records of the keep list's stations, all kept, and of them those
  // kept by the list alone.
  std::uint64_t list_records_ = 0;
  std::uint64_t kept_by_list_ = 0;
};

}  // namespace talsift
