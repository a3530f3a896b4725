// --backup[=N] against the built binary: the OPER.NEW a run replaces is kept
// as OPER.NEW.~1~, the older ones moving up to ~N~, each the old file
// itself (its bytes, inode, owner and mode) or, where no hard link can be
// made, a copy with its owner and mode. A backup that cannot be made stops
// the run before the commit with exit code 73 and touches nothing of the
// sysop's; a killed run loses at most the oldest generation; the leftover
// sweep never takes a generation for a temporary file.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/acl.h"
#include "e2e/process.h"
#include "e2e/scratch_directory.h"

namespace talsift::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kOldNew[] = "OPER.NEW of the night before\r\n";
// Played by the fault library: a file system without unnamed files, where
// every temporary file has a name of the hidden pattern.
constexpr char kNamedTemporaries[] = "tmpfile:OPER:1:EOPNOTSUPP";

ChildOptions Options(const Directory& dir, std::vector<std::string> args, const std::string& fault = "") {
  ChildOptions options = dir.Options(std::move(args));
  options.alarm_seconds = 120;  // no test waits for ever on a blocked run
  if (!fault.empty()) {
    options.preload = TALSIFT_FAULTS_LIBRARY;
    options.environment.push_back("TALSIFT_FAULT=" + fault);
  }
  return options;
}

std::string Generation(int k) { return "OPER.NEW.~" + std::to_string(k) + "~"; }

// The small export with one more station, that night's own.
std::string NightExport(int night) {
  return Crlf({"Preamble of the host", std::string(kColumnTitle), kKept,
               RecordLine("DL" + std::to_string(night) + "NIT", "Otto", "Wien", "21-Dec-2026")});
}

struct Kept {
  std::string bytes;
  ino_t inode;
  uid_t owner;
  gid_t group;
  mode_t mode;
};

Kept KeptOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return {ReadFile(path), info.st_ino, info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777)};
}

// Nine nights with --backup=3, each on its own export, beside the same
// nights without --backup: the runs say and write the same, and after each
// night ~1~ to ~3~ are the OPER.NEW files of the nights before, newest
// first, each the very file that stood (the same inode, no other name
// left), with the owner and mode it had; the first night has none to keep.
// Between the nights the host's user takes the file over and changes its
// mode, so that each generation has its own. A copy of the sysop's of the
// pattern beyond N stays as it is. With unnamed temporary files and named
// ones.
TEST(Backup, NineNightsKeepThreeGenerations) {
  constexpr int kGenerations = 3;
  const mode_t kModes[] = {0640, 0600, 0644, 0660, 0604, 0664, 0620, 0646, 0666};
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary files" : "unnamed temporary files");
    Directory dir, plain;
    dir.Put("OPER.NEW.~4~", "the sysop's own\r\n");
    std::vector<Kept> nights;  // OPER.NEW as each night left it
    for (int night = 1; night <= 9; ++night) {
      SCOPED_TRACE("night " + std::to_string(night));
      dir.Put("OPER.ASC", NightExport(night));
      plain.Put("OPER.ASC", NightExport(night));

      const ChildResult result =
          RunTalsiftIn(Options(dir, {"/A", "/L", "/RS", "--backup=3"}, named ? kNamedTemporaries : ""));
      const ChildResult without = RunTalsiftIn(Options(plain, {"/A", "/L", "/RS"}));

      EXPECT_EQ(result.exit_code, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(without.exit_code, 0);
      EXPECT_EQ(result.out, without.out);
      // The files of the run without --backup, the report's Parameters
      // entry with the word, and the generations.
      Files expected = Listing(plain.path);
      const std::string words = "Parameters: /A /L /RS";
      std::string& report = expected["OPER.RPT"];
      ASSERT_NE(report.find(words + "\r\n"), std::string::npos) << report;
      report.insert(report.find(words) + words.size(), " --BACKUP=3");
      expected["OPER.NEW.~4~"] = "the sysop's own\r\n";
      for (int k = 1; k <= kGenerations && k <= static_cast<int>(nights.size()); ++k) {
        const Kept& was = nights[nights.size() - static_cast<std::size_t>(k)];
        const Kept now = KeptOf(dir / Generation(k));
        EXPECT_EQ(now.bytes, was.bytes) << Generation(k);
        EXPECT_EQ(now.inode, was.inode) << Generation(k);
        EXPECT_EQ(now.owner, was.owner) << Generation(k);
        EXPECT_EQ(now.group, was.group) << Generation(k);
        EXPECT_EQ(now.mode, was.mode) << Generation(k);
        struct stat info {};
        ASSERT_EQ(lstat((dir / Generation(k)).c_str(), &info), 0);
        EXPECT_EQ(info.st_nlink, 1u) << Generation(k);
        expected[Generation(k)] = was.bytes;
      }
      EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");

      // The host's user takes the file over, with a mode of its own.
      const bool nobody = night % 2 == 1 && geteuid() == 0;
      ASSERT_EQ(chmod((dir / "OPER.NEW").c_str(), kModes[night - 1]), 0);
      if (nobody) {
        ASSERT_EQ(chown((dir / "OPER.NEW").c_str(), kNobody, kNobody), 0);
      }
      nights.push_back(KeptOf(dir / "OPER.NEW"));
    }
  }
}

