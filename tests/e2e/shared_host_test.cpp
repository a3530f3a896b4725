// The built binary in a directory that someone else can write: links and
// FIFOs where the data files belong, closed standard streams, a second run
// at the same time, a killed run, another user's OPER.NEW, a memory limit,
// a standard output that fails, and breaks that the parent ignored. Whatever
// stands in the directory, the run writes only its own files, never blocks,
// and leaves nothing behind.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>  // renameat2
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/acl.h"
#include "e2e/process.h"
#include "e2e/scratch_directory.h"

namespace talsift::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kOldNew[] = "OPER.NEW of the run before\r\n";
constexpr char kOutsideText[] = "a file of another user, far from the export\r\n";

// Locks out a station that is not in the export.
constexpr char kLockout[] = "PA3XYZ\r\n";

// The report of a run with the given words (all of /A /L /RS, perhaps /E).
std::string Report(const std::string& words, bool exclude) {
  return std::string(kSmallReportHeader) + "Parameters: " + words + "\r\n \r\n" +
         (exclude ? "-Exclude-Mode=ON" : "-Exclude-Mode OFF") + "\r\n \r\n" + kSmallReportTail;
}

ChildOptions Options(const Directory& dir, std::vector<std::string> args) {
  ChildOptions options = dir.Options(std::move(args));
  // Whatever goes wrong, no test waits for ever on a blocked run.
  options.alarm_seconds = 120;
  return options;
}

// A run that stops in its first write of OPER.NEW, when OPER.LST, OPER.BIN
// and the temporary OPER.NEW exist, until it is killed. `mark` is created
// when it gets there.
ChildOptions HangingInOperNew(ChildOptions options, const std::string& mark) {
  options.preload = TALSIFT_FAULTS_LIBRARY;
  options.environment.push_back("TALSIFT_FAULT=write:OPER.NEW:1:HANG");
  options.environment.push_back("TALSIFT_FAULT_HANGING=" + mark);
  return options;
}

// The hidden names a run gives its temporary files of name where they
// have one: ".talsift-", name, a dot and six letters or digits.
std::vector<std::string> TemporariesOf(const Files& files, const std::string& name) {
  const std::string start = ".talsift-" + name + ".";
  std::vector<std::string> found;
  for (const auto& [entry, bytes] : files) {
    if (entry.size() == start.size() + 6 && entry.starts_with(start)) found.push_back(entry);
  }
  return found;
}

// The fault library fails every open of an unnamed file (O_TMPFILE), as a
// file system without them does: the temporary files then have names.
void WithoutUnnamedFiles(ChildOptions& options) {
  options.preload = TALSIFT_FAULTS_LIBRARY;
  options.environment.push_back("TALSIFT_FAULT=tmpfile:OPER:1:EOPNOTSUPP");
}

enum class Link { kOutside, kDangling, kHardToExport, kSymbolicToExport };

struct LinkKind {
  Link link;
  const char* what;
};

constexpr LinkKind kLinkKinds[] = {
    {Link::kOutside, "a symbolic link to a file outside"},
    {Link::kDangling, "a dangling symbolic link"},
    {Link::kHardToExport, "a hard link to OPER.ASC"},
    {Link::kSymbolicToExport, "a symbolic link to OPER.ASC"},
};

// Makes `name` in dir the link; the file outside is in `outside`.
void MakeLink(Link link, const Directory& dir, const std::string& name, const Directory& outside) {
  switch (link) {
    case Link::kOutside:
      fs::create_symlink(outside / "victim", dir / name);
      return;
    case Link::kDangling:
      fs::create_symlink(outside / "not-yet", dir / name);
      return;
    case Link::kHardToExport:
      fs::create_hard_link(dir / "OPER.ASC", dir / name);
      return;
    case Link::kSymbolicToExport:
      fs::create_symlink("OPER.ASC", dir / name);
      return;
  }
}

// Each output name as each kind of link: the run writes its files as
// always, under their own names, and changes nothing the links lead to.
TEST(Links, NoOutputIsWrittenThroughALink) {
  for (const char* name : {"OPER.NEW", "OPER.LST", "OPER.RPT", "OPER.BIN"}) {
    for (const LinkKind& kind : kLinkKinds) {
      SCOPED_TRACE(std::string(name) + " as " + kind.what);
      Directory dir, outside;
      dir.Put("OPER.ASC", kSmallExport);
      outside.Put("victim", kOutsideText);
      MakeLink(kind.link, dir, name, outside);

      const ChildResult result = RunTalsiftIn(Options(dir, {"/A", "/L", "/RS"}));

      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_EQ(result.err, "");
      const Files expected = {{"OPER.ASC", kSmallExport},
                              {"OPER.NEW", kSmallNew},
                              {"OPER.LST", kSmallList},
                              {"OPER.RPT", Report("/A /L /RS", false)}};
      EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");
      EXPECT_EQ(FilesDifference(Listing(outside.path), {{"victim", kOutsideText}}), "");
    }
  }
}

// The entry of a wrong time slice goes to an existing report only when that
// is a plain file of its own; otherwise it is said, and nothing is written.
TEST(Links, TimeSliceEntryIsNotAppendedThroughALinkOrToAFifo) {
  constexpr char kSymbolic[] = "talsift: OPER.RPT: Is a symbolic link, not written through\n";
  for (const LinkKind& kind : kLinkKinds) {
    SCOPED_TRACE(kind.what);
    Directory dir, outside;
    dir.Put("OPER.ASC", kSmallExport);
    outside.Put("victim", kOutsideText);
    MakeLink(kind.link, dir, "OPER.RPT", outside);
    const Files before = Listing(dir.path);

    const ChildResult result = RunTalsiftIn(Options(dir, {"/A", "/RS", "/T03"}));

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, kind.link == Link::kHardToExport
                              ? "talsift: OPER.RPT: Has another hard link, not written to\n"
                              : kSymbolic);
    EXPECT_EQ(FilesDifference(Listing(dir.path), before), "");
    EXPECT_EQ(FilesDifference(Listing(outside.path), {{"victim", kOutsideText}}), "");
  }
  Directory dir;
  dir.Put("OPER.ASC", kSmallExport);
  ASSERT_EQ(mkfifo((dir / "OPER.RPT").c_str(), 0644), 0);
  const ChildResult result = RunTalsiftIn(Options(dir, {"/A", "/RS", "/T03"}));
  EXPECT_EQ(result.signal, 0) << "blocked on the FIFO";
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "talsift: OPER.RPT: Is a FIFO, not a regular file\n");
  EXPECT_EQ(FilesDifference(Listing(dir.path), {{"OPER.ASC", kSmallExport}, {"OPER.RPT", "<fifo>"}}), "");
}

