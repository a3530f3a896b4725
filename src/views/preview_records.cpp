// The preview's view of the record pass.
#include "views/preview_records.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "pipeline/chunk_pool.h"
#include "pipeline/record_pass.h"
#include "rules/callsign.h"
#include "rules/key_set.h"

namespace talsift {

namespace {

// What the preview's judging leaves of one record for its tally: the reason
// the pass gives it; its age in days, -1 without a readable date; for a
// record that passes the checks other than the age and the duplicate test,
// its packed CallsignKey. A record of a station on the keep list that the
// chain keeps is kept at every Max_Age: by_list, and in would_go the reason
// the chain would have dropped it for without the list.
struct PreviewFact {
  std::uint64_t key = 0;
  std::int32_t age = -1;
  Reason reason = Reason::kKept;
  Reason would_go = Reason::kKept;
  bool passing = false;
  bool by_list = false;
};

// How far ahead of the tally the slots of the keys are fetched.
constexpr std::size_t kPrefetchDistance = 8;

class PreviewView final : public RecordView {
 public:
  // seen: the tally, when the pass runs on this thread alone: a chunk is
  // then judged only once the chunks before it are in the tally.
  PreviewView(const LineChecks& checks, PreviewTally& tally, const PreviewTally* seen)
      : checks_(checks),
        tally_(tally),
        seen_(seen),
        oldest_counted_(std::max<std::int32_t>(kTableMaxAges.back(), checks.settings.max_age)) {}

  void Prepare(std::size_t chunks) override { chunks_.resize(chunks); }

  void StartChunk(std::size_t index) override {
    chunks_[index].facts.clear();
    chunks_[index].kept.clear();
  }

  // The checks that do not depend on Max_Age run on a record that its age
  // drops too, so that the tally knows what runs with the other Max_Age
  // values of its table would keep; they are left out for a record older
  // than all of them.
  void Judged(std::size_t index, const JudgedRecord& record) override {
    ChunkFacts& c = chunks_[index];
    const Verdict& v = record.verdict;
    PreviewFact& f = c.facts.emplace_back();
    f.reason = v.reason;
    f.would_go = v.would_go;
    if (v.reason == Reason::kKept) c.kept.push_back(static_cast<std::uint32_t>(c.facts.size() - 1));
    if (v.reason == Reason::kEmptyLine) return;
    const std::optional<std::int32_t>& age = v.age;
    f.age = age.value_or(-1);
    if (v.reason == Reason::kKept) {
      f.key = PackKey(v.key);
      f.by_list = checks_.keep != nullptr && checks_.keep->ContainsHashed(f.key, KeySet::Hash(f.key));
      f.passing = !f.by_list;
      return;
    }
    // A station of the keep list is never too old.
    if (v.reason != Reason::kTooOld || !age || *age > oldest_counted_) return;
    Text line(record.raw.substr(0, record.head));
    Text key;
    // With the tally at hand: when its callsign fails, or its key passed as
    // young or younger before, it adds nothing to the table, and the costly
    // name and QTH checks need not run. The callsign check sees columns
    // 1-12 only, which those checks leave as they are.
    if (seen_ != nullptr && (CheckCallsign(line, key, checks_.settings, checks_.lockout) != Reason::kKept ||
                             seen_->Covers(PackKey(key), *age))) {
      return;
    }
    if (JudgeColumns(line, key, checks_) != Reason::kKept) return;
    f.key = PackKey(key);
    f.passing = true;
  }

  // The duplicate test's outcome on the facts: a few marks, made by the
  // thread that takes the facts next.
  bool SettlesOnTheWriter() const override { return true; }
  void Settled(std::size_t index, const ChunkOutcome& outcome) override {
    ChunkFacts& c = chunks_[index];
    for (const std::uint32_t d : outcome.duplicates) c.facts[c.kept[d]].reason = Reason::kDuplicate;
    for (const std::uint32_t d : outcome.list_duplicates) c.facts[c.kept[d]].would_go = Reason::kDuplicate;
  }

  // The least ages, into the key set of the duplicate test, which the
  // tally keeps: the test itself gave the keys of the records the chain
  // keeps theirs, and here those too old for the Max_Age in force follow.
  void Taken(std::size_t index) override {
    const std::vector<PreviewFact>& facts = chunks_[index].facts;
    const auto too_old = [](const PreviewFact& f) { return f.passing && f.reason != Reason::kKept; };
    for (std::size_t i = 0; i < facts.size(); ++i) {
      const std::size_t ahead = i + kPrefetchDistance;
      if (ahead < facts.size() && too_old(facts[ahead])) tally_.Prefetch(facts[ahead].key);
      if (too_old(facts[i])) tally_.AddPassing(facts[i].age, facts[i].key);
    }
  }

  // Into the tally's counts, in the order of the file: a few additions a
  // record, on the pass's own thread.
  bool WritesOnThePassThread() const override { return true; }
  void Write(std::size_t index, LineReader&) override {
    for (const PreviewFact& f : chunks_[index].facts) {
      const std::optional<std::int32_t> age = f.age < 0 ? std::nullopt : std::optional<std::int32_t>(f.age);
      if (f.by_list) {
        tally_.AddKeptByList(age, f.would_go);
      } else {
        tally_.AddRecord(f.reason, age);
      }
    }
  }

 private:
  struct alignas(kChunkDataAlignment) ChunkFacts {
    std::vector<PreviewFact> facts;
    std::vector<std::uint32_t> kept;  // the places of the facts of the records the chain keeps
  };

  const LineChecks& checks_;
  PreviewTally& tally_;
  const PreviewTally* seen_;
  std::int32_t oldest_counted_;
  std::vector<ChunkFacts> chunks_;
};

}  // namespace

void PreviewRecords(LineReader& in, const LineChecks& checks, PreviewTally& tally, unsigned threads) {
  PreviewView view(checks, tally, std::clamp(threads, 1u, kMaxThreads) == 1 ? &tally : nullptr);
  RecordCounters counters;
  PassRecords(in, view, checks, tally.Keys(), counters,
              {.threads = threads, .stop = nullptr, .title_line = std::nullopt});
}

}  // namespace talsift
