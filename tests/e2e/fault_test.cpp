// The built binary against a failing disk, permissions, odd files and a kill:
// whatever stops the run, the previous OPER.NEW stays as it was (or the
// complete new one is in place), no temporary file is left, and standard
// error names the file that failed. Faults come from a preload library (see
// faults/faults.c), aimed at one file by name.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/process.h"
#include "e2e/scratch_directory.h"

namespace talsift::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kOldNew[] = "OPER.NEW of the run before, to be kept whole\r\n\xE1\x81\x00 end\r\n";

// Standard output of a run with /A /L, and /RS when `report`: the banner,
// the summary and, when the run got there, the statistics of kSmallExport.
std::string ListRunOutput(bool report, bool statistics) {
  return AutoListSummary(report) + (statistics ? Statistics(3, 1) : "");
}

// Enough distinct accepted records that both OPER.NEW and OPER.LST are
// written out in the middle of the loop, not only when they are closed.
constexpr int kLargeRecords = 40000;

std::string LargeCall(int i) {
  std::string call = "DL0AAA";
  call[2] = static_cast<char>('0' + i % 10);
  i /= 10;
  for (int k = 5; k >= 3; --k, i /= 26) call[static_cast<std::size_t>(k)] = static_cast<char>('A' + i % 26);
  return call;
}

// With records enough, an OPER.NEW of more than the 8 MiB after which it is
// flushed to disk while it is written.
constexpr int kHugeRecords = 100000;

std::string LargeExport(int records = kLargeRecords) {
  std::string s = std::string(kColumnTitle) + "\r\n";
  for (int i = 0; i < records; ++i) s += RecordLine(LargeCall(i), "Hans", "Berlin", "20-Dec-2026") + "\r\n";
  return s;
}

ChildOptions WithFault(ChildOptions options, const std::string& fault) {
  options.preload = TALSIFT_FAULTS_LIBRARY;
  options.environment.push_back("TALSIFT_FAULT=" + fault);
  return options;
}

enum class Export { kSmall, kLarge, kHuge };
enum class NewFile { kOld, kNew };

struct FaultCase {
  const char* fault;  // TALSIFT_FAULT, or "" for none
  Export input;
  long file_size_limit;
  int exit_code;
  const char* err;
  NewFile oper_new;
  const char* list;  // OPER.LST afterwards, nullptr when there is none
  bool bin;          // OPER.BIN (empty) left behind: the loop had begun
};

constexpr char kNoSpaceNew[] = "talsift: OPER.NEW: No space left on device\n";
constexpr char kIoNew[] = "talsift: OPER.NEW: Input/output error\n";