// Today as the export writes a last connect, dd-Mon-yyyy, in UTC as the
// child sees it.
std::string TodayText() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  char text[16];
  std::strftime(text, sizeof text, "%d-%b-%Y", &t);
  return text;
}

// A job started with standard streams closed: the files the run opens must
// not take their descriptors, or the banner and the messages would land in
// the data files. The lockout list is a directory, so that there is a
// message for standard error. The clock is the real one: the library that
// freezes it opens files of its own, which would hide the fault.
TEST(StandardStreams, ClosedOnesAreNeverADataFile) {
  const std::string kept = RecordLine("DL1ABC", "Hans", "Berlin", TodayText());
  const std::string export_bytes = Crlf({std::string(kColumnTitle), kept});
  const std::vector<std::vector<int>> cases = {{0, 1, 2}, {0}, {1}, {2}, {1, 2}};
  for (const std::vector<int>& closed : cases) {
    std::string what = "closed:";
    for (int fd : closed) what.append(1, ' ').append(std::to_string(fd));
    SCOPED_TRACE(what);
    Directory dir;
    dir.Put("OPER.ASC", export_bytes);
    fs::create_directory(dir / "LOCKOUT.LST");
    ChildOptions options = Options(dir, {"/A", "/E", "/L"});
    options.fake_time.clear();
    options.closed_descriptors = closed;

    const ChildResult result = RunTalsiftIn(options);

    EXPECT_EQ(result.exit_code, 0);
    const auto is_closed = [&](int fd) { return std::find(closed.begin(), closed.end(), fd) != closed.end(); };
    EXPECT_EQ(result.err, is_closed(2) ? ""
                                       : "talsift: LOCKOUT.LST: Is a directory\n"
                                         "talsift: /E: LOCKOUT.LST not found; no station is locked out\n");
    if (is_closed(1)) {
      EXPECT_EQ(result.out, "");
    } else {
      EXPECT_TRUE(result.out.ends_with("       Now execute RELOAD OPER OPER.NEW TALSIFT.DAT\n")) << result.out;
    }
    const Files expected = {
        {"OPER.ASC", export_bytes}, {"LOCKOUT.LST", "<dir>"}, {"OPER.NEW", export_bytes}, {"OPER.LST", kSmallList}};
    EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");
  }
}

// The null device hidden from this process and its children by an empty
// memory file system over /dev, in a mount namespace of its own, until the
// object goes. `why` says what stood in the way when there is none.
class WithoutNullDevice {
 public:
  WithoutNullDevice() {
    if (unshare(CLONE_NEWNS) != 0) {
      why = std::string("no mount namespace of its own: ") + std::strerror(errno);
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why = std::string("the mounts cannot be made private: ") + std::strerror(errno);
    } else if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755,size=64k") != 0) {
      why = std::string("nothing can be mounted over /dev: ") + std::strerror(errno);
    } else if (access("/dev/null", F_OK) == 0) {
      why = "/dev/null is still there";
    } else {
      mounted_ = true;
    }
  }
  ~WithoutNullDevice() {
    if (mounted_) umount2("/dev", MNT_DETACH);
  }
  WithoutNullDevice(const WithoutNullDevice&) = delete;
  WithoutNullDevice& operator=(const WithoutNullDevice&) = delete;
  bool Made() const { return mounted_; }

  std::string why;

 private:
  bool mounted_ = false;
};

struct NoNullCase {
  std::vector<int> closed;
  bool export_there;
  int exit_code;
};

// The same where the null device cannot be opened (a chroot without it):
// the closed streams still take no data file, and a stream the caller closed
// turns no run into a failure, nor a failure into another one.
TEST(StandardStreams, WithoutTheNullDeviceClosedOnesAreStillNoDataFile) {
  const std::string kept = RecordLine("DL1ABC", "Hans", "Berlin", TodayText());
  const std::string export_bytes = Crlf({std::string(kColumnTitle), kept});
  constexpr char kLockoutSaid[] =
      "talsift: LOCKOUT.LST: Is a directory\ntalsift: /E: LOCKOUT.LST not found; no station is locked out\n";
  const NoNullCase cases[] = {
      {{0, 1, 2}, true, 0}, {{0}, true, 0}, {{1}, true, 0}, {{2}, true, 0}, {{1, 2}, true, 0}, {{1}, false, 66},
  };
  Directory input;
  input.Put("empty", "");
  const WithoutNullDevice hidden;
  if (!hidden.Made()) GTEST_SKIP() << hidden.why;
  for (const NoNullCase& c : cases) {
    std::string what = c.export_there ? "closed:" : "no export, closed:";
    for (int fd : c.closed) what.append(1, ' ').append(std::to_string(fd));
    SCOPED_TRACE(what);
    Directory dir;
    if (c.export_there) dir.Put("OPER.ASC", export_bytes);
    fs::create_directory(dir / "LOCKOUT.LST");
    ChildOptions options = Options(dir, {"/A", "/E", "/L"});
    options.fake_time.clear();
    options.standard_input = input / "empty";
    options.closed_descriptors = c.closed;

    const ChildResult result = RunTalsiftIn(options);

    EXPECT_EQ(result.exit_code, c.exit_code);
    const auto is_closed = [&](int fd) { return std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end(); };
    const std::string said =
        std::string(kLockoutSaid) + (c.export_there ? "" : "talsift: -File OPER.ASC not found -program halted!\n");
    EXPECT_EQ(result.err, is_closed(2) ? "" : said);
    if (is_closed(1)) {
      EXPECT_EQ(result.out, "");
    } else {
      EXPECT_TRUE(result.out.ends_with("       Now execute RELOAD OPER OPER.NEW TALSIFT.DAT\n")) << result.out;
    }
    Files expected = {{"LOCKOUT.LST", "<dir>"}};
    if (c.export_there) {
      expected.insert({{"OPER.ASC", export_bytes}, {"OPER.NEW", export_bytes}, {"OPER.LST", kSmallList}});
    }
    EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");
  }
}

