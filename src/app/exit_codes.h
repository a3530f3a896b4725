// The exit codes of a run that stops on a failure, from sysexits.h.
#pragma once

namespace talsift {

// no terminal to answer the prompt and no /A, a long word given wrongly, a /D not taken under /A
inline constexpr int kExitUsage = 64;
inline constexpr int kExitDataError = 65;  // an export that gives no OPER.NEW, or a run the drop guard stops
inline constexpr int kExitNoInput = 66;    // no OPER.ASC that can be read
// standard input, output or error closed, and nothing at all to open in its place
inline constexpr int kExitOsError = 71;
inline constexpr int kExitIoError = 74;   // standard output could not be written
inline constexpr int kExitTryAgain = 75;  // another run works in the directory, or the export changed while read
inline constexpr int kExitNoPermission = 77;

}  // namespace talsift