// Run with /A /L on an export of three records or on a large one.
constexpr FaultCase kFaultCases[] = {
    // OPER.NEW: the first block, a block in the middle of a large run, the
    // flush to disk, the close, the creation of the temporary.
    {"write:OPER.NEW:1:ENOSPC", Export::kSmall, -1, 28, kNoSpaceNew, NewFile::kOld, nullptr, true},
    {"write:OPER.NEW:2:EIO", Export::kLarge, -1, 5, kIoNew, NewFile::kOld, nullptr, true},
    {"fsync:OPER.NEW:1:ENOSPC", Export::kSmall, -1, 28, kNoSpaceNew, NewFile::kOld, nullptr, true},
    // The flush while it is written fails: the fsync at the end would not
    // see that failure again.
    {"fdatasync:OPER.NEW:1:EIO", Export::kHuge, -1, 5, kIoNew, NewFile::kOld, nullptr, true},
    {"fsync:OPER.NEW:1:EIO", Export::kSmall, -1, 5, kIoNew, NewFile::kOld, nullptr, true},
    {"close:OPER.NEW:1:EIO", Export::kSmall, -1, 5, kIoNew, NewFile::kOld, nullptr, true},
    {"open:OPER.NEW:1:ENOSPC", Export::kSmall, -1, 28, kNoSpaceNew, NewFile::kOld, nullptr, false},
    // The rename comes last, after OPER.LST has taken its name.
    {"rename:OPER.NEW:1:EIO", Export::kSmall, -1, 5, kIoNew, NewFile::kOld, kSmallList, true},
    // An immutable OPER.NEW: EPERM is 1, the help screen's code, so it
    // exits with 77.
    {"rename:OPER.NEW:1:EPERM", Export::kSmall, -1, 77, "talsift: OPER.NEW: Operation not permitted\n", NewFile::kOld,
     kSmallList, true},
    // The file size limit strikes in the middle of a large OPER.NEW.
    {"", Export::kLarge, 300000, 27, "talsift: OPER.NEW: File too large\n", NewFile::kOld, nullptr, true},
    // OPER.LST is complete and in place before OPER.NEW is renamed: a
    // failure anywhere in it, the last block included, leaves the old
    // OPER.NEW and no list.
    {"write:OPER.LST:1:ENOSPC", Export::kSmall, -1, 28, "talsift: OPER.LST: No space left on device\n", NewFile::kOld,
     nullptr, true},
    {"write:OPER.LST:1:EIO", Export::kLarge, -1, 5, "talsift: OPER.LST: Input/output error\n", NewFile::kOld, nullptr,
     true},
    {"close:OPER.LST:1:EIO", Export::kSmall, -1, 5, "talsift: OPER.LST: Input/output error\n", NewFile::kOld, nullptr,
     true},
    {"rename:OPER.LST:1:EIO", Export::kSmall, -1, 5, "talsift: OPER.LST: Input/output error\n", NewFile::kOld, nullptr,
     true},
    {"open:OPER.LST:1:EROFS", Export::kSmall, -1, 30, "talsift: OPER.LST: Read-only file system\n", NewFile::kOld,
     nullptr, false},
    // The export itself.
    {"read:OPER.ASC:1:EIO", Export::kSmall, -1, 5, "talsift: OPER.ASC: Input/output error\n", NewFile::kOld, nullptr,
     true},
    {"read:OPER.ASC:3:EIO", Export::kLarge, -1, 5, "talsift: OPER.ASC: Input/output error\n", NewFile::kOld, nullptr,
     true},
    // A read that would wait is an error like any other: the run never
    // waits on an input, nor tries the read again.
    {"read:OPER.ASC:2:EAGAIN", Export::kLarge, -1, 11, "talsift: OPER.ASC: Resource temporarily unavailable\n",
     NewFile::kOld, nullptr, true},
    // OPER.BIN cannot be erased at the end (the first erase is the one
    // before it is created): the work is done, but the run is no success.
    {"unlink:OPER.BIN:2:EPERM", Export::kSmall, -1, 77, "talsift: OPER.BIN: Operation not permitted\n", NewFile::kNew,
     kSmallList, true},
};

TEST(FailedFile, StopsWithTheErrorAndKeepsTheOldOperNew) {
  const std::string large = LargeExport();
  const std::string huge = LargeExport(kHugeRecords);
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(std::string(c.fault) + (c.file_size_limit >= 0 ? " ulimit -f" : ""));
    Directory dir;
    const std::string& input = c.input == Export::kSmall ? kSmallExport : c.input == Export::kLarge ? large : huge;
    dir.Put("OPER.ASC", input);
    dir.Put("OPER.NEW", std::string(kOldNew, sizeof kOldNew - 1));
    ChildOptions options = dir.Options({"/A", "/L"});
    if (*c.fault != '\0') options = WithFault(options, c.fault);
    options.file_size_limit = c.file_size_limit;

    const ChildResult result = RunTalsiftIn(options);

    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.err, c.err);
    Files expected = {{"OPER.ASC", input},
                      {"OPER.NEW", c.oper_new == NewFile::kOld ? std::string(kOldNew, sizeof kOldNew - 1) : kSmallNew}};
    if (c.list != nullptr) expected["OPER.LST"] = c.list;
    if (c.bin) expected["OPER.BIN"] = "";
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
  }
}

