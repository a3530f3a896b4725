// Runs the built talsift binary as a child process in a directory.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// RecordLine builds the record lines of the exports.
#include "rules/record_line.h"

namespace talsift::testing {

struct ChildOptions {
  std::string directory;
  std::vector<std::string> args;
  // "YYYY-MM-DD hh:mm:ss": the clock the child sees, frozen (libfaketime).
  std::string fake_time;
  // Run as the unprivileged user nobody, so that permission bits count.
  bool unprivileged = false;
  // RLIMIT_FSIZE in bytes, or -1 for none.
  long file_size_limit = -1;
  // A shared library preloaded into the child (LD_PRELOAD, after libfaketime
  // when the clock is frozen).
  std::string preload;
  // More "NAME=value" entries for the child's environment; one of a name
  // the child has anyway (LC_ALL, TZ) replaces it.
  std::vector<std::string> environment;
  // Where standard output goes instead of the file the result reads back
  // (for instance /dev/full).
  std::string standard_output;
  // Where standard input comes from instead of /dev/null (for a child that
  // runs where there is none).
  std::string standard_input;
  // Descriptors closed in the child before it starts (0, 1 or 2).
  std::vector<int> closed_descriptors;
  // Signals the child starts with ignored, as under nohup.
  std::vector<int> ignored_signals;
  // RLIMIT_AS in bytes, or -1 for none.
  long address_space_limit = -1;
  // A child still running after this many seconds is ended by SIGALRM; 0
  // for no limit.
  unsigned alarm_seconds = 0;
};

struct ChildResult {
  int exit_code = -1;  // -1 when the child died by a signal
  int signal = 0;
  std::string out, err;
};

// The binary the children run: the one built beside the tests, or the
// program that the environment variable TALSIFT_BINARY_OVERRIDE names (for
// instance a script that runs the Windows build under wine).
std::string BinaryUnderTest();

// The path of libfaketime, which freezes a child's clock when it is
// preloaded with FAKETIME set; throws where it is not installed.
std::string FakeTimeLibrary();

// Standard input is /dev/null and the child runs in a new session, so it has
// no controlling terminal. The locale is C and the time zone UTC.
ChildResult RunTalsiftIn(const ChildOptions& options);

// The same in two halves, for a test that acts on the child while it runs.
struct StartedChild {
  int pid = -1;
  std::string scratch;  // where the child's standard output and error go
};
StartedChild StartTalsiftIn(const ChildOptions& options);
ChildResult WaitForTalsift(const StartedChild& child);

// The column-title line of an export, without its line end.
inline constexpr std::string_view kColumnTitle =
    "Call         Name                  QTH                                    "
    "                                        Last connect";
// Every entry of a directory by name, with the bytes of a file or "<dir>".
using Files = std::map<std::string, std::string>;
Files DirectoryContents(const std::string& dir);
// Empty when the two agree; otherwise one line per file that is missing,
// unexpected or different, short enough to read for files of megabytes.
std::string FilesDifference(const Files& actual, const Files& expected);

std::string ReadFile(const std::string& path);
// The program's version as the expected files of the golden cases write it.
inline constexpr std::string_view kVersionMark = "@VERSION@";
// An expected file of a golden case as the program writes it: the version in
// place of its mark.
std::string ReadExpected(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// A fresh directory under the system's temporary directory.
std::string MakeTempDir();
void RemoveTree(const std::string& path);
// The user and group id of nobody, whom an unprivileged child runs as.
inline constexpr unsigned kNobody = 65534;
// True when this process may switch to the user nobody (it runs as root).
bool CanRunUnprivileged();
// Waits until something stands under path; false when nothing does after
// `patience`.
bool AppearsWithin(const std::string& path, std::chrono::seconds patience);

}  // namespace talsift::testing
