// Child processes for the end-to-end tests.
#include "e2e/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace talsift::testing {

std::string FakeTimeLibrary() {
  // The paths are tried in this order and the first readable one wins.
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/faketime/libfaketime.so.1",
                        "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1"}) {
    if (access(p, R_OK) == 0) return p;
  }
  throw std::runtime_error("libfaketime not found (package faketime)");
}

std::string BinaryUnderTest() {
  const char* override_binary = std::getenv("TALSIFT_BINARY_OVERRIDE");
  // A variable that is set but empty counts as unset, so the built binary runs.
  return override_binary != nullptr && *override_binary != '\0' ? override_binary : TALSIFT_BINARY;
}

ChildResult RunTalsiftIn(const ChildOptions& options) { return WaitForTalsift(StartTalsiftIn(options)); }

// Arguments and environment are built before the fork, so the child has only system calls left to
// make. Pass the result to WaitForTalsift, which reaps the process and removes the scratch
// directory.
StartedChild StartTalsiftIn(const ChildOptions& options) {
  const std::string scratch = MakeTempDir();
  const std::string out_path = scratch + "/stdout", err_path = scratch + "/stderr";
  std::vector<std::string> env = {"LC_ALL=C", "TZ=UTC", "PATH=/usr/bin:/bin", "HOME=/"};
  // The build tree may lie below a folder that the user nobody cannot enter:
  // such a child runs a copy of the binary (and of a preloaded library).
  const auto reachable = [&](const std::string& file) {
    if (!options.unprivileged) return file;
    // mkdtemp makes the directory with mode 0700, which nobody could not enter.
    chmod(scratch.c_str(), 0755);
    const std::string copy = scratch + "/" + std::filesystem::path(file).filename().string();
    std::filesystem::copy_file(file, copy);
    chmod(copy.c_str(), 0755);
    return copy;
  };
  std::string preload;
  if (!options.fake_time.empty()) {
    preload = FakeTimeLibrary();
    env.push_back("FAKETIME=" + options.fake_time);
    // The monotonic clock stays real, so intervals measured with it still pass while the date
    // stands still.
    env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
    // Only the clock: the files keep their own times, which the run compares
    // to see its export change.
    env.push_back("NO_FAKE_STAT=1");
  }
  if (!options.preload.empty()) {
    if (!preload.empty()) preload.push_back(':');
    preload.append(reachable(options.preload));
  }
  if (!preload.empty()) {
    env.push_back("LD_PRELOAD=" + preload);
    // The sanitizer runtime wants to come first; a preload library comes
    // before it.
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  // An entry of the options replaces the one of the same name (LC_ALL=C.UTF-8
  // the C locale).
  for (const std::string& entry : options.environment) {
    // The name keeps its '=', so "TZ=CET" replaces "TZ=UTC" but would leave an entry such as
    // "TZDIR=/x" alone.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&name](const std::string& e) { return e.starts_with(name); });
    env.push_back(entry);
  }
  std::string binary = reachable(BinaryUnderTest());
  std::vector<char*> argv = {binary.data()};
  for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // The pointers lead into the strings of env, so env must be complete by now: a later push_back
  // could move them.
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setsid();
    const int in = open(options.standard_input.empty() ? "/dev/null" : options.standard_input.c_str(), O_RDONLY);
    // With a path of the test's own, nothing creates out_path, and WaitForTalsift then gives an
    // empty out.
    const std::string& stdout_path = options.standard_output.empty() ? out_path : options.standard_output;
    const int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // _exit skips the exit handlers and stdio buffers inherited from the test process. The codes
    // tell the failed step: 120 opening the streams, 121 the directory, 122 the change of user,
    // 123 the exec.
    if (in < 0 || out < 0 || err < 0) _exit(120);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (int fd : {in, out, err}) {
      // If the test process itself ran with a standard descriptor closed, open may have returned
      // 0, 1 or 2, which must stay open.
      if (fd > 2) close(fd);
    }
    // This comes after the opens, so relative stream paths are resolved against the test's
    // directory, not the child's.
    if (chdir(options.directory.c_str()) != 0) _exit(121);
    // Zero is a real limit; only a negative value leaves the limit alone.
    if (options.file_size_limit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.address_space_limit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.address_space_limit), static_cast<rlim_t>(options.address_space_limit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    // Ignored signals stay ignored across execve, and the pending alarm below survives it too.
    for (int sig : options.ignored_signals) signal(sig, SIG_IGN);
    if (options.alarm_seconds > 0) alarm(options.alarm_seconds);
    // The group goes first, because after setuid the process may no longer change it. The streams
    // are already open, so nobody needs no rights to their files.
    if (options.unprivileged && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(122);
    // Closed last, since the dup2 calls above would open 0, 1 and 2 again.
    for (int fd : options.closed_descriptors) close(fd);
    execve(argv[0], argv.data(), envp.data());
    _exit(123);
  }
  return StartedChild{pid, scratch};
}

// Call it once for each started child: it reaps the process and deletes the captured output after
// reading it.
ChildResult WaitForTalsift(const StartedChild& child) {
  const std::string out_path = child.scratch + "/stdout", err_path = child.scratch + "/stderr";
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  ChildResult result;
  // Only one of the two cases applies; the other field keeps its default, -1 for the exit code or
  // 0 for the signal.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  RemoveTree(child.scratch);
  return result;
}

// Subdirectories are not entered. A FIFO would make ReadFile wait for a writer, so a test removes
// one before it calls this.
Files DirectoryContents(const std::string& dir) {
  Files contents;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    contents[name] = entry.is_directory() ? "<dir>" : ReadFile(entry.path().string());
  }
  return contents;
}

namespace {

// Quotes the first 200 bytes for a message. Backslash, quote and anything outside printable ASCII
// become hex, so a CR shows as \x0D.
std::string Shown(const std::string& bytes) {
  constexpr std::size_t kShown = 200;
  std::string s = "\"";
  for (std::size_t i = 0; i < std::min(bytes.size(), kShown); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 32 && c < 127 && c != '\\' && c != '"') {
      s += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      s += escaped;
    }
  }
  s += bytes.size() > kShown ? "\"..." : "\"";
  return s;
}

}  // namespace

