// What --changes prints: each station that tonight's OPER.NEW adds, drops
// or changes against the old one, as a line of text or a JSON object (JSON
// Lines), and the counts at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/options.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/word_charset.h"
#include "views/changes.h"
#include "views/why.h"

namespace talsift {

// The file the changes are made against: the OPER.NEW that stands, or the
// file of --changes=FILE, opened as the inputs are (never a FIFO or a
// device). No file and no refusal: no OPER.NEW stands, every station is
// new. A refusal: the line for standard error (without the program's name)
// on a file that cannot be read, or a FILE that is not there. The name of
// FILE is in the characters of `words`.
struct OldFile {
  std::unique_ptr<InputFile> file;
  std::string name;  // as the heading shows it
  std::optional<std::string> refusal;
};
OldFile OpenOldFile(const LongOptions& options, const WordCharset& words);

// The listing, as text in code page 437 or JSON Lines in UTF-8, to standard
// output: after each block the pass gives, or, held, all of it at Flush
// (a real run lists only once its files are in place).
class ChangesListing final : public ChangeSink {
 public:
  ChangesListing(Console& console, bool json, std::int32_t max_age, bool held);

  // The text's first line: what the stations are compared with, or that
  // no OPER.NEW stands. JSON has none.
  void Heading(const OldFile& old);
  std::string GoneDetail(const WhyRecord& record) const override;
  void Listed(const StationChange& change) override;
  void EndOfBlock() override;
  // The counts, the listing's last lines (text) or object (JSON).
  void Summary(const ChangeCounts& counts);
  // What is held, to standard output.
  void Flush();

 private:
  void Line(const std::string& line);

  Console& console_;
  bool json_;
  std::int32_t max_age_;
  bool held_;
  std::string old_name_;
  std::string block_;  // lines, each ended by '\n'
};

}  // namespace talsift
