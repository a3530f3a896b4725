// The data files: a replaced OPER.NEW stays whole until its successor is
// complete, keeps being read-only, and leaves no temporary file behind; a
// directory is no input file; the start of an input file can be read
// without losing its place. The same tests hold for the Unix and the Windows
// file layer.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/scratch_dir.h"
#include "platform/files_internal.h"
#include "rules/recording_warnings.h"

namespace talsift {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
  return names;
}

// Each test works in a directory of its own, with an old OPER.NEW in it.
class FilesTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    std::ofstream("OPER.NEW", std::ios::binary) << "old\r\n";
  }
  // What a replacing file cannot keep of the old one.
  RecordingWarnings warnings_;
};

// The names beside OPER.NEW.
std::set<std::string> Others() {
  std::set<std::string> names = Names();
  names.erase("OPER.NEW");
  return names;
}

// While it is written the new file has no name where the system allows
// (Linux), and a hidden one of the temporary pattern elsewhere; once
// finished it has that name until the commit renames it.
TEST_F(FilesTest, ReplacedFileStaysWholeUntilCommit) {
  std::unique_ptr<OutputFile> file = OutputFile::Replacing("OPER.NEW", warnings_);
  file->Write("Call\r\n");
  file->Write(std::string(300000, '\xE1'));  // more than the buffer holds
  EXPECT_EQ(Slurp("OPER.NEW"), "old\r\n");
#ifdef __linux__
  EXPECT_EQ(Others(), std::set<std::string>{});
#else
  ASSERT_EQ(Others().size(), 1u);
  EXPECT_TRUE(IsTemporaryName(*Others().begin(), "OPER.NEW")) << *Others().begin();
#endif
  file->Finish();
  EXPECT_EQ(Slurp("OPER.NEW"), "old\r\n");
  ASSERT_EQ(Others().size(), 1u);
  const std::string temporary = *Others().begin();
  EXPECT_TRUE(IsTemporaryName(temporary, "OPER.NEW")) << temporary;
  EXPECT_EQ(Slurp(temporary.c_str()), "Call\r\n" + std::string(300000, '\xE1'));
  file->Commit();
  EXPECT_EQ(Slurp("OPER.NEW"), "Call\r\n" + std::string(300000, '\xE1'));
  EXPECT_EQ(Names(), std::set<std::string>{"OPER.NEW"});
}