// The report of a small run with /A /L /RS and --backup=3 up to its end.
std::string ReportUpToTheEnd() {
  return std::string(kSmallReportHeader) + "Parameters: /A /L /RS --BACKUP=3\r\n \r\n-Exclude-Mode OFF\r\n \r\n" +
         kSmallReportDrops;
}

// The directory before a night with --backup=3: three generations, the
// list and the report of the night before.
Files Standing() {
  return {{"OPER.ASC", kSmallExport},
          {"OPER.NEW", kOldNew},
          {"OPER.NEW.~1~", "first\r\n"},
          {"OPER.NEW.~2~", "second\r\n"},
          {"OPER.NEW.~3~", "third\r\n"},
          {"OPER.LST", "DL9OLD\r\n"},
          {"OPER.RPT", "the report of yesterday\r\n"}};
}

void Put(const Directory& dir, const Files& files) {
  for (const auto& [name, bytes] : files) dir.Put(name, bytes);
}

enum class Odd { kNone, kDirectory, kLink, kFifo };

struct CannotCase {
  const char* what;
  const char* name;  // where something odd stands, or nullptr
  Odd odd;
  std::string fault;  // TALSIFT_FAULT after the named temporary files, or ""
  const char* cause;  // standard error's line, before "; no backup ..."
  bool oldest_lost;   // the failure came in the middle of the move: ~3~ went, ~2~ moved up
};

// A backup that cannot be made: every name is looked at before anything is
// made or moves, so that something odd under a generation's name (or
// under OPER.NEW itself), which is the sysop's and not the run's, is left
// as it is, and so is everything else; a link or copy that fails leaves the
// generations as they were. The run stops before the commit as the drop
// guard does: the old OPER.NEW stays, OPER.LST goes, the report ends with
// the line that standard error says, and the exit code is 73. A failure in
// the middle of the move has lost the oldest generation and no other.
TEST(Backup, ThatCannotBeMadeStopsWith73AndKeepsEverything) {
  const CannotCase cases[] = {
      {"a directory as ~1~", "OPER.NEW.~1~", Odd::kDirectory, "", "OPER.NEW.~1~: Is a directory", false},
      {"a link as ~2~", "OPER.NEW.~2~", Odd::kLink, "", "OPER.NEW.~2~: Is a symbolic link, not a regular file", false},
      {"a FIFO as ~3~", "OPER.NEW.~3~", Odd::kFifo, "", "OPER.NEW.~3~: Is a FIFO, not a regular file", false},
      {"a link as OPER.NEW", "OPER.NEW", Odd::kLink, "", "OPER.NEW: Is a symbolic link, not a regular file", false},
      {"the link fails", nullptr, Odd::kNone, "link:OPER.NEW:1:EIO", "OPER.NEW.~1~: Input/output error", false},
      // No hard link here, and the copy finds the disk full: the new
      // OPER.NEW's temporary file had the first write.
      {"the copy fails", nullptr, Odd::kNone, "link:OPER.NEW:1:EXDEV,write:OPER.NEW:2:ENOSPC",
       "OPER.NEW.~1~: No space left on device", false},
      {"the copy's flush fails", nullptr, Odd::kNone, "link:OPER.NEW:1:EPERM,fsync:OPER.NEW:2:EIO",
       "OPER.NEW.~1~: Input/output error", false},
      // ~3~ is gone and ~2~ is ~3~ when ~1~ cannot move.
      {"a move fails", nullptr, Odd::kNone, "rename:OPER.NEW.~1~:1:EIO", "OPER.NEW.~1~: Input/output error", true},
  };
  for (const CannotCase& c : cases) {
    SCOPED_TRACE(c.what);
    Directory dir;
    Files before = Standing();
    Put(dir, before);
    if (c.name != nullptr) {
      fs::remove(dir / c.name);
      switch (c.odd) {
        case Odd::kDirectory:
          fs::create_directory(dir / c.name);
          before[c.name] = "<dir>";
          break;
        case Odd::kLink:
          fs::create_symlink("OPER.ASC", dir / c.name);
          before[c.name] = "-> OPER.ASC";
          break;
        case Odd::kFifo:
          ASSERT_EQ(mkfifo((dir / c.name).c_str(), 0644), 0);
          before[c.name] = "<fifo>";
          break;
        case Odd::kNone:
          break;
      }
    }
    std::string fault = kNamedTemporaries;
    if (!c.fault.empty()) fault += "," + c.fault;

    const ChildResult result = RunTalsiftIn(Options(dir, {"/A", "/L", "/RS", "--backup=3"}, fault));

    const std::string stop =
        std::string(c.cause) + "; no backup of OPER.NEW can be made (--backup=3); OPER.NEW left as it was";
    EXPECT_EQ(result.exit_code, 73);
    EXPECT_EQ(result.err, "talsift: " + stop + "\n");
    EXPECT_EQ(result.out, AutoListSummary(true));
    Files expected = before;
    expected.erase("OPER.LST");
    expected["OPER.RPT"] = ReportUpToTheEnd() + stop + "\r\n";
    if (c.oldest_lost) {
      expected["OPER.NEW.~3~"] = before["OPER.NEW.~2~"];
      expected.erase("OPER.NEW.~2~");
    }
    EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");
  }
}

