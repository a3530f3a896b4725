// The refused exports, and the records of the OPER.NEW that stands.
#include "app/export_checks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>

#include "support/encoding.h"

namespace talsift {

namespace {

// After the cause, when the OPER.NEW that stands cannot be opened or read.
constexpr char kStandingUnreadable[] = "; cannot be read, not compared";
constexpr char kNoTitleLine[] = "-File OPER.ASC has no title line -program halted!";
constexpr char kCrAlone[] = "-File OPER.ASC has lines ending in CR alone -program halted!";
// How the sysop converts such an export: into a file beside it, which takes
// the export's name only when iconv has converted every character. A
// byte-order mark has no place in code page 437 and is cut off first.
constexpr char kConvertUtf8[] = "convert it with: iconv -f UTF-8 -t CP437 OPER.ASC >OPER.437 && mv OPER.437 OPER.ASC";
constexpr char kConvertUtf8WithMark[] =
    "convert it with: tail -c +4 OPER.ASC | iconv -f UTF-8 -t CP437 >OPER.437 && mv OPER.437 OPER.ASC";
// And an export whose lines end in CR alone: awk in the C locale takes
// each CR as the end of a record, whatever the bytes between (code page
// 437 included), and writes it back with CR LF; a last line without its
// CR gets one too, and a Ctrl-Z at the end stays padding on a line of its
// own.
constexpr char kConvertCrAlone[] =
    R"(convert it with: LC_ALL=C awk 'BEGIN { RS = "\r"; ORS = "\r\n" } 1' OPER.ASC >OPER.CRLF && mv OPER.CRLF OPER.ASC)";

// The records of the OPER.NEW that stands, opened as the inputs are, in one
// pass over its line ends. A file that cannot be opened gives nothing
// (problem says why); a failed read is a FileError.
std::optional<std::uint64_t> StandingRecords(InputProblem& problem) {
  const std::unique_ptr<InputFile> file = InputFile::Open("OPER.NEW", problem);
  if (!file) return std::nullopt;
  constexpr std::size_t kBlockSize = 1 << 20;
  const std::unique_ptr<char[]> block(new char[kBlockSize]);
  std::uint64_t records = 0;
  bool in_title = true;
  char last = '\n';
  for (std::size_t got; (got = file->Read(block.get(), kBlockSize)) > 0;) {
    const char* from = block.get();
    const char* const end = from + got;
    last = end[-1];
    if (in_title) {
      const void* lf = std::memchr(from, '\n', got);
      if (lf == nullptr) continue;
      in_title = false;
      from = static_cast<const char*>(lf) + 1;
    }
    records += static_cast<std::uint64_t>(std::count(from, end, '\n'));
  }
  // A last record without its line end counts all the same.
  if (!in_title && last != '\n') ++records;
  return records;
}

}  // namespace

const char* TitleLineStop(TitleLine title) {
  switch (title) {
    case TitleLine::kCopied:
      break;
    case TitleLine::kMissing:
      return kNoTitleLine;
    case TitleLine::kCrAlone:
      return kCrAlone;
  }
  return nullptr;
}

std::optional<SampleRefusal> RefusalBySample(InputFile& file) {
  const std::unique_ptr<char[]> sample(new char[kEncodingSampleSize]);
  const std::string_view start(sample.get(), file.ReadStart(sample.get(), kEncodingSampleSize));
  if (LooksUtf8(start)) {
    return SampleRefusal{kUtf8Export, StartsWithByteOrderMark(start) ? kConvertUtf8WithMark : kConvertUtf8};
  }
  if (TitleLineEndsInCrAlone(start)) return SampleRefusal{kCrAlone, kConvertCrAlone};
  return std::nullopt;
}

namespace {

// The records, or the problem that kept them from being counted.
std::optional<std::uint64_t> CountOrProblem(InputProblem& problem) {
  try {
    return StandingRecords(problem);
  } catch (const FileError& failure) {
    // A dying disk under the old OPER.NEW is no reason to keep the new
    // one from the host: the run goes on without the comparison.
    problem.error = failure.Error();
    problem.cause = std::strerror(failure.Error());
  }
  return std::nullopt;
}

StandingOperNew Outcome(const std::optional<std::uint64_t>& records, const InputProblem& problem,
                        StandardError& errors) {
  if (records) return {.records = records};
  if (problem.error == ENOENT) return {};
  errors.Say("OPER.NEW: " + problem.cause + kStandingUnreadable);
  return {.records = std::nullopt, .unreadable = true};
}

}  // namespace

StandingCount::StandingCount(StandardError& errors, bool own_thread) : errors_(errors) {
  if (!own_thread) {
    Count();
    return;
  }
  try {
    thread_ = std::thread([this] { Count(); });
  } catch (const std::system_error&) {
    Count();
  }
}

StandingCount::~StandingCount() {
  if (taken_) return;
  try {
    Result();
  } catch (...) {
    // Going with a failure of its own on the way: the count is dropped.
  }
}

void StandingCount::Count() {
  try {
    records_ = CountOrProblem(problem_);
  } catch (...) {
    // Out of memory: the caller's to end with, as if it had counted.
    failure_ = std::current_exception();
  }
}

void StandingCount::Drop() {
  if (thread_.joinable()) thread_.join();
  taken_ = true;
}

StandingOperNew StandingCount::Result() {
  if (thread_.joinable()) thread_.join();
  taken_ = true;
  if (failure_) std::rethrow_exception(failure_);
  return Outcome(records_, problem_, errors_);
}

}  // namespace talsift