// An OPER.NEW that stands but whose disk fails while its records are
// counted (for --max-drop and the preview) is no reason to stop: it is
// named on standard error, shown as unreadable, and nothing is compared
// with it. Each row runs once on an intact OPER.NEW of the same size, then
// with the read failing; without the fault the shrink check would stop the
// run, with it the run goes on. A large OPER.NEW fails on its second block.
TEST(FailedFile, AStandingOperNewThatCannotBeReadIsNamedAndNotComparedWith) {
  constexpr std::string_view kUnreadable = "talsift: OPER.NEW: Input/output error; cannot be read, not compared\n";
  std::string small_old = std::string(kColumnTitle) + "\r\n";
  for (int i = 0; i < 10; ++i) small_old += RecordLine(LargeCall(i), "Otto", "Wien", "01-Dec-2026") + "\r\n";
  const std::string large_old = LargeExport() + LargeExport();  // beyond the count's 1 MiB blocks
  struct Row {
    const char* what;
    std::vector<std::string> args;
    const std::string& old_new;
    const char* fault;
    int intact_exit_code;          // on the intact OPER.NEW
    const char* old_records = "";  // its records, that the run would compare with
  };
  const Row kRows[] = {
      {"--preview", {"--preview"}, small_old, "read:OPER.NEW:1:EIO", 0},
      {"--preview --json", {"--preview", "--json"}, small_old, "read:OPER.NEW:1:EIO", 0},
      {"a run with --max-drop", {"/A", "/L", "--max-drop=70"}, small_old, "read:OPER.NEW:1:EIO", 65, "10"},
      // Two exports' worth of lines: 80001 after the first.
      {"a run with --max-drop, the second block",
       {"/A", "/L", "--max-drop=70"},
       large_old,
       "read:OPER.NEW:2:EIO",
       65,
       "80001"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    Directory dir;
    dir.Put("OPER.ASC", kSmallExport);
    dir.Put("OPER.NEW", row.old_new);
    const bool preview = row.args.front() == "--preview";

    const ChildResult intact = RunTalsiftIn(dir.Options(row.args));
    const ChildResult failing = RunTalsiftIn(WithFault(dir.Options(row.args), row.fault));

    EXPECT_EQ(intact.exit_code, row.intact_exit_code);
    EXPECT_EQ(failing.signal, 0);
    EXPECT_EQ(failing.exit_code, 0);
    EXPECT_EQ(failing.err, kUnreadable);
    Files expected = {{"OPER.ASC", kSmallExport}, {"OPER.NEW", row.old_new}};
    if (preview) {
      // The preview of the same export beside no OPER.NEW, but for its
      // count: unreadable in the text, null in JSON as for none.
      std::filesystem::remove(dir / "OPER.NEW");
      const ChildResult none = RunTalsiftIn(dir.Options(row.args));
      dir.Put("OPER.NEW", row.old_new);
      std::string out = none.out;
      if (row.args.size() == 1) {
        const std::string now = "OPER.NEW now: ";
        const std::size_t at = out.find(now + "none\n");
        ASSERT_NE(at, std::string::npos) << out;
        out.replace(at + now.size(), 4, "unreadable");
      }
      EXPECT_EQ(failing.out, out);
    } else {
      EXPECT_EQ(intact.err, "talsift: the new OPER.NEW would hold 1 record, fewer than 30 % of the " +
                                std::string(row.old_records) +
                                " records it holds now (--max-drop=70); OPER.NEW left as it was\n");
      EXPECT_EQ(failing.out, AutoListSummary(false) + Statistics(3, 1));
      expected = {{"OPER.ASC", kSmallExport}, {"OPER.NEW", kSmallNew}, {"OPER.LST", kSmallList}};
    }
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
  }
}

// With --json the run's result names what stopped it, on the one line of
// standard output: a failed write, a changed export, a failure once the
// new files are in place; and an OPER.NEW that cannot be counted is null
// there, the run going on.
TEST(FailedFile, TheRunsResultNamesTheStop) {
  struct Row {
    const char* fault;
    int exit_code;
    const char* stopped;  // null for a run that did its job
    const char* before;   // "oper_new_before", or null where not compared
  };
  const Row kRows[] = {
      {"write:OPER.NEW:1:ENOSPC", 28, "OPER.NEW: No space left on device", nullptr},
      {"read:OPER.ASC:2:GROW", 75, "-File OPER.ASC changed while it was read (size) -program halted!", "1"},
      {"unlink:OPER.BIN:2:EPERM", 77, "OPER.BIN: Operation not permitted", "1"},
      {"read:OPER.NEW:1:EIO", 0, nullptr, "null"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.fault);
    Directory dir;
    dir.Put("OPER.ASC", kSmallExport);
    dir.Put("OPER.NEW", std::string(kOldNew, sizeof kOldNew - 1));

    const ChildResult result = RunTalsiftIn(WithFault(dir.Options({"/A", "/L", "--json"}), row.fault));

    EXPECT_EQ(result.exit_code, row.exit_code) << result.err;
    // The screens went to standard error, the result alone to standard
    // output.
    EXPECT_TRUE(result.err.starts_with(ListRunOutput(false, false))) << result.err;
    ASSERT_EQ(result.out.find('\n'), result.out.size() - 1) << result.out;
    EXPECT_TRUE(result.out.starts_with("{\"processed\":")) << result.out;
    if (row.stopped != nullptr) {
      EXPECT_TRUE(result.out.ends_with(",\"stopped\":\"" + std::string(row.stopped) +
                                       "\",\"exit_code\":" + std::to_string(row.exit_code) + "}\n"))
          << result.out;
    } else {
      EXPECT_EQ(result.out.find("\"stopped\""), std::string::npos) << result.out;
    }
    if (row.before != nullptr) {
      EXPECT_NE(result.out.find(",\"oper_new_before\":" + std::string(row.before) + ","), std::string::npos)
          << result.out;
    }
  }
}

struct ChangedExportCase {
  const char* fault;  // the change, made while the export is read
  Export input;
  const char* change;        // as the message names it
  std::string after;         // OPER.ASC after the change
  std::string report_drops;  // the entries of the records read before the stop
};

// A new UNLOAD over the export, or a cut, while the run reads it: what was
// read may mix two exports or hold half of one. Found at the end of the
// read, by the export's size and times; the run stops as on an export
// without a title line, before anything is committed, and exit code 75
// asks for another run.
TEST(ChangedExport, StopsWith75AndKeepsTheOldFiles) {
  const std::string large = LargeExport();
  // The second read of the small export is its last, which finds the end.
  const ChangedExportCase cases[] = {
      {"read:OPER.ASC:2:GROW", Export::kSmall, "size", kSmallExport + "\r\n", kSmallReportDrops},
      {"read:OPER.ASC:2:TRUNCATE", Export::kLarge, "size", "", ""},
      // Cut before its title line is read: no bad export, a changed one.
      {"read:OPER.ASC:1:TRUNCATE", Export::kSmall, "size", "", ""},
      {"read:OPER.ASC:2:TOUCH", Export::kSmall, "modification time", kSmallExport, kSmallReportDrops},
      {"read:OPER.ASC:2:CHMOD", Export::kSmall, "change time", kSmallExport, kSmallReportDrops},
  };
  for (const ChangedExportCase& c : cases) {
    SCOPED_TRACE(c.fault);
    Directory dir;
    dir.Put("OPER.ASC", c.input == Export::kSmall ? kSmallExport : large);
    dir.Put("OPER.NEW", std::string(kOldNew, sizeof kOldNew - 1));
    dir.Put("OPER.LST", "OE1OLD\r\n");

    const ChildResult result = RunTalsiftIn(WithFault(dir.Options({"/A", "/L", "/RS"}), c.fault));

    const std::string halt =
        "-File OPER.ASC changed while it was read (" + std::string(c.change) + ") -program halted!";
    EXPECT_EQ(result.exit_code, 75);
    EXPECT_EQ(result.out, ListRunOutput(true, false));
    EXPECT_EQ(result.err, "talsift: " + halt + "\n");
    const Files expected = {
        {"OPER.ASC", c.after},
        {"OPER.NEW", std::string(kOldNew, sizeof kOldNew - 1)},
        {"OPER.RPT", std::string(kSmallReportHeader) + "Parameters: /A /L /RS\r\n \r\n-Exclude-Mode OFF\r\n \r\n" +
                         c.report_drops + halt + "\r\n"}};
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
  }
}

// A report that cannot be written is not the run's concern: one warning,
// later entries are not attempted, and OPER.NEW is written as ever. The
// entries go out in blocks: the first holds those of the records too, the
// second the counts.
TEST(FailedFile, ReportWriteErrorWarnsOnceAndTheRunGoesOn) {
  Directory dir;
  dir.Put("OPER.ASC", kSmallExport);
  const ChildResult result = RunTalsiftIn(WithFault(dir.Options({"/A", "/RS"}), "write:OPER.RPT:2:ENOSPC"));

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "talsift: OPER.RPT: No space left on device\n");
  const Files expected = {
      {"OPER.ASC", kSmallExport},
      {"OPER.NEW", kSmallNew},
      {"OPER.RPT",
       std::string(kSmallReportHeader) + "Parameters: /A /RS\r\n \r\n-Exclude-Mode OFF\r\n \r\n" + kSmallReportDrops}};
  EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
}