// Cron and the sysop at once: the second run stops before it touches
// anything (the first one's temporary files included) and says why.
TEST(OneRunAtATime, ASecondRunStopsWith75AndChangesNothing) {
  Directory dir, scratch;
  dir.Put("OPER.ASC", kSmallExport);
  dir.Put("OPER.NEW", kOldNew);
  dir.Put("OPER.RPT", "the report of yesterday\r\n");
  const StartedChild first = StartTalsiftIn(HangingInOperNew(Options(dir, {"/A", "/L", "/RS"}), scratch / "hanging"));
  const bool hanging = AppearsWithin(scratch / "hanging", std::chrono::seconds(60));
  const Files during = Listing(dir.path);

  const ChildResult second = RunTalsiftIn(Options(dir, {"/A", "/L", "/RS"}));
  const Files after_second = Listing(dir.path);
  // A preview reads the export the first run may be replacing: it waits its
  // turn the same way.
  const ChildResult preview = RunTalsiftIn(Options(dir, {"--preview"}));
  const Files after_preview = Listing(dir.path);
  kill(first.pid, SIGTERM);
  const ChildResult first_result = WaitForTalsift(first);
  ASSERT_TRUE(hanging) << "the first run never reached OPER.NEW";

  EXPECT_EQ(second.exit_code, 75);
  EXPECT_EQ(second.err, "talsift: another TALSIFT run is working in this directory\n");
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(FilesDifference(after_second, during), "");
  EXPECT_EQ(preview.exit_code, 75);
  EXPECT_EQ(preview.err, second.err);
  EXPECT_EQ(preview.out, "");
  EXPECT_EQ(FilesDifference(after_preview, during), "");
  // The export is small: OPER.NEW is first written when OPER.LST is
  // finished, and so has its temporary name, which the second run leaves
  // alone as it does everything; the temporary OPER.NEW has none yet.
  EXPECT_EQ(TemporariesOf(during, "OPER.NEW").size(), 0u);
  EXPECT_EQ(TemporariesOf(during, "OPER.LST").size(), 1u);
  for (const auto& [name, bytes] : during) {
    EXPECT_TRUE(name == "OPER.ASC" || name == "OPER.NEW" || name == "OPER.BIN" || name == "OPER.RPT" ||
                name.starts_with(".talsift-OPER.LST."))
        << name;
  }
  EXPECT_EQ(during.at("OPER.NEW"), kOldNew);
  // The first run was broken off: its temporary files are gone, the old
  // OPER.NEW stays.
  EXPECT_EQ(first_result.exit_code, 255);
  const Files expected = {
      {"OPER.ASC", kSmallExport},
      {"OPER.NEW", kOldNew},
      {"OPER.BIN", ""},
      {"OPER.RPT", std::string(kSmallReportHeader) + "Parameters: /A /L /RS\r\n \r\n-Exclude-Mode OFF\r\n \r\n" +
                       kSmallReportDrops}};
  EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");
}

// A file system without locks (played here by the fault library): the run
// goes on and says so.
TEST(OneRunAtATime, WithoutLocksTheRunGoesOnAndSaysSo) {
  Directory dir;
  dir.Put("OPER.ASC", kSmallExport);
  ChildOptions options = Options(dir, {"/A", "/L", "/RS"});
  options.preload = TALSIFT_FAULTS_LIBRARY;
  options.environment.push_back("TALSIFT_FAULT=flock:" + dir.Name() + ":1:ENOLCK");

  const ChildResult result = RunTalsiftIn(options);

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err,
            "talsift: the working directory cannot be locked (No locks available); going on without the lock\n");
  const Files expected = {{"OPER.ASC", kSmallExport},
                          {"OPER.NEW", kSmallNew},
                          {"OPER.LST", kSmallList},
                          {"OPER.RPT", Report("/A /L /RS", false)}};
  EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");
}

// The sysop's own copies beside the data files, with the names a sysop
// gives them, of the pattern that earlier versions gave their temporary
// files among them: no run ever touches them.
const Files kOwnCopies = {{"OPER.NEW.backup", "a copy\r\n"}, {"OPER.NEW.261222", "of the 22nd\r\n"},
                          {"OPER.LST.sicher", "DL9OLD\r\n"}, {"OPER.NEW~", "the editor's\r\n"},
                          {"OPER.NEW.Ab12Cd", "x\r\n"},      {"OPER.LST.Zz99Zz", "y\r\n"},
                          {"OPER.NEW.bak", "z\r\n"},         {"OPER.LSTAb12Cd", "w"}};

struct OwnCopiesCase {
  const char* what;
  std::vector<std::string> args;
  bool export_there;  // OPER.ASC holds kSmallExport, else a line of garbage
  int exit_code;
};

// Every kind of run beside the sysop's copies, with unnamed temporary files
// and with named ones: the exit code, the output and the run's own files
// are those of the same run in a directory without the copies, and every
// copy stays as it was.
TEST(OwnCopies, NoRunTouchesThem) {
  const OwnCopiesCase cases[] = {
      {"a run that succeeds", {"/A", "/L", "/RS"}, true, 0},
      {"a run without /L", {"/A"}, true, 0},
      {"a bad export (65)", {"/A", "/L", "/RS"}, false, 65},
      {"the drop guard (65)", {"/A", "/L", "--max-drop=10"}, true, 65},
      {"no export (66)", {"/A", "/L", "/RS"}, true, 66},
      {"no terminal for the prompt (64)", {"/L", "/RS"}, true, 64},
      {"the /T stop", {"/A", "/RS", "/T03"}, true, 0},
      {"the preview", {"--preview"}, true, 0},
  };
  for (const OwnCopiesCase& c : cases) {
    for (const bool named : {false, true}) {
      std::string what = c.what;
      SCOPED_TRACE(what + (named ? ", named temporary files" : ", unnamed temporary files"));
      Directory with, without;
      for (const Directory* dir : {&with, &without}) {
        if (c.exit_code != 66) dir->Put("OPER.ASC", c.export_there ? kSmallExport : "garbage\r\n");
        dir->Put("OPER.NEW", kOldNew);
        dir->Put("OPER.LST", "DL9OLD\r\n");
        dir->Put("OPER.RPT", "the report of yesterday\r\n");
      }
      for (const auto& [name, bytes] : kOwnCopies) with.Put(name, bytes);
      const auto run = [&](const Directory& dir) {
        ChildOptions options = Options(dir, c.args);
        if (named) WithoutUnnamedFiles(options);
        return RunTalsiftIn(options);
      };

      const ChildResult result = run(with);
      const ChildResult plain = run(without);

      EXPECT_EQ(result.exit_code, c.exit_code);
      EXPECT_EQ(plain.exit_code, c.exit_code);
      EXPECT_EQ(result.err, plain.err);
      EXPECT_EQ(result.out, plain.out);
      Files expected = Listing(without.path);
      for (const auto& [name, bytes] : kOwnCopies) expected[name] = bytes;
      EXPECT_EQ(FilesDifference(Listing(with.path), expected), "");
    }
  }
}

