// The keyboard-break handler and the little state it may touch.
#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <initializer_list>

#include "support/exit_codes.h"

namespace talsift {

namespace {

constexpr std::size_t kMaxPath = 4096;
// OPER.NEW and OPER.LST are written at the same time.
constexpr int kTemporarySlots = 4;
constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile sig_atomic_t key_mode_fd = -1;
termios key_mode_saved{};
volatile sig_atomic_t cursor_fd = -1;
volatile sig_atomic_t slot_used[kTemporarySlots] = {};
char temporary_path[kTemporarySlots][kMaxPath];

// Both end the line the run was writing, so that the shell's prompt starts
// on a line of its own.
constexpr char kLineEnd[] = "\r\n";
constexpr char kShowCursor[] = "\x1b[?25h\r\n";

volatile sig_atomic_t breaks_deferred = 0;
std::atomic<bool> break_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the break handler sets the flag");
volatile sig_atomic_t commit_begun = 0;
volatile sig_atomic_t late_break_said = 0;

constexpr char kName[] = "talsift: ";
constexpr char kNewLine[] = "\n";

void WriteToStandardError(const char* text, std::size_t size) {
  ssize_t ignored = write(STDERR_FILENO, text, size);
  (void)ignored;
}

extern "C" void EndAtOnce(int) {
  if (key_mode_fd >= 0) {
    tcsetattr(key_mode_fd, TCSANOW, &key_mode_saved);
    ssize_t ignored = write(key_mode_fd, kLineEnd, sizeof kLineEnd - 1);
    (void)ignored;
  }
  if (cursor_fd >= 0) {
    ssize_t ignored = write(cursor_fd, kShowCursor, sizeof kShowCursor - 1);
    (void)ignored;
  }
  for (int i = 0; i < kTemporarySlots; ++i) {
    if (slot_used[i]) unlink(temporary_path[i]);
  }
  if (!commit_begun) _exit(kExitBreak);
  // The new files are in place: the run did its work.
  if (!late_break_said) {
    WriteToStandardError(kName, sizeof kName - 1);
    WriteToStandardError(kLateBreak, sizeof kLateBreak - 1);
    WriteToStandardError(kNewLine, sizeof kNewLine - 1);
  }
  _exit(kExitDone);
}

extern "C" void OnBreak(int sig) {
  if (!breaks_deferred || break_flag.load()) EndAtOnce(sig);
  break_flag.store(true);
  alarm(kBreakGraceSeconds);  // then EndAtOnce, should the run not end by itself
}

// The breaks and the alarm that ends a deferred one.
sigset_t BreakSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kBreakSignals) sigaddset(&set, sig);
  sigaddset(&set, SIGALRM);
  return set;
}

}  // namespace

void InstallBreakHandlers() {
  struct sigaction action {};
  action.sa_handler = OnBreak;
  action.sa_mask = BreakSet();
  for (int sig : kBreakSignals) {
    struct sigaction inherited {};
    if (sigaction(sig, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
  action.sa_handler = EndAtOnce;
  sigaction(SIGALRM, &action, nullptr);
  // A closed standard output or a file size limit must end in an orderly
  // error, with the temporary file removed, not kill the run half-way.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void DeferBreaks() { breaks_deferred = 1; }

const std::atomic<bool>& BreakFlag() { return break_flag; }

void NewFilesInPlace() { commit_begun = 1; }

bool LateBreakToSay() {
  BreakSignalsBlocked blocked;
  if (!commit_begun || !break_flag.load() || late_break_said) return false;
  late_break_said = 1;
  return true;
}

void RegisterKeyMode(int tty_fd, const termios& saved) {
  BreakSignalsBlocked blocked;
  key_mode_saved = saved;
  key_mode_fd = tty_fd;
}

void ClearKeyMode() { key_mode_fd = -1; }

void NoteCursorHidden(int tty_fd, bool hidden) { cursor_fd = hidden ? tty_fd : -1; }

int RegisterTemporaryFile(const char* path) {
  BreakSignalsBlocked blocked;
  const std::size_t n = std::strlen(path);
  if (n >= kMaxPath) return -1;
  for (int i = 0; i < kTemporarySlots; ++i) {
    if (slot_used[i]) continue;
    std::memcpy(temporary_path[i], path, n + 1);
    slot_used[i] = 1;
    return i;
  }
  return -1;
}

void ClearTemporaryFile(int slot) {
  if (slot >= 0 && slot < kTemporarySlots) slot_used[slot] = 0;
}

BreakSignalsBlocked::BreakSignalsBlocked() {
  const sigset_t set = BreakSet();
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

BreakSignalsBlocked::~BreakSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace talsift