// A keyboard break, or a kill from cron's timeout, in the middle of a large
// run without a terminal. The second write of OPER.NEW never returns, and
// the signal comes while it hangs there, with the first block in the
// temporary file: the loop sees the break and the run ends by itself, or
// the break ends the hanging run a little later all the same.
TEST(BreakSignal, EndsWith255AndLeavesTheOldOperNew) {
  const std::string large = LargeExport();
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    Directory dir;
    dir.Put("OPER.ASC", large);
    dir.Put("OPER.NEW", std::string(kOldNew, sizeof kOldNew - 1));
    // The temporary file of OPER.NEW has no name to look at while it is
    // written: the second write marks its arrival.
    Directory scratch;
    ChildOptions options = WithFault(dir.Options({"/A", "/L"}), "write:OPER.NEW:2:HANG");
    options.environment.push_back("TALSIFT_FAULT_HANGING=" + scratch / "hanging");
    const StartedChild child = StartTalsiftIn(options);
    const bool caught = AppearsWithin(scratch / "hanging", std::chrono::seconds(120));
    kill(child.pid, caught ? sig : SIGKILL);
    const ChildResult result = WaitForTalsift(child);
    ASSERT_TRUE(caught) << "the run never wrote a first block of OPER.NEW";

    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.err, "");
    // The temporary files of OPER.NEW and OPER.LST go; OPER.BIN stays, as
    // after any break.
    const Files expected = {
        {"OPER.ASC", large}, {"OPER.NEW", std::string(kOldNew, sizeof kOldNew - 1)}, {"OPER.BIN", ""}};
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
  }
}

