// What a run and a preview both ask of OPER.ASC before its records, and of
// the OPER.NEW that stands: the exports that are refused, and the messages
// that say so.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <thread>

#include "app/standard_error.h"
#include "pipeline/record_pass.h"
#include "platform/files.h"

namespace talsift {

inline constexpr char kMissingExport[] = "-File OPER.ASC not found -program halted!";
inline constexpr char kUtf8Export[] = "-File OPER.ASC is encoded in UTF-8, not code page 437 -program halted!";

// The stop an export earns at its title line, or null for one that goes on.
const char* TitleLineStop(TitleLine title);

// An export refused for what its first 64 KiB show: the stop line, and the
// line that tells how to convert the export.
struct SampleRefusal {
  const char* stop;
  const char* advice;
};

// An export that an editor or a script saved as UTF-8 (read as code page
// 437, every letter beyond ASCII would shift the columns behind it, and
// dates and names would be cut apart), or whose lines end in CR alone (read
// as one line, its records would all be lost in it), as its first 64 KiB
// tell; nothing for an export to go on with. Read before the prompt, which
// such an export never gets.
std::optional<SampleRefusal> RefusalBySample(InputFile& file);

// The OPER.NEW that stands, as a run finds it before its records.
struct StandingOperNew {
  // Its lines after the first, which is the title line a run writes there;
  // nothing when there is none or it cannot be read.
  std::optional<std::uint64_t> records;
  // Something stands under the name that cannot be opened or read to the
  // end (a FIFO, a device, a read error): it is named on standard error,
  // and nothing is compared with it.
  bool unreadable = false;
};

// The records of the OPER.NEW that stands, for the run and the preview
// alike, counted beside the record pass, on a thread of its own with
// own_thread (or at once, on this one, without, or when the system gives
// no thread): begun when made, taken by Result, which names on `errors`
// what stands there and cannot be read (the run goes on without it), on
// the thread that takes it. Unless taken or dropped, it is taken when it
// goes (a failure of the pass is said after it).
class StandingCount {
 public:
  StandingCount(StandardError& errors, bool own_thread);
  ~StandingCount();
  StandingCount(const StandingCount&) = delete;
  StandingCount& operator=(const StandingCount&) = delete;

  StandingOperNew Result();
  // The count ended and left unsaid, for a run that stops without a
  // comparison (a break in the record pass).
  void Drop();

 private:
  void Count();

  StandardError& errors_;
  std::optional<std::uint64_t> records_;
  InputProblem problem_;
  std::exception_ptr failure_;
  bool taken_ = false;
  std::thread thread_;
};

}  // namespace talsift
