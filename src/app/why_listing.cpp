// The lines of --why.
#include "app/why_listing.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "app/json_text.h"
#include "app/preview.h"
#include "support/controls.h"

namespace talsift {

namespace {

// Turns the outcome of the record pass into one explained line per listed record, as padded text
// or as a JSON object. Judged notes a chunk's candidates, Settled joins them with the results of
// the duplicate test and builds the lines through WhyText or WhyJson, and Write sends them out.
// Prepare must have made room before a chunk goes through StartChunk, Judged in line order,
// Settled and Write. Each chunk gathers its results in its own entry of chunks_, and Write merges
// its found keys into found_.
constexpr std::size_t kLineNumberWidth = 6;
constexpr std::size_t kKeyWidth = 6;
constexpr std::string_view kByListMark = "kept by KEEP.LST, would go: ";

// A text as read, in double quotes, for a terminal: a control character
// (a tab, an escape) would move or recolour what follows.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += ControlsShownAsQuestionMarks(text, TextBytes::kCodePage437);
  quoted += '"';
  return quoted;
}

// The column's name in the text and in the JSON object.
bool IsNameReason(Reason reason) { return reason == Reason::kShortName || reason == Reason::kName; }

// The parts one after the other. Appended one at a time: GCC 12 warns of a
// false overlap in the joined strings of the release build.
std::string& Add(std::string& text, std::initializer_list<std::string_view> parts) {
  // The views may point into temporaries, such as a std::to_string result, which live only until
  // the calling statement ends: they are copied here and must not be kept.
  for (const std::string_view part : parts) text.append(part);
  return text;
}

// What decided `reason`, after its label.
std::string Details(Reason reason, const WhyRecord& r, std::int32_t max_age) {
  // The label comes first for every reason; kKept and kEmptyLine add nothing to it.
  std::string text(ReasonLabel(reason));
  switch (reason) {
    case Reason::kTooOld:
      Add(text, {": ", Quoted(r.date), ", ", std::to_string(r.age_days.value_or(0)), " days, Max_Age ",
                 std::to_string(max_age)});
      break;
    case Reason::kUnreadableDate:
      Add(text, {": ", Quoted(r.date)});
      break;
    case Reason::kShortName:
    case Reason::kName:
    case Reason::kQth:
      Add(text, {": ", LabelOf(r.rule)});
      if (!r.match.empty()) Add(text, {" ", Quoted(r.match)});
      Add(text, {IsNameReason(reason) ? ", Name " : ", QTH ", Quoted(r.column)});
      break;
    case Reason::kCallsign:
      Add(text, {": fails ", Quoted(LabelOf(r.callsign_rule))});
      break;
    case Reason::kLocked:
      Add(text, {": LOCKOUT.LST line ", std::to_string(r.lockout_line)});
      break;
    case Reason::kDuplicate:
      Add(text, {": line ", std::to_string(r.kept_line), " is kept"});
      break;
    case Reason::kKept:
    case Reason::kEmptyLine:
      break;
  }
  return text;
}

}  // namespace

std::string WhyText(const WhyRecord& r, std::int32_t max_age) {
  std::string line = std::to_string(r.line_number);
  if (line.size() < kLineNumberWidth) line.insert(0, kLineNumberWidth - line.size(), ' ');
  line += "  ";
  // Quoted is used for its masking of control characters, then its two quotation marks are cut
  // off. An empty key comes back as just those marks, so pop_back still has one to remove.
  std::string key = Quoted(r.key).substr(1);
  key.pop_back();
  if (key.size() < kKeyWidth) key.append(kKeyWidth - key.size(), ' ');
  Add(line, {key, "  "});
  // Kept with another would_go means that the list alone saved the record, so the details are
  // those of the reason it would have gone for.
  if (r.reason == Reason::kKept && r.would_go != Reason::kKept) {
    line += kByListMark;
    line += Details(r.would_go, r, max_age);
  } else {
    line += Details(r.reason, r, max_age);
  }
  return line;
}

std::string NoRecordText(const Text& key) {
  // The key comes from the command line: an escape in it would clear the
  // screen.
  std::string line = ControlsShownAsQuestionMarks(key, TextBytes::kCodePage437);
  return Add(line, {": no record in OPER.ASC"});
}

std::string WhyJson(const WhyRecord& r, std::int32_t max_age) {
  std::string json = "{";
  const auto field = [&json](std::string_view name, const std::string& value) {
    // Only the opening brace is there before the first field, so that one gets no comma.
    if (json.size() > 1) json += ',';
    json += '"';
    json += name;
    json += "\":";
    // The value goes in as it stands: texts must come through JsonString or name, while numbers
    // and true stay bare.
    json += value;
  };
  field("line", std::to_string(r.line_number));
  field("key", JsonString(r.key));
  const auto name = [](Reason reason) {
    std::string quoted = "\"";
    return Add(quoted, {ReasonKey(reason), "\""});
  };
  field("reason", name(r.reason));
  // For a record kept without the list's help this is kKept too, and no detail fields follow.
  const Reason decided = r.reason == Reason::kKept ? r.would_go : r.reason;
  switch (decided) {
    case Reason::kTooOld:
    case Reason::kUnreadableDate:
      field("date", JsonString(r.date));
      if (decided == Reason::kTooOld) {
        field("age_days", std::to_string(r.age_days.value_or(0)));
        field("max_age", std::to_string(max_age));
      }
      break;
    case Reason::kShortName:
    case Reason::kName:
    case Reason::kQth:
      field("rule", JsonString(LabelOf(r.rule)));
      if (!r.match.empty()) field("match", JsonString(r.match));
      field(IsNameReason(decided) ? "name" : "qth", JsonString(r.column));
      break;
    case Reason::kCallsign:
      field("rule", JsonString(LabelOf(r.callsign_rule)));
      break;
    case Reason::kLocked:
      field("lockout_line", std::to_string(r.lockout_line));
      break;
    case Reason::kDuplicate:
      field("kept_line", std::to_string(r.kept_line));
      break;
    case Reason::kKept:
    case Reason::kEmptyLine:
      break;
  }
  if (r.reason == Reason::kKept && r.would_go != Reason::kKept) {
    field("by_list", "true");
    field("would_go", name(r.would_go));
  }
  json += '}';
  return json;
}

