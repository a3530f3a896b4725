// The record loop: the column-title line, the check chain as the loop runs
// it, the counters, the part of a long line beyond 255 characters and a stop
// half way.
#include "pipeline/record_pass.h"
#include "views/run_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "rules/record_line.h"
#include "rules/recording_report.h"

namespace talsift {
namespace {

// The lines of a file of CR LF lines.
std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "the file does not end in CR LF";
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// OPER.NEW and OPER.LST as their bytes and as their lines.
class CollectingOutput final : public RecordOutput {
 public:
  void WriteNew(std::string_view bytes) override { new_bytes.append(bytes); }
  void WriteList(std::string_view bytes) override { list_bytes.append(bytes); }
  std::vector<std::string> NewLines() const { return CrLfLines(new_bytes); }
  std::vector<std::string> ListLines() const { return CrLfLines(list_bytes); }
  std::string new_bytes, list_bytes;
};

class CountingProgress final : public ProgressView {
 public:
  void ShowLabels() override { ++labels; }
  void ShowProcessed(std::uint64_t count) override { processed.push_back(count); }
  void ShowSaved(std::uint64_t count) override { saved.push_back(count); }
  void Finish(std::uint64_t p, std::uint64_t s) override { finished = {p, s}; }
  int labels = 0;
  std::vector<std::uint64_t> processed, saved;
  std::pair<std::uint64_t, std::uint64_t> finished{99, 99};
};

// A record line, last connect two days before the run's today.
std::string Record(std::string_view call, std::string_view name, std::string_view qth,
                   std::string_view date = "20-Dec-2026") {
  return RecordLine(call, name, qth, date);
}

struct Harness {
  explicit Harness(RunSettings s = {}, unsigned t = 1) : settings(s), threads(t) { FillMonthNames(months); }
  // The smallest buffer and small reads: lines cross buffer refills, and
  // every chunk holds one or two records.
  void Run(const std::string& export_text) {
    MemorySource source(export_text, 7);
    LineReader reader(source, 1);
    title_found = CopyColumnTitleLine(reader, out) == TitleLine::kCopied;
    const ConnectAgeFilter age(months, "20261222", settings.max_age);
    const LineChecks checks{settings, age, lockout};
    ProcessRecords(reader, out, report, progress, checks, accepted, counters, threads);
  }
  RunSettings settings;
  unsigned threads;
  MonthNames months;
  RecordingReport report;
  LockoutTable lockout;
  KeySet accepted;
  CollectingOutput out;
  CountingProgress progress;
  RecordCounters counters;
  bool title_found = false;
};

TEST(CopyColumnTitleLine, TheFirstLineWhoseFirstWordIsCall) {
  // Longer than the smallest buffer, so that the line comes in pieces.
  const std::string wide = "Call" + std::string(LineReader::kMinBufferSize - 5, ' ');
  struct Row {
    std::string text;
    TitleLine found;
    std::string title;
  };
  const Row kRows[] = {
      {"preamble\r\n  cAlL  Name\r\nCall again\r\n", TitleLine::kCopied, "  cAlL  Name"},
      {"CALLSIGN list\r\n\tCall tab\r\nCall\r\n", TitleLine::kCopied, "Call"},
      {"Calls\r\nCALL-LIST\r\n", TitleLine::kMissing, ""},
      {"", TitleLine::kMissing, ""},
      // CR alone ends no line: the records are part of the title line, whose
      // bytes are all written. A CR at the very end is left of a CR LF.
      {"Call Name\rDL1ABC Hans\rG4XYZ John\r", TitleLine::kCrAlone, "Call Name\rDL1ABC Hans\rG4XYZ John"},
      {"Call Name\rDL1ABC\r\nG4XYZ\r\n", TitleLine::kCrAlone, "Call Name\rDL1ABC"},
      {wide + "QTH\rDL1ABC\r\n", TitleLine::kCrAlone, wide + "QTH\rDL1ABC"},
      // The line's CR LF falls across the end of the buffer: the CR is held
      // back until the LF comes, and is no CR alone.
      {wide + "\r\nDL1ABC\r\n", TitleLine::kCopied, wide},
      {wide + "QTH" + "\r\nDL1ABC\r\n", TitleLine::kCopied, wide + "QTH"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    MemorySource source(row.text, 7);
    LineReader reader(source, 1);
    CollectingOutput out;
    EXPECT_EQ(CopyColumnTitleLine(reader, out), row.found);
    EXPECT_EQ(out.NewLines(),
              row.found == TitleLine::kMissing ? std::vector<std::string>{} : std::vector<std::string>{row.title});
  }
}

// The start of an export, as the run looks at it before the prompt: lines
// in CR alone show as a title line that a CR alone ends, before any LF.
TEST(TitleLineEndsInCrAlone, OnlyWhereTheTitleLineEndsSo) {
  const std::string cp437 = "M\x81nchen \x94\xE1\xFF";
  struct Row {
    const char* what;
    std::string sample;
    bool cr_alone;
  };
  const Row kRows[] = {
      {"title first", "Call Name\rDL1ABC Hans\rG4XYZ John\r", true},
      {"a preamble in CR alone too", "*** UNLOAD\r" + cp437 + "\r\rCALL  Name\rDL1ABC\r", true},
      {"the last line without its CR", "pre\rcall\rDL1ABC", true},
      {"CR LF lines", "pre\r\nCall Name\r\nDL1ABC\r\n", false},
      {"LF lines", "pre\nCall Name\nDL1ABC\n", false},
      {"a stray CR inside a record", "Call Name\r\nDL1ABC\rHans\r\n", false},
      {"stray CRs in a preamble line", "pre\ramble\r" + cp437 + "\r\nCall\r\n", false},
      {"a CR LF cut by the sample", "pre\rCall Name\r", false},
      {"a CR LF cut, then Ctrl-Z padding", "pre\rCall Name\r\x1A\x1A", false},
      {"Ctrl-Z padding after the records", "Call Name\rDL1ABC\r\x1A\x1A", true},
      {"no title line before the first LF", "pre\rmore\r\nCall\rDL1ABC\r", false},
      {"CALLSIGN is no title", "CALLSIGN\rDL1ABC\r", false},
      {"a CR LF line after CR-alone lines", "pre\rCall\r\nDL1ABC\r\n", false},
      {"nothing", "", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(TitleLineEndsInCrAlone(row.sample), row.cr_alone);
  }
}

TEST(ProcessRecords, CountsEveryLineAndSavesTheAcceptedOnes) {
  const std::string keep1 = Record("DL1ABC", "Hans", "Berlin");
  const std::string keep2 = Record("OE1XYZ-1", "Franz", "Wien", "02-Dec-2026");  // 20 days old
  const std::string old = Record("DK2XY", "Fritz", "Essen", "01-Dec-2026");      // 21 days old
  const std::string bad_call = Record("dl1xyz", "Karl", "Bonn");
  const std::string again = Record("DL1ABC-7", "Hans", "Berlin");
  RunSettings s;
  s.make_list = true;
  for (const unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    Harness h(s, threads);
    h.Run("Call\r\n" + keep1 + "\r\n\r\n" + old + "\r\n" + bad_call + "\r\n" + keep2 + "\r\n" + again + "\r\n");
    EXPECT_TRUE(h.title_found);
    EXPECT_EQ(h.out.NewLines(), (std::vector<std::string>{"Call", keep1, keep2}));
    EXPECT_EQ(h.out.ListLines(), (std::vector<std::string>{"DL1ABC", "OE1XYZ-1"}));
    EXPECT_EQ(h.counters.processed_count, 6u);
    EXPECT_EQ(h.counters.saved_count, 2u);
    EXPECT_EQ(h.progress.labels, 1);
    // Given after each chunk, growing to the final counts.
    ASSERT_FALSE(h.progress.processed.empty());
    EXPECT_TRUE(std::is_sorted(h.progress.processed.begin(), h.progress.processed.end()));
    EXPECT_TRUE(std::is_sorted(h.progress.saved.begin(), h.progress.saved.end()));
    EXPECT_EQ(h.progress.processed.back(), 6u);
    EXPECT_EQ(h.progress.saved.back(), 2u);
    EXPECT_EQ(h.progress.finished, (std::pair<std::uint64_t, std::uint64_t>{6, 2}));
    // The empty line leaves no entry; each dropped line has the entry of the
    // check that dropped it.
    const std::vector<std::string> expected = {std::string(RejectionLine(kAgePrefix, old).View()),
                                               std::string(RejectionLine(kCallPrefix, bad_call).View()),
                                               std::string(RejectionLine(kDoubleCallPrefix, again).View())};
    EXPECT_EQ(h.report.entries, expected);
  }
}

// The duplicate test behind the rest of the chain: the callsign check forms
// the keys it compares, and a record that an earlier check drops never
// reaches it. Each chunk holds one or two records, so the keys it compares
// come from chunks before.
TEST(ProcessRecords, KeepsTheFirstAcceptedRecordOfEachKey) {
  enum class Fate { kKept, kDuplicate, kJunkName, kBadCall };
  struct Row {
    const char* what;
    std::vector<std::pair<const char*, Fate>> records;  // the callsign column and what becomes of it
  };
  using enum Fate;
  const Row rows[] = {
      {"SSIDs share a key", {{"DL1ABC-1", kKept}, {"DL1ABC-2", kDuplicate}, {"DL1ABC", kDuplicate}}},
      {"DL1AB and DL1ABC", {{"DL1AB", kKept}, {"DL1ABC", kKept}}},
      {"spaces around the callsign", {{"  DL1ABC", kKept}, {"DL1ABC  ", kDuplicate}}},
      {"dropped earlier, then passing", {{"DL1ABC", kJunkName}, {"DL1ABC", kKept}, {"DL1ABC", kDuplicate}}},
      {"SSIDs of a 5-character call share a key", {{"DB0AB-1", kKept}, {"DB0AB-2", kDuplicate}, {"DB0AB", kDuplicate}}},
      {"portable and home", {{"DL1AB/P", kKept}, {"DL1AB", kDuplicate}, {"DL1AB-9", kDuplicate}}},
      {"invalid callsign first", {{"dl1abc-1", kBadCall}, {"DL1ABC", kKept}}},
  };
  RunSettings s;
  s.name_check = true;
  s.report_mode = true;
  for (const Row& row : rows) {
    std::string text = "Call\r\n";
    std::vector<std::string> kept = {"Call"}, entries;
    for (const auto& [column, fate] : row.records) {
      const std::string line = Record(column, fate == kJunkName ? "Xxx" : "Hans", "Berlin");
      text += line + "\r\n";
      if (fate == kKept) kept.push_back(line);
      const std::string_view prefix = fate == kDuplicate  ? kDoubleCallPrefix
                                      : fate == kJunkName ? kNamePrefix
                                      : fate == kBadCall  ? kCallPrefix
                                                          : std::string_view();
      if (!prefix.empty()) entries.emplace_back(RejectionLine(prefix, line).View());
    }
    for (const unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(testing::Message() << row.what << ", " << threads << " threads");
      Harness h(s, threads);
      h.Run(text);
      EXPECT_EQ(h.out.NewLines(), kept);
      EXPECT_EQ(h.report.entries, entries);
    }
  }
}

TEST(ProcessRecords, ALongLineIsCheckedOnItsHeadAndWrittenWhole) {
  RunSettings s;
  s.name_check = true;
  s.qth_check = true;
  // Longer than the buffer, kept, then dropped as a duplicate, then behind
  // another record.
  const std::string tail = std::string(440, '#') + "\x84 end";
  const std::string line = Record("DL1ABC", "hans", "Berlin") + tail;
  const std::string other = Record("G4ABC", "John", "London") + tail;
  const std::string cleaned = Record("DL1ABC", "Hans", "BERLIN") + tail;
  ASSERT_GT(line.size(), 2 * LineReader::kMinBufferSize);
  for (const unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    Harness h(s, threads);
    h.Run("Call\r\n" + line + "\r\n" + line + "\r\nK1AB\r\n" + other);
    EXPECT_EQ(h.out.NewLines(), (std::vector<std::string>{"Call", cleaned, Record("G4ABC", "John", "LONDON") + tail}));
    EXPECT_EQ(h.counters.processed_count, 4u);
  }
}

// Stopped after its first chunk is written, the loop has written every entry
// and line of the records it counts as processed, and nothing of any other,
// however many chunks were on their way.
TEST(ProcessRecords, StoppedHalfWayItHasWrittenAllOfTheRecordsItTook) {
  class StopAtFirstChunk final : public ProgressView {
   public:
    explicit StopAtFirstChunk(std::atomic<bool>& stop) : stop_(stop) {}
    void ShowLabels() override {}
    void ShowProcessed(std::uint64_t) override { stop_ = true; }
    void ShowSaved(std::uint64_t) override {}
    void Finish(std::uint64_t, std::uint64_t) override { ADD_FAILURE() << "the loop finished"; }

   private:
    std::atomic<bool>& stop_;
  };
  constexpr int kPairs = 2000;
  std::string export_text = "Call\r\n";
  std::vector<std::string> records;
  for (int i = 0; i < kPairs; ++i) {
    std::string call = "DL0AAA";
    call[2] = static_cast<char>('0' + i % 10);
    call[5] = static_cast<char>('A' + i / 10 % 26);
    call[4] = static_cast<char>('A' + i / 260 % 26);
    records.push_back(Record(call, "Hans", "Berlin"));
    records.push_back(Record(call, "Hans", "Berlin", "01-Dec-2026"));  // too old
  }
  for (const std::string& r : records) export_text += r + "\r\n";
  RunSettings settings;
  settings.make_list = true;
  MonthNames months;
  FillMonthNames(months);
  const ConnectAgeFilter age(months, "20261222", settings.max_age);
  LockoutTable lockout;
  const LineChecks checks{settings, age, lockout};
  for (const unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    MemorySource source(export_text);
    LineReader reader(source, 1);
    CollectingOutput out;
    ASSERT_EQ(CopyColumnTitleLine(reader, out), TitleLine::kCopied);
    out.new_bytes.clear();
    RecordingReport report;
    KeySet accepted;
    RecordCounters counters;
    std::atomic<bool> stop{false};
    StopAtFirstChunk progress(stop);
    EXPECT_FALSE(ProcessRecords(reader, out, report, progress, checks, accepted, counters, threads, {.stop = &stop}));
    ASSERT_GT(counters.processed_count, 0u);
    ASSERT_LT(counters.processed_count, records.size());
    std::vector<std::string> kept, calls, entries;
    for (std::size_t i = 0; i < counters.processed_count; ++i) {
      if (i % 2 == 0) {
        kept.push_back(records[i]);
        calls.push_back(records[i].substr(0, 6));
      } else {
        entries.emplace_back(RejectionLine(kAgePrefix, records[i]).View());
      }
    }
    EXPECT_EQ(out.NewLines(), kept);
    EXPECT_EQ(out.ListLines(), calls);
    EXPECT_EQ(report.entries, entries);
    EXPECT_EQ(counters.saved_count, kept.size());
  }
}

TEST(ProcessRecords, LaterChecksSeeTheRewrittenColumnsAndStayQuietOnceDropped) {
  RunSettings s;
  s.name_check = true;
  s.qth_check = true;
  s.report_mode = true;
  Harness h(s, 2);
  const std::string first = Record("DL1ABC", "hans", "berlin");
  const std::string again = Record("DL1ABC", "HANS", "Jo31ab Berlin");
  const std::string junk_and_bad_call = Record("dl1xyz", "xxx", "Bonn");
  h.Run("Call\r\n" + first + "\r\n" + again + "\r\n" + junk_and_bad_call + "\r\n");
  const std::string rewritten = Record("DL1ABC", "Hans", "BERLIN");
  EXPECT_EQ(h.out.NewLines(), (std::vector<std::string>{"Call", rewritten}));
  // The duplicate is reported with its cleaned columns; the junk name is
  // reported by the name check alone, not also for its callsign.
  ASSERT_EQ(h.report.entries.size(), 2u);
  EXPECT_EQ(h.report.entries[0], RejectionLine(kDoubleCallPrefix, rewritten).View());
  EXPECT_EQ(h.report.entries[1], RejectionLine(kNamePrefix, Record("dl1xyz", "Xxx", "Bonn")).View());
}

}  // namespace
}  // namespace talsift
