// The records with their reasons and what decided them.
#include "records/why.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "records/age.h"
#include "records/chunk_pool.h"
#include "records/key_set.h"
#include "records/name.h"
#include "records/qth.h"
#include "records/record_loop.h"

namespace talsift {

namespace {

// What a worker's judging leaves of one record: the check chain's verdict
// and, for a record it keeps, its packed CallsignKey for the duplicate test.
struct ChainFact {
  std::uint64_t key = 0;
  Reason reason = Reason::kKept;
  Reason would_go = Reason::kKept;
};

// One entry for each chunk of the pool, found by the chunk's index. The alignment gives each entry
// its own block of memory, so workers growing the vectors of different chunks do not write into
// the same one.
struct alignas(kChunkDataAlignment) ChunkFacts {
  std::vector<ChainFact> facts;
};

// Cuts the record to kMaxTextLength just as ExplainRecords cuts its head, so verdict and
// explanation rest on the same text. The key stays 0 unless the reason is kKept and must not be
// read otherwise.
ChainFact Judge(std::string_view raw, const LineChecks& checks) {
  const Verdict v = JudgeLine(raw.substr(0, std::min(raw.size(), kMaxTextLength)), checks);
  ChainFact f;
  f.reason = v.reason;
  f.would_go = v.would_go;
  if (v.reason == Reason::kKept) f.key = PackKey(v.key);
  return f;
}

// A junk column's details from its reference.
WhyRecord Junk(WhyRecord r, const Explanation& e, std::string_view column) {
  r.reason = e.reason;
  r.rule = e.rule;
  r.match = e.match;
  r.column = TrimSpaces(column);
  return r;
}

}  // namespace

// Runs the checks one at a time and returns at the first that fails, with the details of that
// check alone. It knows nothing of the keep list or of duplicates; ExplainRecords adds both.
WhyRecord ExplainLine(std::string_view head, const LineChecks& checks, const KeyLines& lockout_lines) {
  WhyRecord r;
  Text line(head);
  r.key = FormCallsignKey(line);
  if (line.empty()) {
    r.reason = Reason::kEmptyLine;
    return r;
  }
  r.reason = checks.age.JudgeConnectAge(line);
  if (r.reason != Reason::kKept) {
    r.date = Text(Substring(line, kDateColumn, kDateWidth));
    if (r.reason == Reason::kTooOld) r.age_days = checks.age.ConnectAge(line);
    return r;
  }
  if (checks.settings.name_check) {
    Explanation e = ExplainName(line);
    // The column is quoted from head, as the record wrote it, because line may be replaced by the
    // text that ExplainName hands on to the later checks.
    if (e.reason != Reason::kKept) return Junk(r, e, Substring(head, kNameColumn, kNameWidth));
    line = e.line;
  }
  if (checks.settings.qth_check) {
    const Explanation e = ExplainQTH(line);
    if (e.reason != Reason::kKept) return Junk(r, e, Substring(head, kQthColumn, static_cast<int>(kQthWidth)));
  }
  const CallsignExplanation callsign = ExplainCallsign(line);
  if (callsign.rule != CallsignRule::kNone) {
    r.reason = Reason::kCallsign;
    r.callsign_rule = callsign.rule;
    return r;
  }
  if (checks.settings.exclude_mode && checks.lockout.Contains(callsign.key)) {
    r.reason = Reason::kLocked;
    const auto at = lockout_lines.find(PackKey(callsign.key));
    if (at != lockout_lines.end()) r.lockout_line = at->second;
  }
  return r;
}

void ExplainRecords(LineReader& in, std::uint64_t title_line, const LineChecks& checks, const KeyLines& lockout_lines,
                    std::span<const Text> only_keys, unsigned threads,
                    const std::function<void(const WhyRecord&)>& listed, std::span<bool> found) {
  std::vector<Text> wanted;
  for (const Text& key : only_keys) wanted.push_back(UpperCase(key));
  // The line of the record kept for each key, for the duplicates after it.
  std::unordered_map<std::uint64_t, std::uint64_t> kept_at;
  // The same for the stations of the keep list, as if there were none.
  std::unordered_map<std::uint64_t, std::uint64_t> list_kept_at;
  std::uint64_t line_number = title_line;

  // The calling thread counts as one: threads 4 gives 3 workers and 7 chunks, threads 0 or 1 gives
  // no workers and 4 chunks.
  const unsigned workers = std::clamp(threads, 1u, kMaxThreads) - 1;
  const std::size_t chunks = workers + 4;
  std::vector<ChunkFacts> facts_of(chunks);
  // The pool is declared after facts_of, so it is destroyed first and its callback never outlives
  // the vectors it fills.
  ChunkPool pool(in, workers, chunks, [&facts_of, &checks](const Chunk& c) {
    std::vector<ChainFact>& facts = facts_of[c.index].facts;
    facts.clear();
    std::string_view rest = c.lines;
    while (!rest.empty()) {
      const std::string_view raw = c.long_line ? std::exchange(rest, std::string_view()) : TakeLine(rest);
      facts.push_back(Judge(raw, checks));
    }
  });
  while (Chunk* c = pool.Next()) {
    std::string_view rest = c->lines;
    for (const ChainFact& f : facts_of[c->index].facts) {
      // Must split the chunk exactly as the callback did, or the facts would be paired with the
      // wrong records.
      const std::string_view raw = c->long_line ? std::exchange(rest, std::string_view()) : TakeLine(rest);
      const std::string_view head = raw.substr(0, std::min(raw.size(), kMaxTextLength));
      // Counted before any record is passed over, so the numbers stay those of the file; the first
      // record is title_line + 1.
      ++line_number;
      Reason reason = f.reason;
      Reason would_go = f.would_go;
      std::uint64_t kept_line = 0;
      if (reason == Reason::kKept) {
        // A station of the keep list is never a duplicate: a later record
        // of it that passes every check is one only without the list.
        const bool by_list = checks.keep != nullptr && checks.keep->ContainsHashed(f.key, KeySet::Hash(f.key));
        if (would_go == Reason::kKept) {
          const auto [at, first] = (by_list ? list_kept_at : kept_at).try_emplace(f.key, line_number);
          if (!first) {
            (by_list ? would_go : reason) = Reason::kDuplicate;
            kept_line = at->second;
          }
        }
      }
      // Without wanted keys, this lists what is dropped and what only the keep list saves. With
      // them the key alone decides, so a plainly kept record is listed too.
      bool list = reason != Reason::kKept || would_go != Reason::kKept;
      if (!wanted.empty()) {
        const Text key = UpperCase(FormCallsignKey(head));
        const auto match = std::find(wanted.begin(), wanted.end(), key);
        list = match != wanted.end();
        if (list && !found.empty()) found[static_cast<std::size_t>(match - wanted.begin())] = true;
      }
      if (!list) continue;
      WhyRecord r = ExplainLine(head, checks, lockout_lines);
      r.line_number = line_number;
      // Replaces the reason ExplainLine found but leaves its details: a record with reason kKept
      // and would_go kTooOld still carries its date and age.
      r.reason = reason;
      r.would_go = would_go;
      r.kept_line = kept_line;
      listed(r);
    }
    // Returned only after the loop, since raw and head are views into the chunk's text.
    pool.Return(*c);
  }
}

}  // namespace talsift
