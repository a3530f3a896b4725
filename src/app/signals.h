// Keyboard break: SIGINT, SIGTERM and SIGHUP end the run at once with exit
// code 255, after the terminal is given back (key mode restored, cursor
// shown) and an unfinished temporary OPER.NEW is removed. Nothing else is
// cleaned up. The handler only reads what is registered here.
#pragma once

#include <signal.h>
#include <termios.h>

namespace talsift {

void InstallBreakHandlers();

// The terminal whose key mode the handler restores, and whether the cursor
// is hidden on it right now.
void RegisterKeyMode(int tty_fd, const termios& saved);
void ClearKeyMode();
void NoteCursorHidden(int tty_fd, bool hidden);

// The temporary file the handler removes.
void RegisterTemporaryFile(const char* path);
void ClearTemporaryFile();

// Blocks the break signals while a temporary file is created or renamed, so
// that the handler never sees it half registered.
class BreakSignalsBlocked {
 public:
  BreakSignalsBlocked();
  ~BreakSignalsBlocked();
  BreakSignalsBlocked(const BreakSignalsBlocked&) = delete;
  BreakSignalsBlocked& operator=(const BreakSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace talsift