// The temporary pattern takes none of the names a sysop gives his copies,
// the names of earlier versions' temporaries among them, and none of the
// other file's.
TEST(TemporaryName, OnlyTheHiddenPatternOfItsOwnFileIsOne) {
  const struct {
    const char* candidate;
    bool temporary;
  } cases[] = {
      {".talsift-OPER.NEW.Ab12Cd", true},
      {".talsift-OPER.NEW.000000", true},
      {"OPER.NEW.backup", false},
      {"OPER.NEW.261222", false},
      {"OPER.NEW.Ab12Cd", false},
      {"OPER.NEW~", false},
      {"OPER.LST.sicher", false},
      {".talsift-OPER.LST.Ab12Cd", false},
      {".talsift-OPER.NEW.Ab12C", false},
      {".talsift-OPER.NEW.Ab12Cd3", false},
      {".talsift-OPER.NEW.Ab-2Cd", false},
      {".talsift-OPER.NEWxAb12Cd", false},
      {"talsift-OPER.NEW.Ab12Cd", false},
      {"..talsift-OPER.NEW.Ab12C", false},
      {".talsift-OPER.NEW.Ab12Cd.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTemporaryName(c.candidate, "OPER.NEW"), c.temporary) << c.candidate;
  }
  for (const int r : {0, 61, 62, 255}) {
    unsigned char random[kTemporarySuffixLength];
    std::fill(std::begin(random), std::end(random), static_cast<unsigned char>(r));
    const std::string made = TemporaryName("OPER.LST", random);
    EXPECT_TRUE(IsTemporaryName(made, "OPER.LST")) << made;
    EXPECT_FALSE(IsTemporaryName(made, "OPER.NEW")) << made;
  }
}

TEST_F(FilesTest, AbandonedReplacementLeavesTheOldFileAlone) {
  {
    std::unique_ptr<OutputFile> file = OutputFile::Replacing("OPER.NEW", warnings_);
    file->Write(std::string(300000, 'x'));
  }
  EXPECT_EQ(Slurp("OPER.NEW"), "old\r\n");
  EXPECT_EQ(Names(), std::set<std::string>{"OPER.NEW"});
}

TEST_F(FilesTest, ReplacedReadOnlyFileStaysReadOnly) {
  fs::permissions("OPER.NEW", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  std::unique_ptr<OutputFile> file = OutputFile::Replacing("OPER.NEW", warnings_);
  file->Write("new\r\n");
  file->Commit();
  EXPECT_EQ(Slurp("OPER.NEW"), "new\r\n");
  EXPECT_EQ(fs::status("OPER.NEW").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(Names(), std::set<std::string>{"OPER.NEW"});
}

#ifndef _WIN32
// A host that reads OPER.NEW under another user must not be locked out by
// the 0600 of a temporary file: the new file has the old one's mode, or
// that of a plainly created file. Set-id and sticky bits are not carried
// over: the data file of a host is no program.
TEST_F(FilesTest, ReplacedFileKeepsTheModeOfTheOldOneOrGetsThePlainOne) {
  struct Row {
    bool old_file;
    unsigned old_mode, mask, expected;
  };
  constexpr Row kRows[] = {
      {true, 0640, 022, 0640},  {true, 0664, 077, 0664}, {true, 06755, 022, 0755},
      {true, 01600, 022, 0600}, {false, 0, 022, 0644},   {false, 0, 002, 0664},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.expected);
    fs::remove("OPER.NEW");
    if (row.old_file) {
      std::ofstream("OPER.NEW", std::ios::binary) << "old\r\n";
      fs::permissions("OPER.NEW", static_cast<fs::perms>(row.old_mode));
    }
    const mode_t saved_mask = umask(row.mask);
    std::unique_ptr<OutputFile> file = OutputFile::Replacing("OPER.NEW", warnings_);
    file->Write("new\r\n");
    file->Commit();
    umask(saved_mask);
    EXPECT_EQ(static_cast<unsigned>(fs::status("OPER.NEW").permissions()), row.expected);
  }
}
#endif

TEST_F(FilesTest, ADirectoryIsNoInputFile) {
  fs::create_directory("OPER.ASC");
  InputProblem problem;
  EXPECT_EQ(InputFile::Open("OPER.ASC", problem), nullptr);
  EXPECT_EQ(problem.error, EISDIR);
  EXPECT_FALSE(OpensForReadAndWrite("OPER.ASC"));
  EXPECT_FALSE(OpensForReadAndWrite(""));
  try {
    InputFile file("OPER.ASC");
    ADD_FAILURE() << "a directory was opened as an input file";
  } catch (const FileError& e) {
    EXPECT_EQ(e.File(), "OPER.ASC");
    EXPECT_EQ(e.Error(), EISDIR);
  }
  DeleteIfExists("OPER.ASC");  // not found as a file: nothing happens
  DeleteIfExists("LOCKOUT.LST");
  EXPECT_TRUE(fs::is_directory("OPER.ASC"));
}

TEST_F(FilesTest, OutputFileIsWrittenByteForByte) {
  // No C library text mode: "\n", CR LF, Ctrl-Z and bytes above 127 arrive
  // as they are, and reading them back gives the same bytes.
  const std::string bytes = std::string(
      "a\nb\r\nc\x1A"
      "d\xFF\x80\r",
      11);
  {
    std::unique_ptr<OutputFile> file = OutputFile::Create("OPER.LST");
    file->Write(bytes);
    file->Commit();
  }
  EXPECT_EQ(Slurp("OPER.LST"), bytes);
  {
    InputFile in("OPER.LST");
    char buffer[64];
    std::size_t n = 0, got;
    while ((got = in.Read(buffer + n, sizeof buffer - n)) > 0) n += got;
    EXPECT_EQ(std::string(buffer, n), bytes);
  }
  // Closed first: Windows erases no file that is open.
  DeleteIfExists("OPER.LST");
  EXPECT_FALSE(fs::exists("OPER.LST"));
}

// The start of a file is read for a look at its encoding while the file is
// being read line by line: the look must not move the position the lines
// come from, wherever that stands.
TEST_F(FilesTest, ReadStartLeavesTheReadPositionAlone) {
  const std::string bytes = "Call\r\nDL1ABC\r\n\x1A\xFF";
  std::ofstream("OPER.ASC", std::ios::binary) << bytes;
  InputFile in("OPER.ASC");
  char start[64];
  ASSERT_EQ(in.ReadStart(start, 4), 4u);  // fewer than the file holds
  EXPECT_EQ(std::string(start, 4), "Call");
  char first[6];
  ASSERT_EQ(in.Read(first, sizeof first), sizeof first);
  EXPECT_EQ(std::string(first, sizeof first), "Call\r\n");
  ASSERT_EQ(in.ReadStart(start, sizeof start), bytes.size());  // all of a shorter file
  EXPECT_EQ(std::string(start, bytes.size()), bytes);
  std::string rest;
  char buffer[64];
  for (std::size_t got; (got = in.Read(buffer, sizeof buffer)) > 0;) rest.append(buffer, got);
  EXPECT_EQ(rest, bytes.substr(sizeof first));
  EXPECT_EQ(in.ReadStart(start, 0), 0u);
}

}  // namespace
}  // namespace talsift