// A run killed in the middle of the move (SIGKILL, where no handler runs),
// once the oldest generation is gone and ~2~ has moved up: it has lost the
// oldest and nothing else, and left the standing file's second name, a
// temporary one. The next run sweeps that, lets the free number take the
// move, loses nothing more, and ends as one unbroken run would have.
TEST(Backup, ARunKilledInTheMoveLosesAtMostTheOldest) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary files" : "unnamed temporary files");
    Directory dir, scratch, unbroken;
    Put(dir, Standing());
    Put(unbroken, Standing());
    const std::string hanging = scratch / "hanging";
    std::string fault = "rename:OPER.NEW.~1~:1:HANG";
    if (named) fault = std::string(kNamedTemporaries) + "," + fault;
    ChildOptions options = Options(dir, {"/A", "/L", "--backup=3"}, fault);
    options.environment.push_back("TALSIFT_FAULT_HANGING=" + hanging);
    const StartedChild killed = StartTalsiftIn(options);
    const bool reached = AppearsWithin(hanging, std::chrono::seconds(60));
    kill(killed.pid, SIGKILL);
    const ChildResult killed_result = WaitForTalsift(killed);
    ASSERT_TRUE(reached) << "the run never reached the move of ~1~";
    ASSERT_EQ(killed_result.signal, SIGKILL);
    Files left = Listing(dir.path);
    std::vector<std::string> temporaries;
    for (const auto& [name, bytes] : left) {
      if (name.starts_with(".talsift-")) temporaries.push_back(name);
    }
    // The standing file's second name, and the new OPER.NEW and OPER.LST,
    // named (once whole where they were unnamed) before the move began.
    ASSERT_EQ(temporaries.size(), 3u);
    Files left_expected = Standing();
    left_expected["OPER.NEW.~3~"] = "second\r\n";
    left_expected.erase("OPER.NEW.~2~");
    left_expected["OPER.BIN"] = "";
    for (const std::string& name : temporaries) left_expected[name] = left.at(name);
    EXPECT_EQ(FilesDifference(left, left_expected), "");
    EXPECT_NE(std::find_if(temporaries.begin(), temporaries.end(),
                           [&](const std::string& name) { return left.at(name) == kOldNew; }),
              temporaries.end());

    const ChildResult next = RunTalsiftIn(Options(dir, {"/A", "/L", "--backup=3"}));
    const ChildResult whole = RunTalsiftIn(Options(unbroken, {"/A", "/L", "--backup=3"}));

    EXPECT_EQ(next.exit_code, 0);
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(whole.exit_code, 0);
    const Files after = Listing(dir.path);
    EXPECT_EQ(FilesDifference(after, Listing(unbroken.path)), "");
    EXPECT_EQ(after.at("OPER.NEW.~1~"), kOldNew);
    EXPECT_EQ(after.at("OPER.NEW.~2~"), "first\r\n");
    EXPECT_EQ(after.at("OPER.NEW.~3~"), "second\r\n");
  }
}

