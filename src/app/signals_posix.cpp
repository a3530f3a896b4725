// The keyboard-break handler and the little state it may touch.
#include "signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace talsift {

namespace {

constexpr std::size_t kMaxPath = 4096;

volatile sig_atomic_t key_mode_fd = -1;
termios key_mode_saved{};
volatile sig_atomic_t cursor_fd = -1;
volatile sig_atomic_t has_temporary = 0;
char temporary_path[kMaxPath];

// Both end the line the run was writing, so that the shell's prompt starts
// on a line of its own.
constexpr char kLineEnd[] = "\r\n";
constexpr char kShowCursor[] = "\x1b[?25h\r\n";

extern "C" void OnBreak(int) {
  if (key_mode_fd >= 0) {
    tcsetattr(key_mode_fd, TCSANOW, &key_mode_saved);
    ssize_t ignored = write(key_mode_fd, kLineEnd, sizeof kLineEnd - 1);
    (void)ignored;
  }
  if (cursor_fd >= 0) {
    ssize_t ignored = write(cursor_fd, kShowCursor, sizeof kShowCursor - 1);
    (void)ignored;
  }
  if (has_temporary) unlink(temporary_path);
  _exit(255);
}

sigset_t BreakSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void InstallBreakHandlers() {
  struct sigaction action {};
  action.sa_handler = OnBreak;
  action.sa_mask = BreakSet();
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  // A closed standard output or a file size limit must end in an orderly
  // error, with the temporary file removed, not kill the run half-way.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void RegisterKeyMode(int tty_fd, const termios& saved) {
  BreakSignalsBlocked blocked;
  key_mode_saved = saved;
  key_mode_fd = tty_fd;
}

void ClearKeyMode() { key_mode_fd = -1; }

void NoteCursorHidden(int tty_fd, bool hidden) { cursor_fd = hidden ? tty_fd : -1; }

void RegisterTemporaryFile(const char* path) {
  BreakSignalsBlocked blocked;
  const std::size_t n = std::strlen(path);
  if (n >= kMaxPath) return;
  std::memcpy(temporary_path, path, n + 1);
  has_temporary = 1;
}

void ClearTemporaryFile() { has_temporary = 0; }

BreakSignalsBlocked::BreakSignalsBlocked() {
  const sigset_t set = BreakSet();
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

BreakSignalsBlocked::~BreakSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace talsift