WhyListing::WhyListing(const LineChecks& checks, const KeyLines& lockout_lines, std::span<const Text> only_keys,
                       bool json, Console& console)
    : checks_(checks), lockout_lines_(lockout_lines), json_(json), console_(console), found_(only_keys.size(), 0) {
  for (const Text& key : only_keys) wanted_.push_back(UpperCase(key));
}

void WhyListing::Prepare(std::size_t chunks) { chunks_.resize(chunks); }

void WhyListing::StartChunk(std::size_t index) {
  ChunkLines& c = chunks_[index];
  // The old candidates view the bytes of the chunk's previous round, so they must go before the
  // buffer's new records are judged.
  c.candidates.clear();
  c.records = c.kept = 0;
  c.found.assign(wanted_.size(), 0);
}

void WhyListing::Judged(std::size_t index, const JudgedRecord& record) {
  ChunkLines& c = chunks_[index];
  Candidate candidate;
  candidate.head = record.raw.substr(0, record.head);
  // Both counters must move before the early return below, since the outcome counts records that
  // are not wanted as well. Kept, too old, kept gives the places 0, 1, 2 and the kept places 0,
  // -1, 1.
  candidate.place = c.records++;
  candidate.reason = record.verdict.reason;
  candidate.would_go = record.verdict.would_go;
  if (candidate.reason == Reason::kKept) candidate.kept_place = c.kept++;
  if (!wanted_.empty()) {
    const Text key = UpperCase(FormCallsignKey(candidate.head));
    const auto match = std::find(wanted_.begin(), wanted_.end(), key);
    if (match == wanted_.end()) return;
    c.found[static_cast<std::size_t>(match - wanted_.begin())] = 1;
  }
  // A record the chain keeps may still be a duplicate, or one that only
  // the keep list keeps: the duplicate test tells.
  c.candidates.push_back(candidate);
}

void WhyListing::Settled(std::size_t index, const ChunkOutcome& outcome) {
  ChunkLines& c = chunks_[index];
  c.block.clear();
  // Two cursors that only move forward, which relies on the outcome's lists being in ascending
  // order, as the candidates are. With duplicates 1 and 4 and a candidate at kept place 4, the
  // cursor passes 1, stops at index 1 and takes kept_lines[1].
  std::size_t duplicate = 0, list_duplicate = 0;
  for (const Candidate& candidate : c.candidates) {
    Reason reason = candidate.reason;
    Reason would_go = candidate.would_go;
    std::uint64_t kept_line = 0;
    if (candidate.kept_place >= 0) {
      const auto place = static_cast<std::uint32_t>(candidate.kept_place);
      while (duplicate < outcome.duplicates.size() && outcome.duplicates[duplicate] < place) ++duplicate;
      while (list_duplicate < outcome.list_duplicates.size() && outcome.list_duplicates[list_duplicate] < place) {
        ++list_duplicate;
      }
      if (duplicate < outcome.duplicates.size() && outcome.duplicates[duplicate] == place) {
        reason = Reason::kDuplicate;
        kept_line = outcome.kept_lines[duplicate];
      } else if (list_duplicate < outcome.list_duplicates.size() && outcome.list_duplicates[list_duplicate] == place) {
        // A station of the keep list is never a duplicate: a later record
        // of it that passes every check is one only without the list.
        would_go = Reason::kDuplicate;
        kept_line = outcome.list_kept_lines[list_duplicate];
      }
    }
    // Without wanted keys, a record that is simply kept has nothing to explain. With them, it is
    // listed too.
    if (wanted_.empty() && reason == Reason::kKept && would_go == Reason::kKept) continue;
    // ExplainLine sees one line alone, so the fields set below take their values from the pass,
    // which also knows the duplicates.
    WhyRecord r = ExplainLine(candidate.head, checks_, lockout_lines_);
    r.line_number = outcome.first_line + candidate.place;
    r.reason = reason;
    r.would_go = would_go;
    r.kept_line = kept_line;
    c.block += json_ ? WhyJson(r, checks_.settings.max_age) : WhyText(r, checks_.settings.max_age);
    c.block += '\n';
  }
}

void WhyListing::Write(std::size_t index, LineReader&) {
  const ChunkLines& c = chunks_[index];
  // Merged with OR, so that a key found in an earlier chunk stays found when this one lacks it.
  for (std::size_t i = 0; i < c.found.size(); ++i) found_[i] |= c.found[i];
  if (c.block.empty()) return;
  // The JSON lines are UTF-8 and the text lines code page 437, so each kind needs its own call.
  if (json_) {
    console_.WriteUtf8Lines(c.block);
  } else {
    console_.WriteConsoleLines(c.block);
  }
}

}  // namespace talsift