// An export whose OPER.NEW fills the output buffer many times over, so
// that OPER.NEW is first written in the middle of the record loop, long
// before OPER.LST is finished.
std::string LargeExport() {
  std::string s = std::string(kColumnTitle) + "\r\n";
  for (int i = 0; i < 6000; ++i) {
    std::string call = "DL0AAA";
    call[2] = static_cast<char>('0' + i % 10);
    for (int k = 5, rest = i / 10; k >= 3; --k, rest /= 26) {
      call[static_cast<std::size_t>(k)] = static_cast<char>('A' + rest % 26);
    }
    s += RecordLine(call, "Hans", "Berlin", "20-Dec-2026") + "\r\n";
  }
  return s;
}

struct KilledCase {
  const char* what;
  bool named;  // the temporary files have names (no unnamed files here)
  bool lock;   // the next run holds the directory's lock
};

// A run killed where no handler runs (SIGKILL in its first write of
// OPER.NEW). With unnamed temporary files it leaves nothing but OPER.BIN;
// with named ones (a file system without unnamed files) it leaves them
// under the hidden pattern, which the next run removes, and only them, and
// only while it holds the lock: without one they may be another run's. The
// sysop's copies and whatever else of the pattern is no regular file stay;
// the lock of the killed run is not stale. The next run's own files are
// those of a run in a directory without any of it.
TEST(KilledRun, LeavesNothingTheNextRunDoesNotClean) {
  const std::string large = LargeExport();
  Directory clean;
  clean.Put("OPER.ASC", large);
  const ChildResult clean_result = RunTalsiftIn(Options(clean, {"/A", "/L"}));
  ASSERT_EQ(clean_result.exit_code, 0);
  const Files clean_files = Listing(clean.path);
  const KilledCase cases[] = {
      {"unnamed temporary files", false, true},
      {"named temporary files", true, true},
      {"named temporary files, no lock for the next run", true, false},
  };
  for (const KilledCase& c : cases) {
    SCOPED_TRACE(c.what);
    Directory dir, scratch;
    dir.Put("OPER.ASC", large);
    dir.Put("OPER.NEW", kOldNew);
    dir.Put("OPER.LST", "DL9OLD\r\n");
    for (const auto& [name, bytes] : kOwnCopies) dir.Put(name, bytes);
    fs::create_directory(dir / ".talsift-OPER.LST.Zz99Zz");
    fs::create_symlink("OPER.ASC", dir / ".talsift-OPER.NEW.Lk00Lk");
    const Files before = Listing(dir.path);
    ChildOptions killed_options = Options(dir, {"/A", "/L"});
    killed_options.preload = TALSIFT_FAULTS_LIBRARY;
    killed_options.environment = {
        std::string("TALSIFT_FAULT=write:OPER.NEW:1:HANG") + (c.named ? ",tmpfile:OPER:1:EOPNOTSUPP" : ""),
        "TALSIFT_FAULT_HANGING=" + scratch / "hanging"};
    const StartedChild killed = StartTalsiftIn(killed_options);
    const bool hanging = AppearsWithin(scratch / "hanging", std::chrono::seconds(60));
    kill(killed.pid, SIGKILL);
    const ChildResult killed_result = WaitForTalsift(killed);
    ASSERT_TRUE(hanging) << "the run never reached OPER.NEW";
    ASSERT_EQ(killed_result.signal, SIGKILL);
    const Files left = Listing(dir.path);
    Files left_expected = before;
    left_expected["OPER.BIN"] = "";
    const std::vector<std::string> left_new = TemporariesOf(left, "OPER.NEW"),
                                   left_list = TemporariesOf(left, "OPER.LST");
    // Besides the directory and the link of the pattern, the killed run's own.
    ASSERT_EQ(left_new.size(), c.named ? 2u : 1u);
    ASSERT_EQ(left_list.size(), c.named ? 2u : 1u);
    for (const auto& names : {left_new, left_list}) {
      for (const std::string& name : names) left_expected.emplace(name, left.at(name));
    }
    EXPECT_EQ(FilesDifference(left, left_expected), "");

    ChildOptions next_options = Options(dir, {"/A", "/L"});
    if (!c.lock) {
      next_options.preload = TALSIFT_FAULTS_LIBRARY;
      next_options.environment.push_back("TALSIFT_FAULT=flock:" + dir.Name() + ":1:ENOLCK");
    }
    const ChildResult next = RunTalsiftIn(next_options);

    EXPECT_EQ(next.exit_code, 0);
    EXPECT_EQ(next.err, c.lock ? ""
                               : "talsift: the working directory cannot be locked (No locks available); going on "
                                 "without the lock\n");
    EXPECT_EQ(next.out, clean_result.out);
    Files expected = clean_files;
    for (const auto& [name, bytes] : kOwnCopies) expected[name] = bytes;
    expected[".talsift-OPER.LST.Zz99Zz"] = "<dir>";
    expected[".talsift-OPER.NEW.Lk00Lk"] = "-> OPER.ASC";
    if (!c.lock) {
      for (const auto& names : {left_new, left_list}) {
        for (const std::string& name : names) expected.emplace(name, left.at(name));
      }
    }
    EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");
  }
}

struct OddFileCase {
  const char* name;
  // Where a link of that name leads; nullptr for a FIFO of that name.
  const char* target;
  // What stands there, as standard error names it for an input.
  const char* cause;
};

