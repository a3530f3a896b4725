// A fresh directory for the runs of one test, and the little texts the
// end-to-end tests build their files from.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/process.h"

namespace talsift::testing {

// The frozen clock of the runs: the day the test exports were taken.
inline constexpr char kToday[] = "2026-12-22 10:00:00";

// Removed with everything in it when the test ends, even after a test made
// it read-only.
class Directory {
 public:
  Directory() = default;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory() {
    chmod(path.c_str(), 0700);
    RemoveTree(path);
  }

  std::string operator/(const std::string& name) const { return path + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) const { WriteFile(*this / name, bytes); }
  std::string Get(const std::string& name) const { return ReadFile(*this / name); }
  std::string Name() const { return std::filesystem::path(path).filename().string(); }

  // A run of the binary here, with the clock at kToday.
  ChildOptions Options(std::vector<std::string> args) const {
    ChildOptions options;
    options.directory = path;
    options.args = std::move(args);
    options.fake_time = kToday;
    return options;
  }
  ChildResult Run(std::vector<std::string> args) const { return RunTalsiftIn(Options(std::move(args))); }

  const std::string path = MakeTempDir();
};

// Every entry of a directory without opening anything but regular files: a
// FIFO would block the reader. Links show their target, not its content.
// The entries whose names begin with `skip` are left out.
inline Files Listing(const std::string& dir, const std::string& skip = "") {
  Files contents;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!skip.empty() && name.starts_with(skip)) continue;
    const std::filesystem::file_status status = std::filesystem::symlink_status(entry.path());
    if (std::filesystem::is_symlink(status)) {
      contents[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (std::filesystem::is_fifo(status)) {
      contents[name] = "<fifo>";
    } else if (std::filesystem::is_directory(status)) {
      contents[name] = "<dir>";
    } else {
      contents[name] = ReadFile(entry.path().string());
    }
  }
  return contents;
}

// The lines, each with CR LF.
inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& line : lines) s += line + "\r\n";
  return s;
}

// The two count entries that end a report.
inline std::string Counts(std::uint64_t processed, std::uint64_t saved) {
  return "Processed Records = " + std::to_string(processed) + "\r\nSaved Records     = " + std::to_string(saved) +
         "\r\n";
}

// The banner on standard output, its box in ASCII as the children's C
// locale shows it.
inline constexpr std::string_view kBanner =
    " \n"
    "          +-------------------------------------+ \n"
    "          | TALSIFT (V1.09) -29-07-92 -by QQ9ZZ | \n"
    "          +-------------------------------------+ \n";

// What a run with /A /L, /RS when `report`, and no other word shows on
// standard output before the record loop: the banner and the summary.
inline std::string AutoListSummary(bool report) {
  return std::string(kBanner) +
         (report ? "Report_Mode  = ON  -Writing a small report for debugging purposes\n"
                 : "Report_Mode  = OFF -Not writing any report\n") +
         "Auto_Mode    = ON  -No Stops, no keyboard action required\n"
         "Beep         = OFF -No tone signals\n"
         "Exclude_Mode = OFF -Not excluding any calls\n"
         "Make_Liste   = ON  -Built List accepted Calls\n"
         "Name_Check   = OFF -Operator Names left as found in OPER.ASC\n"
         "QTH_Check    = OFF -QTH not checked or changed\n"
         "Max_Age      = 20  -Max. Number of 'No-Connect-Days'\n"
         " \n";
}

// The final statistics on standard output, with the reload hint.
inline std::string Statistics(std::uint64_t processed, std::uint64_t saved) {
  return "                Processed Records = " + std::to_string(processed) +
         "\n                Saved Records     = " + std::to_string(saved) +
         "\n       Now execute RELOAD OPER OPER.NEW TALSIFT.DAT\n";
}

// A small export of three records, one kept, one too old (kOld) and one a
// duplicate of the first (kDouble), and what a run with /A /L and Max_Age
// 20 on the clock at kToday makes of it.
inline const std::string kKept = RecordLine("DL1ABC", "Hans", "Berlin", "20-Dec-2026");
inline const std::string kOld = RecordLine("G4ABC", "John", "London", "27-Nov-2026");
inline const std::string kDouble = RecordLine("DL1ABC-2", "Hans", "Berlin", "21-Dec-2026");
inline const std::string kSmallExport = Crlf({"Preamble of the host", std::string(kColumnTitle), kKept, kOld, kDouble});
inline const std::string kSmallNew = Crlf({std::string(kColumnTitle), kKept});
inline constexpr char kSmallList[] = "DL1ABC\r\n";
// The header of a small report at kToday.
inline constexpr char kSmallReportHeader[] = "TALSIFT (V1.09) -processing: OPER.ASC -12/22/26 -10:00:00 [S]\r\n";
// The entries of a small report on kSmallExport after its opening lines:
// the two dropped records, then the counts.
inline const std::string kSmallReportDrops =
    Crlf({("-Age>MaxAge:" + kOld).substr(0, 77), ("-DoubleCall:" + kDouble).substr(0, 77)});
inline const std::string kSmallReportTail = kSmallReportDrops + Counts(3, 1);

}  // namespace talsift::testing