// A break in the middle of the move (SIGTERM while ~1~ moves up): the move
// completes, and the run ends on the break at its look before the renames,
// exit code 255, with the old OPER.NEW and OPER.LST in place and the old
// OPER.NEW kept already, as ~1~ (one file with it). The next run finds it
// kept and keeps it not twice: it ends as one unbroken run would have.
TEST(Backup, ABreakInTheMoveKeepsTheOldFilesAndNothingTwice) {
  Directory dir, scratch, unbroken;
  Put(dir, Standing());
  Put(unbroken, Standing());
  const std::string waiting = scratch / "waiting";
  ChildOptions options = Options(dir, {"/A", "/L", "--backup=3"}, "rename:OPER.NEW.~1~:1:PAUSE");
  options.environment.push_back("TALSIFT_FAULT_HANGING=" + waiting);
  const StartedChild child = StartTalsiftIn(options);
  const bool reached = AppearsWithin(waiting, std::chrono::seconds(60));
  kill(child.pid, reached ? SIGTERM : SIGKILL);
  const ChildResult broken = WaitForTalsift(child);
  ASSERT_TRUE(reached) << "the run never reached the move of ~1~";

  EXPECT_EQ(broken.signal, 0);
  EXPECT_EQ(broken.exit_code, 255);
  EXPECT_EQ(broken.err, "");
  EXPECT_EQ(broken.out, AutoListSummary(false));
  Files expected = Standing();
  expected["OPER.NEW.~1~"] = kOldNew;
  expected["OPER.NEW.~2~"] = "first\r\n";
  expected["OPER.NEW.~3~"] = "second\r\n";
  expected["OPER.BIN"] = "";
  EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");
  EXPECT_EQ(KeptOf(dir / "OPER.NEW.~1~").inode, KeptOf(dir / "OPER.NEW").inode);

  const ChildResult next = RunTalsiftIn(Options(dir, {"/A", "/L", "--backup=3"}));
  const ChildResult whole = RunTalsiftIn(Options(unbroken, {"/A", "/L", "--backup=3"}));

  EXPECT_EQ(next.exit_code, 0);
  EXPECT_EQ(next.err, "");
  EXPECT_EQ(whole.exit_code, 0);
  EXPECT_EQ(FilesDifference(Listing(dir.path), Listing(unbroken.path)), "");
}

// Where no hard link can be made (another file system, none for this
// user, none more for the file: played by the fault library), the kept
// file is a copy with the old one's bytes, owner, group, mode, access ACL
// (where the file system has ACLs) and modification time, made under a
// temporary name and named when whole: nothing of it is left but the
// generation.
TEST(Backup, WithoutAHardLinkACopyKeepsOwnerAndMode) {
  for (const char* error : {"EXDEV", "EPERM", "EMLINK"}) {
    for (const bool named : {false, true}) {
      SCOPED_TRACE(std::string(error) + (named ? ", named temporary files" : ", unnamed temporary files"));
      Directory dir;
      Put(dir, Standing());
      ASSERT_EQ(chmod((dir / "OPER.NEW").c_str(), 0640), 0);
      // A reader of the host's group through the ACL, of the same mode.
      const std::string reader = AclBytes(
          {{kUserObj, 6, kNoId}, {kUser, 4, kNobody}, {kGroupObj, 4, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}});
      const bool acls = setxattr((dir / "OPER.NEW").c_str(), kAccessAcl, reader.data(), reader.size(), 0) == 0;
      const bool root = geteuid() == 0;
      if (root) {
        ASSERT_EQ(chown((dir / "OPER.NEW").c_str(), kNobody, kNobody), 0);
      }
      const Kept was = KeptOf(dir / "OPER.NEW");
      struct stat old_times {};
      ASSERT_EQ(lstat((dir / "OPER.NEW").c_str(), &old_times), 0);
      // The first link of OPER.NEW's names with unnamed temporary files
      // is the new OPER.NEW's own.
      std::string fault = std::string("link:OPER.NEW:") + (named ? "1:" : "2:") + error;
      if (named) fault = std::string(kNamedTemporaries) + "," + fault;

      const ChildResult result = RunTalsiftIn(Options(dir, {"/A", "/L", "--backup=3"}, fault));

      EXPECT_EQ(result.exit_code, 0);
      EXPECT_EQ(result.err, "");
      const Kept kept = KeptOf(dir / "OPER.NEW.~1~");
      EXPECT_EQ(kept.bytes, kOldNew);
      EXPECT_NE(kept.inode, was.inode);
      EXPECT_EQ(kept.owner, was.owner);
      EXPECT_EQ(kept.group, was.group);
      EXPECT_EQ(kept.mode, 0640u);
      EXPECT_EQ(AclOf(dir / "OPER.NEW.~1~"), acls ? reader : "");
      struct stat info {};
      ASSERT_EQ(lstat((dir / "OPER.NEW.~1~").c_str(), &info), 0);
      EXPECT_EQ(info.st_mtim.tv_sec, old_times.st_mtim.tv_sec);
      EXPECT_EQ(info.st_mtim.tv_nsec, old_times.st_mtim.tv_nsec);
      EXPECT_EQ(FilesDifference(Listing(dir.path), {{"OPER.ASC", kSmallExport},
                                                    {"OPER.NEW", kSmallNew},
                                                    {"OPER.NEW.~1~", kOldNew},
                                                    {"OPER.NEW.~2~", "first\r\n"},
                                                    {"OPER.NEW.~3~", "second\r\n"},
                                                    {"OPER.LST", kSmallList},
                                                    {"OPER.RPT", "the report of yesterday\r\n"}}),
                "");
    }
  }
}