// FIFOs, devices and kernel files where the data files belong: an input is
// refused by name before a byte is read, an output is replaced; nothing
// blocks. A kernel file is regular to stat, and some wait for ever on a
// read (trace_pipe, /proc/kmsg, which a run as root would drain as well):
// those are tried where they stand as such. A preview refuses an input as
// the run does and leaves the directory alone.
TEST(OddFiles, FifosDevicesAndKernelFilesNeverBlockTheRun) {
  constexpr char kHalted[] = "talsift: -File OPER.ASC not found -program halted!\n";
  constexpr char kNoLockout[] = "talsift: /E: LOCKOUT.LST not found; no station is locked out\n";
  constexpr char kFifo[] = "Is a FIFO, not a regular file";
  constexpr char kDevice[] = "Is a device, not a regular file";
  constexpr char kProc[] = "Is a kernel file (proc), not a regular file";
  constexpr char kTrace[] = "Is a kernel file (tracefs), not a regular file";
  constexpr char kSysfs[] = "Is a kernel file (sysfs), not a regular file";
  const OddFileCase cases[] = {
      {"OPER.ASC", nullptr, kFifo},
      {"OPER.ASC", "/dev/zero", kDevice},
      {"OPER.ASC", "/proc/self/status", kProc},
      {"OPER.ASC", "/proc/kmsg", kProc},
      {"OPER.ASC", "/sys/kernel/tracing/trace_pipe", kTrace},
      {"LOCKOUT.LST", nullptr, kFifo},
      {"LOCKOUT.LST", "/dev/zero", kDevice},
      {"LOCKOUT.LST", "/proc/self/status", kProc},
      {"LOCKOUT.LST", "/proc/kmsg", kProc},
      {"LOCKOUT.LST", "/sys/kernel/uevent_seqnum", kSysfs},
      {"OPER.NEW", nullptr, nullptr},
      {"OPER.LST", nullptr, nullptr},
      {"OPER.RPT", nullptr, nullptr},
      {"OPER.BIN", nullptr, nullptr},
  };
  // The preview of the export without a lockout list, for the rows that
  // refuse the list, beside the OPER.NEW that their run leaves.
  Directory plain;
  plain.Put("OPER.ASC", kSmallExport);
  plain.Put("OPER.NEW", kSmallNew);
  const ChildResult plain_preview = RunTalsiftIn(Options(plain, {"--preview", "/E"}));
  ASSERT_EQ(plain_preview.exit_code, 0);
  ASSERT_EQ(plain_preview.err, kNoLockout);
  for (const OddFileCase& c : cases) {
    const std::string name = c.name;
    SCOPED_TRACE(name + " as " + (c.target == nullptr ? std::string("a FIFO") : "a link to " + std::string(c.target)));
    // A kernel file is tried only where it is one: a container may hide it
    // (/proc/kmsg as /dev/null) or not have it at all.
    struct stat target {};
    const bool kernel_file = c.cause != nullptr && std::string_view(c.cause).starts_with("Is a kernel file");
    if (kernel_file && (stat(c.target, &target) != 0 || !S_ISREG(target.st_mode))) continue;
    Directory dir;
    if (name != "OPER.ASC") dir.Put("OPER.ASC", kSmallExport);
    if (name != "LOCKOUT.LST") dir.Put("LOCKOUT.LST", kLockout);
    if (c.target == nullptr) {
      ASSERT_EQ(mkfifo((dir / name).c_str(), 0666), 0);
    } else {
      fs::create_symlink(c.target, dir / name);
    }

    const ChildResult result = RunTalsiftIn(Options(dir, {"/A", "/E", "/L", "/RS"}));

    EXPECT_EQ(result.signal, 0) << "the run blocked";
    const bool input = c.cause != nullptr;
    const std::string said = input ? "talsift: " + name + ": " + c.cause + "\n" : "";
    const bool export_refused = name == "OPER.ASC";
    EXPECT_EQ(result.exit_code, export_refused ? 66 : 0);
    EXPECT_EQ(result.err, said + (!input ? "" : export_refused ? kHalted : kNoLockout));
    const bool lockout_used = name != "LOCKOUT.LST";
    Files expected;
    if (!export_refused) {
      expected = {{"OPER.ASC", kSmallExport},
                  {"OPER.NEW", kSmallNew},
                  {"OPER.LST", kSmallList},
                  {"OPER.RPT", Report("/A /E /L /RS", lockout_used)}};
    } else {
      expected = {{"OPER.RPT", std::string(kSmallReportHeader) +
                                   "Parameters: /A /E /L /RS\r\n \r\n-Exclude-Mode=ON\r\n \r\n"
                                   "-File OPER.ASC not found -program halted!\r\n"}};
    }
    if (lockout_used) expected["LOCKOUT.LST"] = kLockout;
    // An input stays as it was; an output was replaced.
    if (input) expected[name] = c.target == nullptr ? "<fifo>" : "-> " + std::string(c.target);
    EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");
    if (!input) continue;

    const ChildResult preview = RunTalsiftIn(Options(dir, {"--preview", "/E"}));

    EXPECT_EQ(preview.signal, 0) << "the preview blocked";
    EXPECT_EQ(preview.exit_code, result.exit_code);
    EXPECT_EQ(preview.err, said + (export_refused ? kHalted : plain_preview.err));
    EXPECT_EQ(preview.out, export_refused ? "" : plain_preview.out);
    EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");
  }
}

