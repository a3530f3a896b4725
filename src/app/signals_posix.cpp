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

constexpr char kShowCursor[] = "\x1b[?25h";

volatile sig_atomic_t breaks_deferred = 0;
std::atomic<bool> break_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the break handler sets the flag");

extern "C" void EndAtOnce(int) {
  if (key_mode_fd >= 0) tcsetattr(key_mode_fd, TCSANOW, &key_mode_saved);
  if (cursor_fd >= 0) {
    ssize_t ignored = write(cursor_fd, kShowCursor, sizeof kShowCursor - 1);
    (void)ignored;
  }
  if (has_temporary) unlink(temporary_path);
  _exit(255);
}

extern "C" void OnBreak(int sig) {
  if (!breaks_deferred || break_flag.load()) EndAtOnce(sig);
  break_flag.store(true);
  alarm(kBreakGraceSeconds);  // then EndAtOnce, should the run not end by itself
}

sigset_t BreakSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGALRM);
  return set;
}

}  // namespace

void InstallBreakHandlers() {
  struct sigaction action {};
  action.sa_handler = OnBreak;
  action.sa_mask = BreakSet();
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  action.sa_handler = EndAtOnce;
  sigaction(SIGALRM, &action, nullptr);
  // A closed standard output or a file size limit must end in an orderly
  // error, with the temporary file removed, not kill the run half-way.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void DeferBreaks() { breaks_deferred = 1; }

const std::atomic<bool>& BreakFlag() { return break_flag; }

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
