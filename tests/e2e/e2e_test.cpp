// Golden end-to-end cases: each folder under cases/ holds what one run needs
// and what it must leave behind.
//
//   args        the command line, one parameter per line (may be absent)
//   faketime    the frozen clock of the run, "YYYY-MM-DD hh:mm:ss"
//   input       the name of a folder under inputs/ whose files are copied
//               into the working directory first: cases that start from the
//               same files share them (may be absent)
//   in/         the working directory before the run, besides the input's
//               files (may be absent)
//   out/        every file the run creates or changes, byte for byte
//   deleted     files of in/ that the run removes, one per line
//   modes       "0444 OPER.ASC" lines: permissions set before the run
//   unprivileged  present: run as the user nobody (skipped when impossible)
//   beyond-ascii  present: standard output holds letters of the records
//               beyond ASCII, which the suite's C locale shows as "?" and
//               JSON as UTF-8; the Windows suite, which sees the console's
//               code page 437 through a conversion to ASCII, passes it by
//   filesize    the largest file the run may write, in bytes (ulimit -f)
//   stdout, stderr, exit   what the run prints and its exit code (empty, 0
//               when absent)
// Apart from in/ and out/ nothing may be left in the directory: no
// temporary file, no OPER.BIN.
//
// Every case runs four times: with the threads the machine gives, with
// --threads=1 (no thread but the run's), --threads=3 (one judging thread
// beside the run's and the writer) and --threads=8. The outputs
// never depend on the threads, so one set of expected files serves all,
// except that the report's "Parameters: " entry lists the thread word too.
//
// The program's version stands in the expected files as @VERSION@, so that
// a new version number changes no case. With TALSIFT_UPDATE_GOLDEN=1 in the
// environment, the run with the machine's threads writes what it printed,
// its exit code and the files it left into the case's folder instead of
// comparing them (stdout, stderr, exit, out/, deleted), and the runs with a
// thread word are skipped (ctest may run them beside it, while the files are
// being written). A changed message is then one command and a diff to read:
//
//   TALSIFT_UPDATE_GOLDEN=1 ctest --preset dev -R GoldenCase; git diff tests/e2e/cases
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/process.h"

namespace talsift::testing {
namespace {

namespace fs = std::filesystem;

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What a run wrote, as an expected file holds it: the version as the banners
// and --version give it ("V1.09", "talsift 1.09") turned into the mark.
std::string AsExpected(std::string bytes) {
  for (const std::string_view before : {std::string_view("V"), std::string_view("talsift ")}) {
    // Appended, not joined with +: GCC 12 sees a false overlap in the joined
    // strings of the release build.
    std::string from(before);
    from.append(TALSIFT_VERSION);
    std::string to(before);
    to.append(kVersionMark);
    bytes = Replaced(std::move(bytes), from, to);
  }
  return bytes;
}

bool UpdatingGoldenFiles() {
  const char* update = std::getenv("TALSIFT_UPDATE_GOLDEN");
  return update != nullptr && std::string_view(update) == "1";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(TALSIFT_E2E_CASES)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != ".keep") names.insert(name);  // keeps an empty folder in git
  }
  return names;
}

// The folder of the shared input the case names; empty when it names none.
fs::path SharedInput(const fs::path& spec) {
  if (!fs::exists(spec / "input")) return {};
  return fs::path(TALSIFT_E2E_INPUTS) / Lines(ReadFile(spec / "input")).at(0);
}

// The "Parameters: " entry of a run with these words: joined, cut to 255
// characters, trimmed, in capitals, after the label, the whole cut to 255
// characters and trimmed again.
std::string ParametersEntry(const std::vector<std::string>& args) {
  const auto trimmed = [](std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    return text;
  };
  std::string joined;
  for (const std::string& a : args) joined += a + " ";
  joined = trimmed(joined.substr(0, 255));
  for (char& c : joined) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return trimmed(("Parameters: " + joined).substr(0, 255)) + "\r\n";
}

// The expected report of a case run with the thread word added: the entry
// of the case's own words gains it. An old report that the run appends to
// (the start of the expected one) keeps its entries as they are.
std::string WithThreadWord(std::string report, const std::string& old_report, std::vector<std::string> args,
                           const std::string& threads) {
  const std::string entry = ParametersEntry(args);
  args.push_back(threads);
  const std::size_t from = report.starts_with(old_report) ? old_report.size() : 0;
  const std::size_t at = report.find(entry, from);
  if (at != std::string::npos) report.replace(at, entry.size(), ParametersEntry(args));
  return report;
}

// Writes the file, or removes it when there is nothing to write and it was
// not there before.
void WriteOrRemove(const fs::path& path, const std::string& bytes) {
  if (bytes.empty() && !fs::exists(path)) return;
  WriteFile(path, bytes);
}