struct CommitBreakCase {
  const char* fault;         // where the run waits for the breaks
  std::vector<int> signals;  // sent, in this order, once it waits there
  bool committed;            // the new OPER.NEW and OPER.LST are in place: exit code 0
  bool completed;            // the run went on to its end: the statistics, OPER.BIN erased
};

// A break around the end of a run, on a slow disk: the flushes of OPER.LST
// and OPER.NEW to disk, then their renames. Up to the renames, however late,
// the break keeps both old files and ends with 255; the two renames are one
// step that no break cuts, and once they have begun the run ends with 0 and
// says that the break came too late.
TEST(BreakSignal, BeforeTheRenamesKeepsBothOldFilesAfterThemCompletesTheRun) {
  constexpr char kOldList[] = "OE1OLD\r\n";
  const CommitBreakCase cases[] = {
      {"fsync:OPER.LST:1:PAUSE", {SIGTERM}, false, false},
      {"fsync:OPER.NEW:1:PAUSE", {SIGTERM}, false, false},
      // A second break ends the run at once, a flush that never ends does
      // after the grace time.
      {"fsync:OPER.NEW:1:PAUSE", {SIGTERM, SIGINT}, false, false},
      {"fsync:OPER.NEW:1:HANG", {SIGTERM}, false, false},
      // A break during the first rename waits for the second; one during
      // the second comes after both.
      {"rename:OPER.LST:1:PAUSE", {SIGTERM}, true, true},
      {"rename:OPER.NEW:1:PAUSE", {SIGHUP}, true, true},
      // So does one during the last step, the erase of OPER.BIN.
      {"unlink:OPER.BIN:2:PAUSE", {SIGTERM}, true, true},
      // Two breaks during the renames: the second ends the run at once once
      // both are done, before the statistics.
      {"rename:OPER.LST:1:PAUSE", {SIGTERM, SIGINT}, true, false},
  };
  for (const CommitBreakCase& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " with " + std::to_string(c.signals.size()) + " breaks");
    Directory dir;
    const Directory scratch;
    dir.Put("OPER.ASC", kSmallExport);
    dir.Put("OPER.NEW", std::string(kOldNew, sizeof kOldNew - 1));
    dir.Put("OPER.LST", kOldList);
    ChildOptions options = WithFault(dir.Options({"/A", "/L"}), c.fault);
    const std::string mark = scratch.path + "/waiting";
    options.environment.push_back("TALSIFT_FAULT_HANGING=" + mark);
    options.alarm_seconds = 120;
    const StartedChild child = StartTalsiftIn(options);
    const bool waiting = AppearsWithin(mark, std::chrono::seconds(60));
    for (const int sig : c.signals) kill(child.pid, waiting ? sig : SIGKILL);
    const ChildResult result = WaitForTalsift(child);
    ASSERT_TRUE(waiting) << "the run never reached " << c.fault;

    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, c.committed ? 0 : 255);
    EXPECT_EQ(result.out, ListRunOutput(false, c.completed));
    EXPECT_EQ(result.err, c.committed ? "talsift: the break came after the new files were in place; they stay\n" : "");
    Files expected = {{"OPER.ASC", kSmallExport}};
    expected["OPER.NEW"] = c.committed ? kSmallNew : std::string(kOldNew, sizeof kOldNew - 1);
    expected["OPER.LST"] = c.committed ? kSmallList : kOldList;
    if (!c.completed) expected["OPER.BIN"] = "";
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
  }
}