std::string FilesDifference(const Files& actual, const Files& expected) {
  std::string report;
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      report += name + ": missing\n";
    } else if (found->second != bytes) {
      // The comparison stops at the end of the shorter text, so `at` is valid for both: "ab"
      // against "abc" gives 2, holding "" where "c" was expected.
      const auto [a, e] = std::mismatch(found->second.begin(), found->second.end(), bytes.begin(), bytes.end());
      const std::size_t at = static_cast<std::size_t>(a - found->second.begin());
      report += name + ": " + std::to_string(found->second.size()) + " bytes, expected " +
                std::to_string(bytes.size()) + "; from byte " + std::to_string(at) + " it holds " +
                Shown(found->second.substr(at)) + ", expected " + Shown(bytes.substr(at)) + "\n";
    }
  }
  for (const auto& [name, bytes] : actual) {
    if (expected.count(name) == 0) report += name + ": unexpected, holds " + Shown(bytes) + "\n";
  }
  return report;
}

// Binary mode keeps CR LF as it stands. A file that cannot be opened reads as empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ReadExpected(const std::string& path) {
  std::string text = ReadFile(path);
  const std::string_view version = TALSIFT_VERSION;
  // The search goes on behind the inserted version, so the replacement is never scanned again.
  for (std::size_t at = 0; (at = text.find(kVersionMark, at)) != std::string::npos; at += version.size()) {
    text.replace(at, kVersionMark.size(), version);
  }
  return text;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "talsift-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void RemoveTree(const std::string& path) {
  // Errors are dropped rather than thrown, as destructors of the tests call this.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

bool CanRunUnprivileged() { return geteuid() == 0; }

bool AppearsWithin(const std::string& path, std::chrono::seconds patience) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  // The path is looked at before the clock, so even a patience of zero checks once.
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace talsift::testing
