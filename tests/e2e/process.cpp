// Child processes for the end-to-end tests.
#include "process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace talsift::testing {

namespace {

constexpr uid_t kNobody = 65534;

std::string FakeTimeLibrary() {
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/faketime/libfaketime.so.1",
                        "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1"}) {
    if (access(p, R_OK) == 0) return p;
  }
  throw std::runtime_error("libfaketime not found (package faketime)");
}

}  // namespace

ChildResult RunTalsiftIn(const ChildOptions& options) {
  const std::string scratch = MakeTempDir();
  const std::string out_path = scratch + "/stdout", err_path = scratch + "/stderr";
  std::vector<std::string> env = {"LC_ALL=C", "TZ=UTC", "PATH=/usr/bin:/bin", "HOME=/"};
  if (!options.fake_time.empty()) {
    env.push_back("LD_PRELOAD=" + FakeTimeLibrary());
    env.push_back("FAKETIME=" + options.fake_time);
    env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  // The build tree may lie below a folder that the user nobody cannot enter:
  // such a child runs a copy of the binary.
  std::string binary = TALSIFT_BINARY;
  if (options.unprivileged) {
    chmod(scratch.c_str(), 0755);
    const std::string copy = scratch + "/talsift";
    std::filesystem::copy_file(binary, copy);
    chmod(copy.c_str(), 0755);
    binary = copy;
  }
  std::vector<char*> argv = {binary.data()};
  for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setsid();
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0) _exit(120);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(options.directory.c_str()) != 0) _exit(121);
    if (options.file_size_limit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.unprivileged && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(122);
    execve(argv[0], argv.data(), envp.data());
    _exit(123);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ChildResult result;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  RemoveTree(scratch);
  return result;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "talsift-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

bool CanRunUnprivileged() { return geteuid() == 0; }

}  // namespace talsift::testing