// Permission bits do not stop root, so these run as the user nobody.
#define SKIP_UNLESS_UNPRIVILEGED_POSSIBLE() \
  if (!CanRunUnprivileged()) GTEST_SKIP() << "needs root to run the binary as the user nobody"

struct ReadOnlyDirectoryCase {
  std::vector<std::string> args;
  bool old_report;  // an OPER.RPT that nobody may write, in the directory
  int exit_code;
  const char* err;
};

// The working directory belongs to root and nobody may not create files in
// it: the run stops at the first file it must create or erase, and the
// directory is as it was.
TEST(Permissions, UnwritableDirectoryStopsAtTheFirstFileAndChangesNothing) {
  SKIP_UNLESS_UNPRIVILEGED_POSSIBLE();
  const ReadOnlyDirectoryCase cases[] = {
      {{"/A"}, false, 13, "talsift: OPER.NEW: Permission denied\n"},
      {{"/A", "/L"}, false, 13, "talsift: OPER.LST: Permission denied\n"},
      // The report is only warned about; the run goes on to OPER.NEW.
      {{"/A", "/RS"}, false, 13, "talsift: OPER.RPT: Permission denied\ntalsift: OPER.NEW: Permission denied\n"},
      // A report to be started anew must be erased first, and that fails.
      {{"/A", "/RS"}, true, 13, "talsift: OPER.RPT: Permission denied\n"},
  };
  for (const ReadOnlyDirectoryCase& c : cases) {
    SCOPED_TRACE(c.args.back() + (c.old_report ? " with an old report" : ""));
    Directory dir;
    dir.Put("OPER.ASC", kSmallExport);
    dir.Put("OPER.NEW", std::string(kOldNew, sizeof kOldNew - 1));
    Files expected = {{"OPER.ASC", kSmallExport}, {"OPER.NEW", std::string(kOldNew, sizeof kOldNew - 1)}};
    if (c.old_report) {
      dir.Put("OPER.RPT", "old report\r\n");
      chmod((dir.path + "/OPER.RPT").c_str(), 0666);
      expected["OPER.RPT"] = "old report\r\n";
    }
    chmod(dir.path.c_str(), 0555);
    ChildOptions options = dir.Options(c.args);
    options.unprivileged = true;

    const ChildResult result = RunTalsiftIn(options);

    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
  }
}

