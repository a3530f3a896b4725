// Every exit code the program gives: a run that did its job, the help
// screen, a break, and the stops on a failure, from sysexits.h where one
// fits. A failed file operation gives the system's error number (see
// ExitCodeForError), out of memory ENOMEM.
#pragma once

#include <cerrno>

namespace talsift {

// a run that did its job, the answer N at the prompt, a /T outside its hour,
// a break once the new files were in place
inline constexpr int kExitDone = 0;
inline constexpr int kExitHelp = 1;  // the help screen
// a break (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT) before the new files were in place
inline constexpr int kExitBreak = 255;
inline constexpr int kExitOutOfMemory = ENOMEM;  // 12
// no terminal to answer the prompt and no /A, a long word given wrongly, a /D not taken under /A
inline constexpr int kExitUsage = 64;
inline constexpr int kExitDataError = 65;  // an export that gives no OPER.NEW, or a run the drop guard stops
inline constexpr int kExitNoInput = 66;    // no OPER.ASC that can be read
// standard input, output or error closed, and nothing at all to open in its place
inline constexpr int kExitOsError = 71;
// a backup of the standing OPER.NEW (--backup) that cannot be made
inline constexpr int kExitCantCreate = 73;
inline constexpr int kExitIoError = 74;   // standard output could not be written
inline constexpr int kExitTryAgain = 75;  // another run works in the directory, or the export changed while read
inline constexpr int kExitNoPermission = 77;

// Every orderly stop of a run throws this, with its exit code; everything
// the stop needed is done.
struct RunStop {
  int exit_code;
};

}  // namespace talsift
