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
//
// The renames that put the new OPER.LST and OPER.NEW in place are one step
// for a break: a break before it, however late, keeps both old files; once
// it has begun, a break cannot undo the run. It then still raises the flag,
// but the run goes on to its normal end and says kLateBreak there; a second
// break, or a run still going kBreakGraceSeconds after the first, ends it at
// once with exit code 0 after the same line.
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

// Called once both renames are done, with the breaks held off
// (BreakSignalsBlocked) since the run's last look at BreakFlag found none.
// The run has no other thread by then: a break that came meanwhile reaches
// it only when it lets the breaks through again, and counts as one after
// the renames. Renames that fail never get here: a break then ends the run
// as before them.
void NewFilesInPlace();
// True when a break came after NewFilesInPlace and this has not been
// true before: the run then says kLateBreak itself, once; an end at once
// after this call no longer does.
bool LateBreakToSay();
inline constexpr char kLateBreak[] = "the break came after the new files were in place; they stay";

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
// the slot to clear, or -1 when the path does not fit. Only a temporary file
// with a name is registered: one without (O_TMPFILE) goes with the process,
// and is registered once it is given its name.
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
