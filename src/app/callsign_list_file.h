// The sysop's lists of callsigns in the working directory, LOCKOUT.LST
// among them.
#pragma once

#include <memory>

#include "app/standard_error.h"
#include "platform/files.h"
#include "rules/callsign.h"
#include "rules/callsign_lists.h"
#include "support/line_reader.h"

namespace talsift {

// One list file, opened as the inputs are (never through a FIFO or a
// device), whose lines go to ReadCallsignList or a loader built on it.
class CallsignListFile {
 public:
  // An absent file is a plain case; anything else that stands under `name`
  // and cannot be read is named on `errors`.
  CallsignListFile(const char* name, StandardError& errors);

  // Null when the file could not be opened.
  LineReader* Reader() const { return reader_.get(); }

 private:
  std::unique_ptr<InputFile> file_;
  std::unique_ptr<LineReader> reader_;
};

// LoadLockoutList on LOCKOUT.LST, which is opened only with exclude_mode
// on. What the list says of its lines goes to `errors`: under cron, with
// standard output thrown away, a lockout that is not in force must not pass
// unnoticed. On a terminal the lines stand below the banner, and the console
// moves past them. With lines, the line of LOCKOUT.LST that gives each key
// goes there.
void LoadLockoutFile(RunSettings& settings, LockoutTable& table, ReportSink& report, StandardError& errors,
                     KeyLines* lines = nullptr);

// With --keep (keep_asked), LoadKeepList on KEEP.LST, after the lockout list
// is loaded; a missing KEEP.LST is said on `errors` and keeps nobody. The
// keep list the checks are to use: null without --keep.
const KeepList* LoadKeepFile(bool keep_asked, const RunSettings& settings, const LockoutTable& lockout, KeepList& keep,
                             StandardError& errors);

}  // namespace talsift