// KEEP.LST is opened as the other inputs are: a FIFO or a device in its
// place is named and keeps nobody, and neither the run nor the preview
// blocks on it.
TEST(OddFiles, AKeepListThatIsNoFileKeepsNobody) {
  constexpr char kNoKeep[] = "talsift: --keep: KEEP.LST not found; no station is kept\n";
  const struct {
    const char* target;  // null: a FIFO
    const char* cause;
  } cases[] = {{nullptr, "Is a FIFO, not a regular file"}, {"/dev/zero", "Is a device, not a regular file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target == nullptr ? "a FIFO" : c.target);
    Directory dir;
    dir.Put("OPER.ASC", kSmallExport);
    if (c.target == nullptr) {
      ASSERT_EQ(mkfifo((dir / "KEEP.LST").c_str(), 0666), 0);
    } else {
      fs::create_symlink(c.target, dir / "KEEP.LST");
    }
    const std::string said = "talsift: KEEP.LST: " + std::string(c.cause) + "\n" + kNoKeep;

    const ChildResult result = RunTalsiftIn(Options(dir, {"/A", "/L", "/RS", "--keep"}));

    EXPECT_EQ(result.signal, 0) << "the run blocked";
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, said);
    const Files expected = {{"OPER.ASC", kSmallExport},
                            {"OPER.NEW", kSmallNew},
                            {"OPER.LST", kSmallList},
                            {"OPER.RPT", Report("/A /L /RS --KEEP", false)},
                            {"KEEP.LST", c.target == nullptr ? "<fifo>" : "-> " + std::string(c.target)}};
    EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");

    const ChildResult preview = RunTalsiftIn(Options(dir, {"--preview", "--keep"}));

    EXPECT_EQ(preview.signal, 0) << "the preview blocked";
    EXPECT_EQ(preview.exit_code, 0);
    EXPECT_EQ(preview.err, said);
    EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");
  }
}

// Another user of the host flips an input's name between a regular file
// and a FIFO, as fast as renames go, while runs start one after the other. Each run reads the file or refuses the FIFO,
// exactly as a run does that finds either standing still, and none opens
// the FIFO: a writer waiting on it would be let through by any open for
// reading, however short.
TEST(Swaps, AFifoFlippedInForAnInputIsNeverOpened) {
  constexpr int kRounds = 100;
  for (const char* name : {"OPER.ASC", "LOCKOUT.LST"}) {
    SCOPED_TRACE(name);
    const std::string content = std::string(name) == "OPER.ASC" ? kSmallExport : kLockout;
    const auto fill = [&](const Directory& dir) {
      dir.Put("OPER.ASC", kSmallExport);
      dir.Put("LOCKOUT.LST", kLockout);
      fs::remove(dir / name);
    };
    const std::vector<std::string> args = {"/A", "/E", "/L"};
    // What a run gives with the name standing still as either.
    struct Outcome {
      ChildResult result;
      Files files;
    };
    Outcome still[2];
    for (const bool fifo : {false, true}) {
      Directory dir;
      fill(dir);
      if (fifo) {
        ASSERT_EQ(mkfifo((dir / name).c_str(), 0666), 0);
      } else {
        dir.Put(name, content);
      }
      still[fifo].result = RunTalsiftIn(Options(dir, args));
      still[fifo].files = Listing(dir.path, name);
    }
    ASSERT_EQ(still[false].result.exit_code, 0);
    ASSERT_NE(still[true].result.err, still[false].result.err);

    // The name and another beside it swap their files in one step, as fast
    // as the system goes (a rename within one directory waits for no other
    // directory's); where the file system cannot swap, a hard link of one
    // or the other is renamed over the name.
    Directory dir, scratch;
    fill(dir);
    scratch.Put("file", content);
    ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0666), 0);
    const std::string target = dir / name, other = target + ".swap";
    ASSERT_EQ(link((scratch / "file").c_str(), target.c_str()), 0);
    ASSERT_EQ(link((scratch / "fifo").c_str(), other.c_str()), 0);
    std::atomic<bool> done{false};
    std::thread flipper([&] {
      while (!done) {
        if (renameat2(AT_FDCWD, other.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) continue;
        for (const char* which : {"fifo", "file"}) {
          if (link((scratch / which).c_str(), other.c_str()) == 0) rename(other.c_str(), target.c_str());
        }
      }
    });
    std::atomic<int> opened{0};
    std::thread writer([&] {
      while (!done) {
        const int fd = open((scratch / "fifo").c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
        if (!done) ++opened;
        if (fd >= 0) close(fd);
      }
    });
    int fifo_rounds = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (const char* output : {"OPER.NEW", "OPER.LST", "OPER.BIN"}) fs::remove(dir / output);

      const ChildResult result = RunTalsiftIn(Options(dir, args));

      const bool fifo = result.err == still[true].result.err;
      fifo_rounds += fifo;
      Outcome expected = still[fifo];
      // An export swapped out and back in while it was read has a new change
      // time: the run stops with 75 before anything is committed.
      if (result.exit_code == 75 && result.err.starts_with("talsift: -File OPER.ASC changed while it was read")) {
        for (const char* output : {"OPER.NEW", "OPER.LST", "OPER.BIN"}) expected.files.erase(output);
        expected.result = result;
      }
      const std::string difference = FilesDifference(Listing(dir.path, name), expected.files);
      if (result.signal != 0 || result.exit_code != expected.result.exit_code || result.err != expected.result.err ||
          result.out != expected.result.out || !difference.empty()) {
        ADD_FAILURE() << "round " << round << ": signal " << result.signal << ", exit code " << result.exit_code << "\n"
                      << result.err << difference;
        break;
      }
    }
    done = true;
    // A reader of the test's own lets the writer go; held until it has.
    const int reader = open((scratch / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    flipper.join();
    close(reader);
    EXPECT_EQ(opened, 0) << "a run opened the FIFO";
    EXPECT_EQ(ReadFile(scratch / "file"), content);
    // Both stood there in turn while runs began.
    EXPECT_GT(fifo_rounds, 0);
    EXPECT_LT(fifo_rounds, kRounds);
  }
}

// The entry of a wrong time slice while OPER.RPT and a FIFO beside it
// swap places as fast as the system goes. The FIFO has a reader, so that an
// open for writing would succeed at once and the entry would reach the
// reader: no run may ever open it. Each run appends its entry to the
// regular file, or finds the FIFO and says so; the file ends with one entry
// per run that found it.
TEST(Swaps, AFifoFlippedInForTheTimeSliceReportIsNeverOpened) {
  constexpr int kRounds = 100;
  constexpr char kOld[] = "the report of yesterday\r\n";
  constexpr char kFifo[] = "talsift: OPER.RPT: Is a FIFO, not a regular file\n";
  const std::vector<std::string> args = {"/A", "/RS", "/T03"};
  // The entry, as a run with the name standing still appends it.
  Directory still;
  still.Put("OPER.ASC", kSmallExport);
  still.Put("OPER.RPT", kOld);
  const ChildResult still_result = RunTalsiftIn(Options(still, args));
  ASSERT_EQ(still_result.exit_code, 0);
  ASSERT_EQ(still_result.err, "");
  const std::string after = still.Get("OPER.RPT");
  ASSERT_TRUE(after.starts_with(kOld) && after.size() > sizeof kOld - 1) << after;
  const std::string entry = after.substr(sizeof kOld - 1);

  Directory dir, scratch;
  dir.Put("OPER.ASC", kSmallExport);
  dir.Put("OPER.RPT", kOld);
  ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0666), 0);
  const std::string target = dir / "OPER.RPT", other = dir / "OPER.RPT.swap";
  ASSERT_EQ(link((scratch / "fifo").c_str(), other.c_str()), 0);
  const int reader = open((scratch / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::atomic<bool> done{false};
  std::thread flipper([&] {
    while (!done) renameat2(AT_FDCWD, other.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
  });
  int file_rounds = 0, fifo_rounds = 0;
  for (int round = 0; round < kRounds; ++round) {
    const ChildResult result = RunTalsiftIn(Options(dir, args));
    file_rounds += result.err.empty();
    fifo_rounds += result.err == kFifo;
    if (result.signal != 0 || result.exit_code != 0 || (!result.err.empty() && result.err != kFifo) ||
        result.out != still_result.out) {
      ADD_FAILURE() << "round " << round << ": signal " << result.signal << ", exit code " << result.exit_code << "\n"
                    << result.err;
      break;
    }
  }
  done = true;
  flipper.join();
  // A writer that came, even one that wrote nothing and went, leaves the
  // reader a hang-up: the system reports one only for a writer since the
  // reader's own open.
  pollfd seen{reader, POLLIN, 0};
  ASSERT_EQ(poll(&seen, 1, 0) >= 0, true);
  close(reader);
  EXPECT_EQ(seen.revents & (POLLIN | POLLHUP), 0) << "a run opened the FIFO for writing";
  // The regular file under either name, with every entry of the runs that
  // found it.
  std::string expected = kOld;
  for (int i = 0; i < file_rounds; ++i) expected += entry;
  const bool file_at_target = fs::is_regular_file(fs::symlink_status(target));
  EXPECT_EQ(ReadFile(file_at_target ? target : other), expected);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(file_at_target ? other : target)));
  // Both stood there in turn while runs began.
  EXPECT_GT(fifo_rounds, 0);
  EXPECT_GT(file_rounds, 0);
}