struct SweepCase {
  const char* what;
  std::vector<std::string> args;
  int exit_code;
};

// The generations are no temporary files: beside a killed run's leftover
// of the temporary pattern, which the next run sweeps, every kind of run
// leaves them as they are, a run with --backup=2 those above 2 as well; a
// run without a standing OPER.NEW keeps nothing and moves nothing; the
// preview with --backup keeps nothing, writes nothing and shows what it
// shows without the word.
TEST(Backup, TheSweepAndThePreviewLeaveTheGenerationsAlone) {
  const SweepCase cases[] = {
      {"a run without --backup", {"/A", "/L"}, 0},
      {"a run with --backup=2", {"/A", "/L", "--backup=2"}, 0},
      {"a run with --backup=2 and no OPER.NEW", {"/A", "/L", "--backup=2"}, 0},
      {"the drop guard with --backup", {"/A", "/L", "--max-drop=10", "--backup"}, 65},
      {"the preview with --backup", {"--preview", "--backup"}, 0},
  };
  const Files generations = {{"OPER.NEW.~1~", "first\r\n"},
                             {"OPER.NEW.~2~", "second\r\n"},
                             {"OPER.NEW.~3~", "third\r\n"},
                             {"OPER.NEW.~12~", "twelfth\r\n"},
                             {"OPER.LST.~1~", "DL9OLD\r\n"}};
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.what);
    const bool standing = std::string(c.what).find("no OPER.NEW") == std::string::npos;
    Directory dir, plain;
    for (const Directory* d : {&dir, &plain}) {
      d->Put("OPER.ASC", kSmallExport);
      if (standing) d->Put("OPER.NEW", kOldNew);
    }
    Put(dir, generations);
    dir.Put(".talsift-OPER.NEW.Ab12Cd", "a killed run's\r\n");
    // The same words without --backup, in a directory without generations.
    std::vector<std::string> plain_args;
    for (const std::string& a : c.args) {
      if (!a.starts_with("--backup")) plain_args.push_back(a);
    }

    const ChildResult result = RunTalsiftIn(Options(dir, c.args));
    const ChildResult reference = RunTalsiftIn(Options(plain, plain_args));

    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(reference.exit_code, c.exit_code);
    EXPECT_EQ(result.err, reference.err);
    EXPECT_EQ(result.out, reference.out);
    Files expected = Listing(plain.path);
    for (const auto& [name, bytes] : generations) expected[name] = bytes;
    const bool kept = c.exit_code == 0 && standing && c.args.back() == "--backup=2";
    if (kept) {
      expected["OPER.NEW.~1~"] = kOldNew;
      expected["OPER.NEW.~2~"] = "first\r\n";
    }
    // The preview writes nothing, and sweeps nothing either.
    if (c.args.front() == "--preview") expected[".talsift-OPER.NEW.Ab12Cd"] = "a killed run's\r\n";
    EXPECT_EQ(FilesDifference(Listing(dir.path), expected), "");
  }
}

}  // namespace
}  // namespace talsift::testing