// An export nobody may read counts as missing: the message goes to the
// screen, into the report and, as there is no screen here, to standard
// error, after a line with the cause; OPER.LST is removed, OPER.NEW stays,
// and the exit code says there was no input.
TEST(Permissions, UnreadableExportCountsAsMissing) {
  SKIP_UNLESS_UNPRIVILEGED_POSSIBLE();
  Directory dir;
  dir.Put("OPER.ASC", kSmallExport);
  dir.Put("OPER.NEW", std::string(kOldNew, sizeof kOldNew - 1));
  chmod((dir.path + "/OPER.ASC").c_str(), 0);
  chmod(dir.path.c_str(), 0777);
  ChildOptions options = dir.Options({"/A", "/L", "/RS"});
  options.unprivileged = true;

  const ChildResult result = RunTalsiftIn(options);

  EXPECT_EQ(result.exit_code, 66);
  EXPECT_EQ(result.err,
            "talsift: OPER.ASC: Permission denied\n"
            "talsift: -File OPER.ASC not found -program halted!\n");
  const Files expected = {
      {"OPER.ASC", kSmallExport},
      {"OPER.NEW", std::string(kOldNew, sizeof kOldNew - 1)},
      {"OPER.RPT", std::string(kSmallReportHeader) + "Parameters: /A /L /RS\r\n \r\n-Exclude-Mode OFF\r\n \r\n"
                                                     "-File OPER.ASC not found -program halted!\r\n"}};
  EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
}

// Sets or clears a file attribute (chattr): false where the file system
// or the user's rights do not allow it.
bool SetAttribute(const std::string& path, int attribute, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | attribute : flags & ~attribute;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

struct OldReportCase {
  const char* what;
  mode_t mode;        // of the old report, the run's own
  int attribute;      // FS_*_FL, or 0
  bool unprivileged;  // run as nobody, for whom the mode counts
};

// An old OPER.RPT that the run cannot erase to start its own: the new
// report is not appended to it, and standard error says so. Everything
// else is done as ever.
TEST(Permissions, AnOldReportThatCannotBeReplacedGetsNoNewEntries) {
  const std::string old_report =
      "TALSIFT (V1.09) -processing: OPER.ASC -12/21/26 -02:05:00 [S]\r\nParameters: /A /RS\r\n \r\n";
  const OldReportCase cases[] = {
      {"may only be written to", 0200, 0, true},
      {"append-only", 0644, FS_APPEND_FL, false},
      {"immutable", 0644, FS_IMMUTABLE_FL, false},
  };
  for (const OldReportCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.unprivileged && !CanRunUnprivileged()) {
      std::printf("skipped (needs root to run as nobody): %s\n", c.what);
      continue;
    }
    Directory dir;
    dir.Put("OPER.ASC", kSmallExport);
    dir.Put("OPER.RPT", old_report);
    const std::string report = dir.path + "/OPER.RPT";
    // The run's own report: nobody's, for a run as nobody.
    if (c.unprivileged) {
      ASSERT_EQ(chown(report.c_str(), kNobody, kNobody), 0);
    }
    chmod(report.c_str(), c.mode);
    chmod(dir.path.c_str(), 0777);
    if (c.attribute != 0 && !SetAttribute(report, c.attribute, true)) {
      std::printf("skipped (no such attribute here): %s\n", c.what);
      continue;
    }
    ChildOptions options = dir.Options({"/A", "/L", "/RS"});
    options.unprivileged = c.unprivileged;

    const ChildResult result = RunTalsiftIn(options);
    if (c.attribute != 0) SetAttribute(report, c.attribute, false);

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, ListRunOutput(true, true));
    EXPECT_EQ(result.err, "talsift: OPER.RPT: the old report cannot be replaced; no report is written\n");
    const Files expected = {
        {"OPER.ASC", kSmallExport}, {"OPER.NEW", kSmallNew}, {"OPER.LST", kSmallList}, {"OPER.RPT", old_report}};
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
  }
}

struct DirectoryCase {
  const char* name;  // the file that is a directory
  std::vector<std::string> args;
  int exit_code;
  const char* err;
  Files left;  // besides OPER.ASC and the directory
};

