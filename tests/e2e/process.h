// Runs the built talsift binary as a child process in a directory.
#pragma once

#include <string>
#include <vector>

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
};

struct ChildResult {
  int exit_code = -1;    // -1 when the child died by a signal
  int signal = 0;
  std::string out, err;
};

// Standard input is /dev/null and the child runs in a new session, so it has
// no controlling terminal. The locale is C and the time zone UTC.
ChildResult RunTalsiftIn(const ChildOptions& options);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// A fresh directory under the system's temporary directory.
std::string MakeTempDir();
void RemoveTree(const std::string& path);
// True when this process may switch to the user nobody (it runs as root).
bool CanRunUnprivileged();

}  // namespace talsift::testing