// The case's expected files made what the run in dir printed and left.
// out/ holds the files that the run created or changed, deleted the files
// of in/ and of the input that it removed.
void UpdateCase(const fs::path& spec, const fs::path& input, const std::string& dir, const ChildResult& result) {
  WriteOrRemove(spec / "stdout", AsExpected(result.out));
  WriteOrRemove(spec / "stderr", AsExpected(result.err));
  if (result.exit_code != 0) {
    WriteFile(spec / "exit", std::to_string(result.exit_code) + "\n");
  } else {
    fs::remove(spec / "exit");
  }
  std::map<std::string, fs::path> before;
  if (!input.empty()) {
    for (const std::string& name : FilesIn(input)) before[name] = input / name;
  }
  for (const std::string& name : FilesIn(spec / "in")) before[name] = spec / "in" / name;
  const std::set<std::string> after = FilesIn(dir);
  std::string deleted;
  for (const auto& [name, path] : before) {
    if (!after.contains(name)) deleted += name + "\n";
  }
  if (deleted.empty()) {
    fs::remove(spec / "deleted");
  } else {
    WriteFile(spec / "deleted", deleted);
  }
  for (const std::string& name : FilesIn(spec / "out")) {
    if (!after.contains(name)) fs::remove(spec / "out" / name);
  }
  for (const std::string& name : after) {
    const std::string bytes = ReadFile(fs::path(dir) / name);
    const auto old = before.find(name);
    if (old != before.end() && ReadExpected(old->second) == bytes) {
      fs::remove(spec / "out" / name);
    } else {
      fs::create_directories(spec / "out");
      WriteFile(spec / "out" / name, AsExpected(bytes));
    }
  }
}

class GoldenCase : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(GoldenCase, LeavesExactlyTheExpectedFiles) {
  const auto& [case_name, threads] = GetParam();
  if (!threads.empty() && UpdatingGoldenFiles()) GTEST_SKIP() << "the expected files are being written";
  const fs::path spec = fs::path(TALSIFT_E2E_CASES) / case_name;
  ChildOptions options;
  if (fs::exists(spec / "unprivileged")) {
    if (!CanRunUnprivileged()) GTEST_SKIP() << "needs root to switch to the user nobody";
    options.unprivileged = true;
  }
  const std::string dir = MakeTempDir();
  options.directory = dir;
  const fs::path input = SharedInput(spec);
  if (!input.empty()) {
    EXPECT_TRUE(fs::is_directory(input)) << input;
    for (const std::string& name : FilesIn(input)) WriteFile(fs::path(dir) / name, ReadExpected(input / name));
  }
  for (const std::string& name : FilesIn(spec / "in"))
    WriteFile(fs::path(dir) / name, ReadExpected(spec / "in" / name));
  if (fs::exists(spec / "args")) options.args = Lines(ReadFile(spec / "args"));
  const std::vector<std::string> case_args = options.args;
  if (!threads.empty()) options.args.push_back(threads);
  if (fs::exists(spec / "faketime")) options.fake_time = Lines(ReadFile(spec / "faketime")).at(0);
  for (const std::string& line : Lines(ReadFile(spec / "modes"))) {
    const std::size_t space = line.find(' ');
    const unsigned long mode = std::stoul(line.substr(0, space), nullptr, 8);
    ASSERT_LE(mode, 07777u) << line;
    chmod((fs::path(dir) / line.substr(space + 1)).c_str(), static_cast<mode_t>(mode));
  }
  if (options.unprivileged) chmod(dir.c_str(), 0777);
  if (fs::exists(spec / "filesize")) options.file_size_limit = std::stol(ReadFile(spec / "filesize"));

  const ChildResult result = RunTalsiftIn(options);
  if (UpdatingGoldenFiles()) {
    ASSERT_EQ(result.signal, 0) << "no expected files are written for a run that died";
    UpdateCase(spec, input, dir, result);
  }

  const int expected_exit = fs::exists(spec / "exit") ? std::stoi(ReadFile(spec / "exit")) : 0;
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, expected_exit);
  EXPECT_EQ(result.out, ReadExpected(spec / "stdout"));
  EXPECT_EQ(result.err, ReadExpected(spec / "stderr"));

  std::set<std::string> expected = FilesIn(spec / "in");
  if (!input.empty()) expected.merge(FilesIn(input));
  for (const std::string& name : Lines(ReadFile(spec / "deleted"))) expected.erase(name);
  for (const std::string& name : FilesIn(spec / "out")) expected.insert(name);
  EXPECT_EQ(FilesIn(dir), expected);
  for (const std::string& name : expected) {
    SCOPED_TRACE(name);
    fs::path want = spec / "out" / name;
    if (!fs::exists(want)) want = spec / "in" / name;
    if (!fs::exists(want)) want = input / name;
    std::string expected_bytes = ReadExpected(want);
    if (name == "OPER.RPT" && !threads.empty()) {
      expected_bytes = WithThreadWord(expected_bytes, ReadExpected(spec / "in" / name), case_args, threads);
    }
    EXPECT_EQ(ReadFile(fs::path(dir) / name), expected_bytes);
  }
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenCase,
                         ::testing::Combine(::testing::ValuesIn(CaseNames()),
                                            ::testing::Values("", "--threads=1", "--threads=3", "--threads=8")),
                         [](const auto& case_info) {
                           std::string name;
                           for (char c : std::get<0>(case_info.param) + std::get<1>(case_info.param)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
                           }
                           return name;
                         });

}  // namespace
}  // namespace talsift::testing
