// The record loop: the column-title line, the order of the check chain, the
// counters and the part of a long line beyond 255 characters.
#include "record_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_line.h"
#include "recording_report.h"

namespace talsift {
namespace {

// OPER.NEW as its bytes and as its lines.
class CollectingOutput final : public RecordOutput {
 public:
  // Collects raw bytes, so the expectations do not depend on how many writes the loop uses for one
  // line.
  void WriteNew(std::string_view bytes) override { new_bytes.append(bytes); }
  void WriteList(std::string_view callsign) override { oper_lst.emplace_back(callsign); }
  std::vector<std::string> NewLines() const {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < new_bytes.size();) {
      const std::size_t end = new_bytes.find("\r\n", at);
      EXPECT_NE(end, std::string::npos) << "OPER.NEW does not end in CR LF";
      // Going on would be endless: npos + 2 wraps round to 1 and the search would start again near
      // the front.
      if (end == std::string::npos) break;
      lines.push_back(new_bytes.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  std::string new_bytes;
  std::vector<std::string> oper_lst;
};

class CountingProgress final : public ProgressView {
 public:
  void ShowLabels() override { ++labels; }
  void ShowProcessed(std::uint64_t count) override { processed.push_back(count); }
  void ShowSaved(std::uint64_t count) override { saved.push_back(count); }
  void Finish(std::uint64_t p, std::uint64_t s) override { finished = {p, s}; }
  int labels = 0;
  std::vector<std::uint64_t> processed, saved;
  // Starts with values that no test here expects, so a Finish that is never called cannot look
  // like a correct result.
  std::pair<std::uint64_t, std::uint64_t> finished{99, 99};
};

// A record line, last connect two days before the run's today.
std::string Record(std::string_view call, std::string_view name, std::string_view qth,
                   std::string_view date = "20-Dec-2026") {
  return RecordLine(call, name, qth, date);
}

// Holds everything a run reads and leaves behind, so a test can fill in the settings before Run
// and look at the output, report and counters after it. The accepted callsigns stay from one Run
// to the next, so a test wanting a fresh start needs a new Harness.
struct Harness {
  explicit Harness(RunSettings s = {}) : settings(s) { FillMonthNames(months); }
  void Run(const std::string& export_text) {
    MemorySource source(export_text, 7);  // small reads: lines cross buffer refills
    LineReader reader(source, 64);
    // Uses the same reader as the loop, which therefore begins with the line after the title.
    title_found = CopyColumnTitleLine(reader, out);
    ConnectAgeFilter age(months, "20261222", settings.max_age, report);
    CheckChain chain{settings, report, age, lockout, accepted};
    ProcessRecords(reader, out, progress, chain, counters);
  }
  RunSettings settings;
  MonthNames months;
  RecordingReport report;
  LockoutTable lockout;
  AcceptedCallList accepted;
  CollectingOutput out;
  CountingProgress progress;
  RecordCounters counters;
  bool title_found = false;
};

// Leading spaces and letter case do not matter, but a leading tab does, and the word must end at
// Call: CALLSIGN, Calls and CALL-LIST are passed over. The title is written just as it was read,
// and later lines starting with Call are left in the reader.
TEST(CopyColumnTitleLine, TheFirstLineWhoseFirstWordIsCall) {
  struct Row {
    const char* text;
    bool found;
    const char* title;
  };
  const Row kRows[] = {
      {"preamble\r\n  cAlL  Name\r\nCall again\r\n", true, "  cAlL  Name"},
      {"CALLSIGN list\r\n\tCall tab\r\nCall\r\n", true, "Call"},
      {"Calls\r\nCALL-LIST\r\n", false, ""},
      {"", false, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    MemorySource source(row.text);
    LineReader reader(source);
    CollectingOutput out;
    EXPECT_EQ(CopyColumnTitleLine(reader, out), row.found);
    // When no title is found, nothing at all may have been written.
    EXPECT_EQ(out.NewLines(), row.found ? std::vector<std::string>{row.title} : std::vector<std::string>{});
  }
}

TEST(ProcessRecords, CountsEveryLineAndSavesTheAcceptedOnes) {
  const std::string keep1 = Record("DL1ABC", "Hans", "Berlin");
  const std::string keep2 = Record("OE1XYZ-1", "Franz", "Wien", "02-Dec-2026");  // 20 days old
  const std::string old = Record("DK2XY", "Fritz", "Essen", "01-Dec-2026");      // 21 days old
  const std::string bad_call = Record("dl1xyz", "Karl", "Bonn");
  // The suffix does not make a new station: DL1ABC-7 is a duplicate of the DL1ABC saved before it.
  const std::string again = Record("DL1ABC-7", "Hans", "Berlin");
  RunSettings s;
  s.make_liste = true;
  Harness h(s);
  // Six lines follow the title: two are saved, three are dropped with an entry and one is empty.
  // The Max_Age is left at its default, which the 20 and 21 day old records pin to 20.
  h.Run("Call\r\n" + keep1 + "\r\n\r\n" + old + "\r\n" + bad_call + "\r\n" + keep2 + "\r\n" + again + "\r\n");
  EXPECT_TRUE(h.title_found);
  EXPECT_EQ(h.out.NewLines(), (std::vector<std::string>{"Call", keep1, keep2}));
  // The list takes the callsign as it stands in the record, suffix included.
  EXPECT_EQ(h.out.oper_lst, (std::vector<std::string>{"DL1ABC", "OE1XYZ-1"}));
  EXPECT_EQ(h.counters.ProcessedCount, 6u);
  EXPECT_EQ(h.counters.SavedCount, 2u);
  EXPECT_EQ(h.progress.labels, 1);
  // The display moves on for every line, also the empty and the dropped ones, while the saved
  // count is shown only when it changes.
  EXPECT_EQ(h.progress.processed, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(h.progress.saved, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(h.progress.finished, (std::pair<std::uint64_t, std::uint64_t>{6, 2}));
  // The empty line leaves no entry; each dropped line has the entry of the
  // check that dropped it.
  const std::vector<std::string> expected = {std::string(RejectionLine(kAgePrefix, old).view()),
                                             std::string(RejectionLine(kCallPrefix, bad_call).view()),
                                             std::string(RejectionLine(kDoubleCallPrefix, again).view())};
  EXPECT_EQ(h.report.entries, expected);
}

TEST(ProcessRecords, ALongLineIsCheckedOnItsHeadAndWrittenWhole) {
  RunSettings s;
  s.name_check = true;
  s.qth_check = true;
  Harness h(s);
  // The record has 126 characters and the tail 145, 271 in all. The last 16, with the \x84 among
  // them, lie beyond the 255 that are checked and must follow the cleaned head unchanged.
  const std::string tail = std::string(140, '#') + "\x84 end";
  const std::string line = Record("DL1ABC", "hans", "Berlin") + tail;
  ASSERT_GT(line.size(), 255u);
  h.Run("Call\r\n" + line + "\r\n");
  const std::string cleaned = Record("DL1ABC", "Hans", "BERLIN") + tail;
  EXPECT_EQ(h.out.NewLines(), (std::vector<std::string>{"Call", cleaned}));
}

TEST(CheckRecord, LaterChecksSeeTheRewrittenColumnsAndStayQuietOnceDropped) {
  RunSettings s;
  s.name_check = true;
  s.qth_check = true;
  s.report_mode = true;
  Harness h(s);
  const std::string first = Record("DL1ABC", "hans", "berlin");
  // Differs from the first record in its raw columns, but cleaning brings both to Hans and BERLIN,
  // with the locator taken out.
  const std::string again = Record("DL1ABC", "HANS", "Jo31ab Berlin");
  const std::string junk_and_bad_call = Record("dl1xyz", "xxx", "Bonn");
  h.Run("Call\r\n" + first + "\r\n" + again + "\r\n" + junk_and_bad_call + "\r\n");
  const std::string rewritten = Record("DL1ABC", "Hans", "BERLIN");
  EXPECT_EQ(h.out.NewLines(), (std::vector<std::string>{"Call", rewritten}));
  // The duplicate is reported with its cleaned columns; the junk name is
  // reported by the name check alone, not also for its callsign.
  ASSERT_EQ(h.report.entries.size(), 2u);
  EXPECT_EQ(h.report.entries[0], RejectionLine(kDoubleCallPrefix, rewritten).view());
  // The name stands rewritten as Xxx while Bonn is not in capitals, which shows that the chain
  // stopped before the QTH check.
  EXPECT_EQ(h.report.entries[1], RejectionLine(kNamePrefix, Record("dl1xyz", "Xxx", "Bonn")).view());
}

}  // namespace
}  // namespace talsift
