// What --preview --why prints: one line for each record it lists, as text
// or as a JSON object (JSON Lines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/record_pass.h"
#include "platform/console.h"
#include "support/text.h"
#include "views/why.h"

namespace talsift {

// The record as a line of code page 437 text: its line number right-aligned
// in 6 columns, its key in 6 and, where it differs, the callsign as written
// after it in parentheses, the reason and what decided it, the texts as
// read in double quotes, their control characters shown as '?'.
std::string WhyText(const WhyRecord& record, std::int32_t max_age);

// The reason's label and what decided it, as WhyText shows them: "too old:
// "01-Nov-2026", 51 days, Max_Age 20".
std::string WhyDetails(Reason reason, const WhyRecord& record, std::int32_t max_age);

// The line for a callsign of --why=CALL of which the export holds no record:
// its key in code page 437, its control characters shown as '?'.
std::string NoRecordText(const Text& key);

// The record as one JSON object in UTF-8, control characters escaped: its
// "line", "call" (as written), "key" and "reason", and as they apply "date",
// "age_days", "max_age", "rule", "match", "name", "qth", "lockout_line",
// "kept_line", "by_list" and "would_go".
std::string WhyJson(const WhyRecord& record, std::int32_t max_age);

// The same from "reason" on, as fields without the braces.
std::string WhyJsonFields(const WhyRecord& record, std::int32_t max_age);

// The --why listing as a view of the record pass, which is given the title
// line (PassOptions) for it: each record that goes, and each that KEEP.LST keeps, with
// its reason from the pass and its details from ExplainLine, as text or as
// JSON. With only_keys, instead, every record whose CallsignKey is one of
// them, kept ones too; the keys are compared in capitals, so that a key in
// small letters is found as well. The lines of a chunk are explained and
// made on the worker that settles it and go to standard output in one
// block.
class WhyListing final : public RecordView {
 public:
  WhyListing(const LineChecks& checks, const KeyLines& lockout_lines, std::span<const Text> only_keys, bool json,
             Console& console);

  void Prepare(std::size_t chunks) override;
  void StartChunk(std::size_t index) override;
  void Judged(std::size_t index, const JudgedRecord& record) override;
  void Settled(std::size_t index, const ChunkOutcome& outcome) override;
  void Write(std::size_t index, LineReader& in) override;

  // After the pass: whether a record had the key only_keys[i].
  bool Found(std::size_t i) const { return found_[i] != 0; }

 private:
  // A record that may be listed: its place in the chunk, its first 255
  // characters as read (in the chunk's buffer, which stays until the chunk
  // is written), the chain's verdict and, for a record the chain keeps, its
  // place among those.
  struct Candidate {
    std::string_view head;
    std::uint32_t place = 0;
    std::int64_t kept_place = -1;
    Reason reason = Reason::kKept;
    Reason would_go = Reason::kKept;
  };
  struct alignas(64) ChunkLines {
    std::vector<Candidate> candidates;
    std::uint32_t records = 0;
    std::uint32_t kept = 0;
    std::vector<std::uint8_t> found;  // for each of only_keys
    std::string block;                // the lines, each ended by '\n'
  };

  const LineChecks& checks_;
  const KeyLines& lockout_lines_;
  std::vector<Text> wanted_;  // only_keys in capitals
  bool json_;
  Console& console_;
  std::vector<ChunkLines> chunks_;
  std::vector<std::uint8_t> found_;
};

}  // namespace talsift