struct OwnerCase {
  const char* name;
  unsigned old_mode, new_mode;
};

// Root's cron replacing the host user's files: the new ones belong to that
// user as the old ones did, with the old permissions less the set-id and
// sticky bits, so that the host can read them and no program gains rights.
TEST(OwnerAndMode, RootKeepsTheOldOwnerGroupAndPermissions) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to the user nobody";
  const OwnerCase cases[] = {
      {"OPER.NEW", 0600, 0600},
      {"OPER.NEW", 06755, 0755},
      {"OPER.NEW", 01664, 0664},
      {"OPER.LST", 02640, 0640},
  };
  for (const OwnerCase& c : cases) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", c.old_mode);
    SCOPED_TRACE(std::string(c.name) + " " + mode);
    Directory dir;
    dir.Put("OPER.ASC", kSmallExport);
    dir.Put(c.name, "of the host\r\n");
    ASSERT_EQ(chown((dir / c.name).c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod((dir / c.name).c_str(), c.old_mode), 0);

    const ChildResult result = RunTalsiftIn(Options(dir, {"/A", "/L"}));

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    struct stat info {};
    ASSERT_EQ(lstat((dir / c.name).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, kNobody);
    EXPECT_EQ(info.st_mode & 07777, c.new_mode);
    EXPECT_EQ(FilesDifference(Listing(dir.path),
                              {{"OPER.ASC", kSmallExport}, {"OPER.NEW", kSmallNew}, {"OPER.LST", kSmallList}}),
              "");
  }
}

struct AclCase {
  const char* what;
  const char* name;
  std::string old_acl, new_acl;  // empty for none
  unsigned mode;                 // the old file's and the new one's
  bool default_acl;              // the directory gives every new file an ACL
  const char* fault;             // TALSIFT_FAULT, or "" for none
  const char* err;
};

