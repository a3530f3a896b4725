// Keyboard break: SIGINT, SIGTERM, SIGHUP and SIGQUIT on Unix, Ctrl-C,
// Ctrl-Break and closing the console window on Windows, end the run at once
// with exit code 255, after the console is given back (key mode restored,
// cursor shown, on Windows also the code page) and the unfinished temporary
// files are removed. Nothing else is cleaned up. The handler only reads what
// is registered here. A break that the parent process set to be ignored
// (nohup, trap '' HUP) stays ignored.
//
// Once breaks are deferred (the record loop and what follows it), a break
// only raises the break flag: the run stops at its next look at the flag,
// writes out the report and the list, and ends the same way itself. A second
// break, or a run still going kBreakGraceSeconds after the first (a write
// that hangs), ends at once as before.
#pragma once

#ifndef _WIN32
#include <signal.h>
#include <termios.h>
#endif

#include <atomic>

namespace talsift {

void InstallBreakHandlers();

inline constexpr unsigned kBreakGraceSeconds = 2;
void DeferBreaks();
// True once a deferred break has come.
const std::atomic<bool>& BreakFlag();

#ifdef _WIN32
// The console input whose mode the handler restores while a key is read.
void RegisterKeyMode(void* input, unsigned long saved_mode);
void ClearKeyMode();
// The screen buffer on which the cursor is hidden right now, or none.
void NoteCursorHidden(void* screen, bool hidden, unsigned char percent);
// The output code page to give back, or 0 for none.
void RegisterCodePage(unsigned code_page);
#else
// The terminal whose key mode the handler restores, and whether the cursor
// is hidden on it right now.
void RegisterKeyMode(int tty_fd, const termios& saved);
void ClearKeyMode();
void NoteCursorHidden(int tty_fd, bool hidden);
#endif

// The temporary files the handler removes, a few at a time: Register gives
// the slot to clear, or -1 when the path does not fit.
int RegisterTemporaryFile(const char* path);
void ClearTemporaryFile(int slot);

// Holds the break handler off while a temporary file is created or renamed,
// so that it never sees one half registered: on Unix the break signals are
// blocked; on Windows, where the handler runs on a thread of its own, it
// waits for a lock. Nests.
class BreakSignalsBlocked {
 public:
  BreakSignalsBlocked();
  ~BreakSignalsBlocked();
  BreakSignalsBlocked(const BreakSignalsBlocked&) = delete;
  BreakSignalsBlocked& operator=(const BreakSignalsBlocked&) = delete;

 private:
#ifndef _WIN32
  sigset_t previous_;
#endif
};

}  // namespace talsift
