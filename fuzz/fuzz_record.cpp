// One record line through the whole check chain with every check on: the
// first 255 bytes of the input are the record line, the rest is what a
// longer line carries beyond them. The verdict and the rewritten line are
// held against the rules of the record format (rules.h):
//   - the line keeps its length, and every byte outside the Name and QTH
//     columns;
//   - every report entry has at most 77 characters, and a dropped line's
//     entry is its RejectionLine;
//   - the age, callsign, lockout and duplicate verdicts are the ones the
//     rules give; only the name and QTH cleaning are judged by their results;
//   - an accepted line's Name and QTH columns hold what the cleaning
//     guarantees (character sets, capitals, spacing, no junk);
//   - with the cleaning off the line is untouched and kept exactly when the
//     other checks keep it;
//   - the record loop, given the same line, writes the line and its tail
//     (which the reader gives in pieces when it is longer than its buffer).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/record_pass.h"
#include "rules.h"
#include "rules/callsign.h"
#include "rules/callsign_lists.h"
#include "rules/check_chain.h"
#include "rules/duplicates.h"
#include "rules/key_set.h"
#include "views/run_writers.h"

namespace {

using talsift_fuzz::Require;

constexpr std::string_view kTodayKey = "20261222";
constexpr int kMaxAge = 30;
// Keys accepted earlier in the run, so that the duplicate test can refuse.
constexpr std::string_view kEarlierKeys[] = {"OE1XYZ", "G4ABC"};
// The lockout list as a sysop writes it: case, spaces, a tab, a remark, an
// SSID, a suffix, junk.
constexpr std::string_view kLockoutFile =
    "dl1abc\r\n  DK2XY  \r\nDL1AB remark\r\nXYZ\r\nDB0AB-1\r\n\t9A2BC\r\noe3xyz/p\r\n";
const std::vector<std::string> kLockedCalls = {"DL1ABC", "DK2XY", "DL1AB", "DB0AB", "9A2BC", "OE3XYZ"};

class Entries final : public talsift::ReportSink {
 public:
  void ReportWrite(std::string_view text) override { list.emplace_back(text); }
  std::vector<std::string> list;
};

class Warnings final : public talsift::WarningSink {
 public:
  void Warn(std::string_view text) override { list.emplace_back(text); }
  std::vector<std::string> list;
};

class Output final : public talsift::RecordOutput {
 public:
  void WriteNew(std::string_view bytes) override { new_bytes.append(bytes); }
  void WriteList(std::string_view bytes) override { list_bytes.append(bytes); }
  std::string new_bytes, list_bytes;
};

class NoProgress final : public talsift::ProgressView {
 public:
  void ShowLabels() override {}
  void ShowProcessed(std::uint64_t) override {}
  void ShowSaved(std::uint64_t) override {}
  void Finish(std::uint64_t, std::uint64_t) override {}
};

talsift::RunSettings AllOn() {
  talsift::RunSettings s;
  s.auto_mode = s.report_mode = s.large_report = s.exclude_mode = true;
  s.make_list = s.name_check = s.qth_check = true;
  s.max_age_text = talsift::Text(std::string_view("30"));
  s.max_age = kMaxAge;
  return s;
}

struct Fixture {
  Fixture() {
    talsift::FillMonthNames(months);
    talsift::MemorySource source(kLockoutFile);
    talsift::LineReader reader(source);
    Entries entries;
    talsift::RunSettings s = AllOn();
    Warnings warnings;
    talsift::LoadLockoutList(&reader, s, lockout, entries, warnings);
    Require(s.exclude_mode, "lockout list with valid calls switched Exclude_Mode off", kLockoutFile);
    Require(entries.list == std::vector<std::string>{"-Exclude-Mode=ON", " "}, "lockout entries", kLockoutFile);
    Require(warnings.list == std::vector<std::string>{"LOCKOUT.LST line 4: not a callsign, skipped"},
            "lockout warnings", kLockoutFile);
    for (const std::string& call : kLockedCalls) Require(lockout.Contains(call), "lockout call not loaded", call);
    Require(lockout.size() == kLockedCalls.size(), "lockout list holds more than its calls", kLockoutFile);
  }
  talsift::MonthNames months;
  talsift::LockoutTable lockout;
};

// The chain's verdict on one line, with everything reported for it.
struct Verdict {
  bool kept = false;
  talsift::Reason reason = talsift::Reason::kKept;
  talsift::Text line;
  std::vector<std::string> entries;
};

Verdict RunChain(std::string_view head, const talsift::RunSettings& settings, const Fixture& fixture) {
  Entries entries;
  talsift::KeySet accepted;
  for (std::string_view key : kEarlierKeys) accepted.Insert(key);
  const talsift::ConnectAgeFilter age(fixture.months, kTodayKey, settings.max_age);
  const talsift::LineChecks checks{settings, age, fixture.lockout};
  talsift::Verdict verdict = talsift::JudgeLine(head, checks);
  if (verdict.reason == talsift::Reason::kKept) {
    const std::uint64_t key = talsift::PackKey(verdict.key);
    std::vector<std::uint32_t> duplicates;
    talsift::FindDuplicates({&key, 1}, accepted, duplicates);
    if (!duplicates.empty()) verdict.reason = talsift::Reason::kDuplicate;
  }
  talsift::ReportVerdict(verdict, checks, entries);
  Verdict v;
  v.reason = verdict.reason;
  v.kept = verdict.reason == talsift::Reason::kKept;
  v.line = verdict.line;
  v.entries = std::move(entries.list);
  return v;
}

// The prefix of the last entry that the reason of a dropped line gives, or
// nothing for the reasons that leave no entry (in the large report).
std::string_view PrefixOfReason(talsift::Reason reason) {
  switch (reason) {
    case talsift::Reason::kTooOld:
    case talsift::Reason::kUnreadableDate:
      return talsift::kAgePrefix;
    case talsift::Reason::kName:
      return talsift::kNamePrefix;
    case talsift::Reason::kQth:
      return talsift::kQthPrefix;
    case talsift::Reason::kCallsign:
      return talsift::kCallPrefix;
    case talsift::Reason::kLocked:
      return talsift::kLockPrefix;
    case talsift::Reason::kDuplicate:
      return talsift::kDoubleCallPrefix;
    case talsift::Reason::kKept:
    case talsift::Reason::kEmptyLine:
    case talsift::Reason::kShortName:
      return {};
  }
  return {};
}

enum class CallVerdict { kInvalid, kLocked, kDouble, kKept };

CallVerdict CallsignVerdict(std::string_view line) {
  const std::string_view key = talsift_fuzz::CallsignKeyOf(line);
  if (!talsift_fuzz::PlausibleCallsign(key)) return CallVerdict::kInvalid;
  if (talsift_fuzz::Contains(kLockedCalls, key)) return CallVerdict::kLocked;
  for (std::string_view earlier : kEarlierKeys) {
    if (key == earlier) return CallVerdict::kDouble;
  }
  return CallVerdict::kKept;
}

std::string_view PrefixOf(CallVerdict v) {
  switch (v) {
    case CallVerdict::kInvalid:
      return talsift::kCallPrefix;
    case CallVerdict::kLocked:
      return talsift::kLockPrefix;
    case CallVerdict::kDouble:
      return talsift::kDoubleCallPrefix;
    case CallVerdict::kKept:
      return {};
  }
  return {};
}

void CheckCommon(std::string_view head, const Verdict& v) {
  Require(v.line.size() <= talsift_fuzz::kMaxLine, "line longer than 255", v.line);
  Require(v.line.size() == head.size(), "the chain changed the length of the line", head);
  Require(!talsift_fuzz::FixedColumnsDiffer(head, v.line), "a column outside Name and QTH changed", head);
  for (const std::string& e : v.entries) Require(e.size() <= talsift_fuzz::kMaxEntry, "report entry over 77", e);
  if (v.kept) Require(v.entries.empty(), "accepted line with a report entry", head);
  // The reason and the entries written for it agree.
  const std::string_view prefix = PrefixOfReason(v.reason);
  Require(prefix.empty() == v.entries.empty(), "a reason without its entry, or an entry without a reason", head);
  if (!prefix.empty()) Require(talsift_fuzz::StartsWith(v.entries.back(), prefix), "entry of another reason", head);
  Require((v.reason == talsift::Reason::kEmptyLine) == head.empty(), "empty-line verdict", head);
}

// The connect-age test refused the line: nothing rewritten, the date entry
// for an unreadable date, then the age entry for a non-empty line.
void CheckTooOld(std::string_view head, const Verdict& v) {
  Require(!v.kept, "line kept although the age test refused it", head);
  Require(v.line.View() == head, "line refused by the age test was rewritten", head);
  std::vector<std::string> expected;
  const std::string key = talsift_fuzz::DateKeyOf(head);
  std::int64_t day = 0;
  if (!talsift_fuzz::ValidDateKey(key, day) && key != "0000") {
    const std::string start = "Datum_Greg ! " + key;
    expected.push_back(start + std::string(head.substr(0, talsift_fuzz::kMaxEntry - start.size())));
  }
  if (!head.empty()) expected.push_back(talsift_fuzz::Rejection(talsift::kAgePrefix, head));
  Require(v.entries == expected, "report entries of a line refused by the age test", head);
}

void CheckYoungEnough(std::string_view head, const Verdict& v) {
  using talsift_fuzz::NameColumnFault;
  using talsift_fuzz::QthColumnFault;
  Require(v.entries.size() <= 1, "more than one report entry for a line of the right age", head);
  const CallVerdict call = CallsignVerdict(head);
  if (v.entries.empty() && !v.kept) {
    // Only a Name field of fewer than 2 characters is dropped without a word.
    Require(talsift_fuzz::Trim(talsift_fuzz::Column(head, 14, 21)).size() < 2, "line dropped without an entry", head);
    Require(v.line.View() == head, "line dropped for its short name was rewritten", head);
    return;
  }
  const std::string_view entry = v.entries.empty() ? std::string_view() : std::string_view(v.entries.front());
  const std::string_view prefix = entry.substr(0, 12);
  if (!v.kept) Require(entry == talsift_fuzz::Rejection(prefix, v.line), "entry is not the RejectionLine", entry);
  if (prefix == talsift::kNamePrefix) {
    Require(talsift_fuzz::Column(v.line, 36, 78) == talsift_fuzz::Column(head, 36, 78),
            "QTH column changed after the name check dropped the line", head);
    return;
  }
  if (const char* fault = NameColumnFault(v.line)) talsift_fuzz::Broken(fault, v.line);
  if (prefix == talsift::kQthPrefix) return;
  if (const char* fault = QthColumnFault(v.line)) talsift_fuzz::Broken(fault, v.line);
  // Past the cleaning, the callsign rules alone decide.
  Require(v.kept == (call == CallVerdict::kKept), "callsign verdict", head);
  if (!v.kept) Require(prefix == PrefixOf(call), "callsign rejection under the wrong prefix", entry);
}

// The record loop on the same line: one processed record, and the line with
// its tail in OPER.NEW when it is kept.
void CheckLoop(std::string_view input, const Verdict& v, const talsift::RunSettings& settings, const Fixture& fixture) {
  const std::string file = "Call  Name\r\n" + std::string(input);
  talsift::MemorySource source(file, 7);
  talsift::LineReader reader(source, 64);
  Output out;
  Entries entries;
  talsift::KeySet accepted;
  for (std::string_view key : kEarlierKeys) accepted.Insert(key);
  const talsift::ConnectAgeFilter age(fixture.months, kTodayKey, settings.max_age);
  const talsift::LineChecks checks{settings, age, fixture.lockout};
  NoProgress progress;
  talsift::RecordCounters counters;
  Require(talsift::CopyColumnTitleLine(reader, out) == talsift::TitleLine::kCopied, "column-title line not found",
          file);
  talsift::ProcessRecords(reader, out, entries, progress, checks, accepted, counters);
  Require(counters.processed_count == 1, "one line, processed count not 1", input);
  Require(counters.saved_count == (v.kept ? 1u : 0u), "saved count differs from the verdict", input);
  Require(entries.list == v.entries, "record loop reported otherwise than the chain", input);
  std::string expected = "Call  Name\r\n";
  if (v.kept) expected += std::string(v.line.View()) + std::string(input.substr(v.line.size())) + "\r\n";
  Require(out.new_bytes == expected, "OPER.NEW bytes", input);
  const std::string list = v.kept ? std::string(talsift_fuzz::FirstWord(v.line)) + "\r\n" : std::string();
  Require(out.list_bytes == list, "OPER.LST bytes", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fixture fixture;
  static const talsift::RunSettings all_on = AllOn();
  static const talsift::RunSettings cleaning_off = [] {
    talsift::RunSettings s = AllOn();
    s.name_check = s.qth_check = false;
    return s;
  }();
  static const std::int64_t today = [] {
    std::int64_t day = 0;
    talsift_fuzz::ValidDateKey(kTodayKey, day);
    return day;
  }();

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view head = input.substr(0, talsift_fuzz::kMaxLine);

  const Verdict v = RunChain(head, all_on, fixture);
  CheckCommon(head, v);
  const talsift_fuzz::Age age = talsift_fuzz::AgeOf(head, today, kMaxAge);
  const bool refused_for_age =
      !v.kept && (v.entries.empty() ? head.empty() : talsift_fuzz::StartsWith(v.entries.back(), talsift::kAgePrefix));
  if (age != talsift_fuzz::Age::kOpen) {
    Require(refused_for_age == (age == talsift_fuzz::Age::kTooOld), "age verdict", head);
  }
  if (refused_for_age) {
    CheckTooOld(head, v);
  } else {
    CheckYoungEnough(head, v);
  }

  // Without the cleaning nothing is rewritten, and the age and callsign
  // rules decide alone; the cleaning can only drop more.
  const Verdict plain = RunChain(head, cleaning_off, fixture);
  CheckCommon(head, plain);
  Require(plain.line.View() == head, "line rewritten with the cleaning off", head);
  if (age != talsift_fuzz::Age::kOpen) {
    Require(plain.kept == (age == talsift_fuzz::Age::kYoung && CallsignVerdict(head) == CallVerdict::kKept),
            "verdict with the cleaning off", head);
  }
  Require(!v.kept || plain.kept, "kept with the cleaning on, dropped with it off", head);

  // One line for the record loop: no line end inside, none at the end.
  // A Ctrl-Z at the end would be padding, so the line would end before it.
  if (!input.empty() && input.find('\n') == std::string_view::npos && input.back() != '\x1A' && input.back() != '\r') {
    CheckLoop(input, v, all_on, fixture);
  }
  return 0;
}