// A host user that reads OPER.NEW or OPER.LST through an entry of its ACL
// still can after the run: the new file has the old one's access ACL and
// mode, also where /proc is not mounted (played by the fault library). An
// old file without one gives a new file without one, even where the
// directory's default ACL gives one to every new file. An ACL that cannot
// be set is said, and the run completes.
TEST(OwnerAndMode, TheAccessAclIsKeptToo) {
  {
    Directory probe;
    probe.Put("probe", "");
    const std::string plain = AclBytes({{kUserObj, 6, kNoId}, {kGroupObj, 4, kNoId}, {kOther, 4, kNoId}});
    if (setxattr((probe / "probe").c_str(), kAccessAcl, plain.data(), plain.size(), 0) != 0) {
      GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
    }
  }
  const std::string reader = AclBytes(
      {{kUserObj, 6, kNoId}, {kUser, 4, kNobody}, {kGroupObj, 4, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}});
  const std::string writers = AclBytes({{kUserObj, 6, kNoId},
                                        {kUser, 6, kNobody},
                                        {kGroupObj, 4, kNoId},
                                        {kGroup, 6, kNobody},
                                        {kMask, 6, kNoId},
                                        {kOther, 4, kNoId}});
  const AclCase cases[] = {
      {"a reader", "OPER.NEW", reader, reader, 0640, false, "", ""},
      {"writers", "OPER.LST", writers, writers, 0664, false, "", ""},
      {"none under a default ACL", "OPER.NEW", "", "", 0644, true, "", ""},
      {"without /proc", "OPER.NEW", reader, reader, 0640, false, "statfs:fd:1:ENOENT", ""},
      {"without /proc", "OPER.LST", writers, writers, 0664, false, "statfs:fd:1:ENOENT", ""},
      {"a failure", "OPER.NEW", reader, "", 0640, false, "fsetxattr:OPER.NEW:1:EIO",
       "talsift: OPER.NEW: the ACL of the old file is not kept: Input/output error\n"},
  };
  for (const AclCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + c.what);
    Directory dir;
    if (c.default_acl) {
      const std::string inherited = AclBytes(
          {{kUserObj, 7, kNoId}, {kUser, 7, kNobody}, {kGroupObj, 5, kNoId}, {kMask, 7, kNoId}, {kOther, 5, kNoId}});
      ASSERT_EQ(setxattr(dir.path.c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0), 0);
    }
    dir.Put("OPER.ASC", kSmallExport);
    const std::string old_file = dir / c.name;
    dir.Put(c.name, "of the host\r\n");
    removexattr(old_file.c_str(), kAccessAcl);
    ASSERT_EQ(chmod(old_file.c_str(), c.mode), 0);
    if (!c.old_acl.empty()) {
      ASSERT_EQ(setxattr(old_file.c_str(), kAccessAcl, c.old_acl.data(), c.old_acl.size(), 0), 0);
    }
    ASSERT_EQ(AclOf(old_file), c.old_acl);
    ChildOptions options = Options(dir, {"/A", "/L"});
    if (*c.fault != '\0') {
      options.preload = TALSIFT_FAULTS_LIBRARY;
      options.environment.push_back(std::string("TALSIFT_FAULT=") + c.fault);
    }

    const ChildResult result = RunTalsiftIn(options);

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(AclOf(old_file), c.new_acl);
    struct stat info {};
    ASSERT_EQ(lstat(old_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(FilesDifference(Listing(dir.path),
                              {{"OPER.ASC", kSmallExport}, {"OPER.NEW", kSmallNew}, {"OPER.LST", kSmallList}}),
              "");
  }
}

// More distinct stations than the memory limit allows: the run ends with a
// clear message and ENOMEM, not an abort, and removes its temporary files;
// the old OPER.NEW and OPER.LST stay.
TEST(MemoryLimit, RunningOutEndsWith12AndKeepsTheOldFiles) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#endif
#endif
  // The set of accepted callsigns needs 16 bytes a station and doubles as
  // it fills: past 524,288 stations it asks for 16 MiB more than the 24
  // MiB it may have in all.
  constexpr long kLimit = 24L << 20;
  constexpr int kStations = 600'000;
  Directory dir;
  {
    std::ofstream out(dir / "OPER.ASC", std::ios::binary);
    out << kColumnTitle << "\r\n";
    for (int i = 0; i < kStations; ++i) {
      std::string call = "K0AAAA";
      int n = i;
      call[1] = static_cast<char>('0' + n % 10);
      n /= 10;
      for (int k = 5; k >= 2; --k, n /= 26) call[static_cast<std::size_t>(k)] = static_cast<char>('A' + n % 26);
      out << RecordLine(call, "Hans", "Berlin", "20-Dec-2026") << "\r\n";
    }
  }
  const std::string export_bytes = ReadFile(dir / "OPER.ASC");
  dir.Put("OPER.NEW", kOldNew);
  dir.Put("OPER.LST", "DL9OLD\r\n");
  ChildOptions options = Options(dir, {"/A", "/L"});
  options.address_space_limit = kLimit;

  const ChildResult result = RunTalsiftIn(options);

  EXPECT_EQ(result.signal, 0) << "the run aborted";
  EXPECT_EQ(result.exit_code, 12);
  EXPECT_EQ(result.err, "talsift: out of memory\n");
  const Files expected = {
      {"OPER.ASC", export_bytes}, {"OPER.NEW", kOldNew}, {"OPER.LST", "DL9OLD\r\n"}, {"OPER.BIN", ""}};
  EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");
}

// Standard output on a full disk: the run does its work, then says so and
// ends with 74, also where it would have ended with the help screen's 1 or
// with the 0 of --version.
TEST(StandardOutput, AFailedWriteEndsWith74) {
  struct Case {
    std::vector<std::string> args;
    bool runs;
  };
  const Case cases[] = {{{"/A", "/L"}, true}, {{"/H"}, false}, {{"--help"}, false}, {{"/A", "--version"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Directory dir;
    dir.Put("OPER.ASC", kSmallExport);
    ChildOptions options = Options(dir, c.args);
    options.standard_output = "/dev/full";

    const ChildResult result = RunTalsiftIn(options);

    EXPECT_EQ(result.exit_code, 74);
    EXPECT_EQ(result.err, "talsift: standard output: No space left on device\n");
    Files expected = {{"OPER.ASC", kSmallExport}};
    if (c.runs) {
      expected["OPER.NEW"] = kSmallNew;
      expected["OPER.LST"] = kSmallList;
    }
    EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");
  }
}

bool SignalIgnored(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigIgn:")) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1) != 0;
  }
  return false;
}

// Started under nohup, or with the signal trapped to nothing: a break that
// the parent ignored stays ignored, however often it comes.
TEST(IgnoredBreak, StaysIgnoredAndTheRunFinishes) {
  std::string export_bytes = std::string(kColumnTitle) + "\r\n";
  std::string new_bytes = export_bytes;
  for (int i = 0; i < 100'000; ++i) {
    std::string call = "K0AAAA";
    call[1] = static_cast<char>('0' + i % 10);
    for (int k = 5, n = i / 10; k >= 2; --k, n /= 26)
      call[static_cast<std::size_t>(k)] = static_cast<char>('A' + n % 26);
    const std::string line = RecordLine(call, "Hans", "Berlin", "20-Dec-2026") + "\r\n";
    export_bytes += line;
    new_bytes += line;
  }
  for (const int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    Directory dir;
    dir.Put("OPER.ASC", export_bytes);
    ChildOptions options = Options(dir, {"/A"});
    options.ignored_signals = {sig};
    const StartedChild child = StartTalsiftIn(options);
    // Signalled from the moment the child has set it to be ignored (it
    // would die of it before) until it has ended.
    const auto running = [&] {
      siginfo_t info{};
      return waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    };
    int signalled = 0;
    while (running() && signalled < 100'000) {
      if (SignalIgnored(child.pid, sig)) {
        kill(child.pid, sig);
        ++signalled;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const ChildResult result = WaitForTalsift(child);
    EXPECT_GT(signalled, 0);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(FilesDifference(Listing(dir.path), {{"OPER.ASC", export_bytes}, {"OPER.NEW", new_bytes}}), "");
  }
}

}  // namespace
}  // namespace talsift::testing