// A directory where the run expects a file. An input of that name is no
// file and is named: the export counts as missing, the lockout and keep
// lists as absent (the summary and the report then say Exclude_Mode is off). An
// output that cannot be made stops the run as a full disk does, before the
// records are read; only the report is left to a warning.
TEST(OddFiles, ADirectoryWhereAFileBelongsIsNamed) {
  const std::string old_new(kOldNew, sizeof kOldNew - 1);
  const DirectoryCase cases[] = {
      {"OPER.ASC",
       {"/A"},
       66,
       "talsift: OPER.ASC: Is a directory\ntalsift: -File OPER.ASC not found -program halted!\n",
       {{"OPER.NEW", old_new}}},
      {"LOCKOUT.LST",
       {"/A", "/E", "/L", "/RS"},
       0,
       "talsift: LOCKOUT.LST: Is a directory\n"
       "talsift: /E: LOCKOUT.LST not found; no station is locked out\n",
       {{"OPER.NEW", kSmallNew},
        {"OPER.LST", kSmallList},
        {"OPER.RPT", std::string(kSmallReportHeader) + "Parameters: /A /E /L /RS\r\n \r\n-Exclude-Mode OFF\r\n \r\n" +
                         kSmallReportTail}}},
      {"KEEP.LST",
       {"/A", "/L", "/RS", "--keep"},
       0,
       "talsift: KEEP.LST: Is a directory\n"
       "talsift: --keep: KEEP.LST not found; no station is kept\n",
       {{"OPER.NEW", kSmallNew},
        {"OPER.LST", kSmallList},
        {"OPER.RPT", std::string(kSmallReportHeader) +
                         "Parameters: /A /L /RS --KEEP\r\n \r\n-Exclude-Mode OFF\r\n \r\n" + kSmallReportTail}}},
      // OPER.NEW is replaced by renaming, which a directory refuses.
      {"OPER.NEW", {"/A"}, 21, "talsift: OPER.NEW: Is a directory\n", {}},
      {"OPER.LST", {"/A", "/L"}, 21, "talsift: OPER.LST: Is a directory\n", {{"OPER.NEW", old_new}}},
      {"OPER.BIN", {"/A"}, 21, "talsift: OPER.BIN: Is a directory\n", {{"OPER.NEW", old_new}}},
      {"OPER.RPT", {"/A", "/RS"}, 0, "talsift: OPER.RPT: Is a directory\n", {{"OPER.NEW", kSmallNew}}},
  };
  for (const DirectoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Directory dir;
    const std::string name = c.name;
    if (name != "OPER.ASC") dir.Put("OPER.ASC", kSmallExport);
    if (name != "OPER.NEW") dir.Put("OPER.NEW", old_new);
    fs::create_directory(dir.path + "/" + name);

    const ChildResult result = RunTalsiftIn(dir.Options(c.args));

    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.err, c.err);
    Files expected = c.left;
    expected[name] = "<dir>";
    if (name != "OPER.ASC") expected["OPER.ASC"] = kSmallExport;
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
  }
}

// A list the sysop protected against writing is read all the same.
TEST(Permissions, ReadOnlyLockoutListIsUsed) {
  SKIP_UNLESS_UNPRIVILEGED_POSSIBLE();
  Directory dir;
  dir.Put("OPER.ASC", kSmallExport);
  dir.Put("LOCKOUT.LST", "dl1abc\r\n");
  chmod((dir.path + "/LOCKOUT.LST").c_str(), 0444);
  chmod(dir.path.c_str(), 0777);
  ChildOptions options = dir.Options({"/A", "/E", "/RS"});
  options.unprivileged = true;

  const ChildResult result = RunTalsiftIn(options);

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  // Both records of the key DL1ABC are locked out, the list written in small
  // letters; a small report has no entries for them.
  const Files expected = {
      {"OPER.ASC", kSmallExport},
      {"LOCKOUT.LST", "dl1abc\r\n"},
      {"OPER.NEW", Crlf({std::string(kColumnTitle)})},
      {"OPER.RPT", std::string(kSmallReportHeader) + "Parameters: /A /E /RS\r\n \r\n-Exclude-Mode=ON\r\n \r\n" +
                       "-Age>MaxAge:" + RecordLine("G4ABC", "John", "London", "27-Nov-2026").substr(0, 65) +
                       "\r\nProcessed Records = 3\r\nSaved Records     = 0\r\n"}};
  EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
}

}  // namespace
}  // namespace talsift::testing
