// The keyboard-break handler on Windows and the little state it may touch.
//
// The console runs a control handler on a thread of its own, while the run
// goes on. The handler takes the lock that the run holds while it registers
// state here and while it creates or renames the temporary file, and never
// gives it back: the process ends inside the handler.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "platform/signals.h"
#include "support/exit_codes.h"

namespace talsift {

namespace {

constexpr std::size_t kMaxPath = 4096;
// OPER.NEW and OPER.LST are written at the same time.
constexpr int kTemporarySlots = 4;

std::recursive_mutex break_lock;
std::atomic<HANDLE> key_input{nullptr};
std::atomic<DWORD> key_mode_saved{0};
std::atomic<HANDLE> cursor_screen{nullptr};
std::atomic<unsigned char> cursor_percent{25};
std::atomic<UINT> code_page_saved{0};
std::atomic<bool> slot_used[kTemporarySlots] = {};
char temporary_path[kTemporarySlots][kMaxPath];

std::atomic<bool> breaks_deferred{false};
std::atomic<bool> break_flag{false};
std::atomic<bool> commit_begun{false};
std::atomic<bool> late_break_said{false};

void EndAtOnce() {
  break_lock.lock();
  if (const HANDLE input = key_input.load(); input != nullptr) {
    SetConsoleMode(input, key_mode_saved.load());
    // A break at the prompt ends its line, so that the shell's prompt starts
    // on a line of its own.
    const HANDLE screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    if (screen != INVALID_HANDLE_VALUE) WriteFile(screen, "\r\n", 2, &written, nullptr);
  }
  if (const HANDLE screen = cursor_screen.load(); screen != nullptr) {
    CONSOLE_CURSOR_INFO shown{cursor_percent.load(), TRUE};
    SetConsoleCursorInfo(screen, &shown);
  }
  if (const UINT code_page = code_page_saved.load(); code_page != 0) SetConsoleOutputCP(code_page);
  for (int i = 0; i < kTemporarySlots; ++i) {
    if (slot_used[i].load()) DeleteFileA(temporary_path[i]);
  }
  // The new files are in place: the run did its work.
  const bool committed = commit_begun.load();
  if (committed && !late_break_said.load()) {
    const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    for (const char* part : {"talsift: ", kLateBreak, "\n"}) {
      if (errors != nullptr && errors != INVALID_HANDLE_VALUE) {
        WriteFile(errors, part, static_cast<DWORD>(std::strlen(part)), &written, nullptr);
      }
    }
  }
  // Ends here and now, like _exit on Unix: ExitProcess would run the
  // libraries' detach code, which may wait for a lock that the run's
  // thread, stopped anywhere, still holds.
  TerminateProcess(GetCurrentProcess(), committed ? kExitDone : kExitBreak);
}

BOOL WINAPI OnBreak(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      break;
    default:
      return FALSE;
  }
  if (breaks_deferred.load() && !break_flag.exchange(true)) {
    // The run stops by itself; this thread ends it should it not.
    Sleep(kBreakGraceSeconds * 1000);
  }
  EndAtOnce();
  return TRUE;
}

}  // namespace

void InstallBreakHandlers() {
  // A process started with Ctrl-C ignored keeps ignoring it, as its parent
  // asked; Ctrl-Break and closing the window still reach the handler.
  SetConsoleCtrlHandler(OnBreak, TRUE);
}

void DeferBreaks() { breaks_deferred = true; }

const std::atomic<bool>& BreakFlag() { return break_flag; }

void NewFilesInPlace() { commit_begun = true; }

bool LateBreakToSay() {
  BreakSignalsBlocked blocked;
  if (!commit_begun.load() || !break_flag.load() || late_break_said.load()) return false;
  late_break_said = true;
  return true;
}

void RegisterKeyMode(void* input, unsigned long saved_mode) {
  BreakSignalsBlocked blocked;
  key_mode_saved = saved_mode;
  key_input = static_cast<HANDLE>(input);
}

void ClearKeyMode() { key_input = nullptr; }

void NoteCursorHidden(void* screen, bool hidden, unsigned char percent) {
  BreakSignalsBlocked blocked;
  cursor_percent = percent;
  cursor_screen = hidden ? static_cast<HANDLE>(screen) : nullptr;
}

void RegisterCodePage(unsigned code_page) { code_page_saved = code_page; }

int RegisterTemporaryFile(const char* path) {
  BreakSignalsBlocked blocked;
  const std::size_t n = std::strlen(path);
  if (n >= kMaxPath) return -1;
  for (int i = 0; i < kTemporarySlots; ++i) {
    if (slot_used[i].load()) continue;
    std::memcpy(temporary_path[i], path, n + 1);
    slot_used[i] = true;
    return i;
  }
  return -1;
}

void ClearTemporaryFile(int slot) {
  if (slot >= 0 && slot < kTemporarySlots) slot_used[slot] = false;
}

BreakSignalsBlocked::BreakSignalsBlocked() { break_lock.lock(); }

BreakSignalsBlocked::~BreakSignalsBlocked() { break_lock.unlock(); }

}  // namespace talsift
