// The preview's record pass, on the checks of the record loop.
#include "records/preview_records.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "records/callsign.h"
#include "records/chunk_pool.h"
#include "records/key_set.h"
#include "records/record_loop.h"

namespace talsift {

namespace {

// What the preview's judging leaves of one record for its tally: the reason
// it goes whatever the Max_Age, or kKept when the checks that do not depend
// on Max_Age let it pass; its age in days, -1 without a readable date; for a
// record that passes, its packed CallsignKey. A record of a station on the
// keep list is kept at every Max_Age: by_list, and in would_go the reason
// the chain would have dropped it for with the Max_Age in force.
struct PreviewFact {
  std::uint64_t key = 0;
  std::int32_t age = -1;
  Reason reason = Reason::kKept;
  Reason would_go = Reason::kKept;
  bool by_list = false;
};

// The facts of one chunk's records, kept at the chunk's index.
struct alignas(kChunkDataAlignment) ChunkFacts {
  std::vector<PreviewFact> facts;
};

// How far ahead of the tally the slots of the keys are fetched.
constexpr std::size_t kPrefetchDistance = 8;

// One record through the checks, as far as the tally needs them. seen is
// the tally when this runs on the tally's own thread, which lets a record
// that can change no row of the table skip the costly checks; null on a
// worker.
PreviewFact Judge(std::string_view raw, const LineChecks& checks, std::int32_t oldest_counted,
                  const PreviewTally* seen) {
  PreviewFact f;
  Text line(raw.substr(0, std::min(raw.size(), kMaxTextLength)));
  if (line.empty()) {
    f.reason = Reason::kEmptyLine;
    return f;
  }
  const std::optional<std::int32_t> age = checks.age.ConnectAge(line);
  if (OnKeepList(line, checks)) {
    const Verdict v = JudgeLine(line, checks);
    f.age = age.value_or(-1);
    f.reason = v.reason;
    f.would_go = v.would_go;
    f.by_list = true;
    f.key = PackKey(v.key);
    return f;
  }
  if (!age) {
    f.reason = Reason::kUnreadableDate;
    return f;
  }
  f.age = *age;
  // A record older than every Max_Age of the table counts in no row of it:
  // its reason is the age, and the other checks need not run.
  if (*age > oldest_counted) {
    f.reason = Reason::kTooOld;
    return f;
  }
  const bool too_old = *age > checks.settings.max_age;
  Text key;
  // Too old now, but within the table: when its callsign fails, or its key
  // passed as young or younger before, it adds nothing to the table, and
  // the costly name and QTH checks need not run. The callsign check sees
  // columns 1-12 only, which those checks leave as they are.
  if (too_old && seen != nullptr &&
      (CheckCallsign(line, key, checks.settings, checks.lockout) != Reason::kKept ||
       seen->CoversPacked(PackKey(key), *age))) {
    f.reason = Reason::kTooOld;
    return f;
  }
  const Reason columns = JudgeColumns(line, key, checks);
  if (columns != Reason::kKept) {
    // The age comes first in the chain.
    f.reason = too_old ? Reason::kTooOld : columns;
    return f;
  }
  f.key = PackKey(key);
  return f;
}

void Apply(const PreviewFact& f, PreviewTally& tally) {
  const std::optional<std::int32_t> age = f.age < 0 ? std::nullopt : std::optional<std::int32_t>(f.age);
  if (f.reason != Reason::kKept) {
    tally.AddDropped(f.reason, age);
  } else if (f.by_list) {
    tally.AddKeptByListPacked(age, f.would_go, f.key);
  } else {
    tally.AddPassingPacked(f.age, f.key);
  }
}

}  // namespace

void PreviewRecords(LineReader& in, const LineChecks& checks, PreviewTally& tally, unsigned threads) {
  const std::int32_t oldest_counted = std::max<std::int32_t>(kTableMaxAges.back(), checks.settings.max_age);
  // Of the threads, one is this, which takes the chunks in order; the rest
  // read and judge them. Without them this thread judges, with the tally
  // at hand.
  const unsigned workers = std::clamp(threads, 1u, kMaxThreads) - 1;
  const PreviewTally* seen = workers == 0 ? &tally : nullptr;
  const std::size_t chunks = workers + 4;
  std::vector<ChunkFacts> facts_of(chunks);
  ChunkPool pool(in, workers, chunks, [&facts_of, &checks, oldest_counted, seen](const Chunk& c) {
    std::vector<PreviewFact>& facts = facts_of[c.index].facts;
    facts.clear();
    std::string_view rest = c.lines;
    while (!rest.empty()) {
      // The beginning of a long line has no line end; the reader skips its
      // rest when the chunk is given back.
      const std::string_view raw = c.long_line ? std::exchange(rest, std::string_view()) : TakeLine(rest);
      facts.push_back(Judge(raw, checks, oldest_counted, seen));
    }
  });
  while (Chunk* c = pool.Next()) {
    const std::vector<PreviewFact>& facts = facts_of[c->index].facts;
    for (std::size_t i = 0; i < facts.size(); ++i) {
      const std::size_t ahead = i + kPrefetchDistance;
      if (ahead < facts.size() && facts[ahead].reason == Reason::kKept && !facts[ahead].by_list) {
        tally.Prefetch(facts[ahead].key);
      }
      Apply(facts[i], tally);
    }
    pool.Return(*c);
  }
}

}  // namespace talsift
