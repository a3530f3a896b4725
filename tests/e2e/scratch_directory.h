// A fresh directory for the runs of one test, and the little texts the
// end-to-end tests build their files from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/process.h"

namespace talsift::testing {

// The frozen clock of the runs: the day the test exports were taken.
inline constexpr char kToday[] = "2026-12-22 10:00:00";

// Removed with everything in it when the test ends.
class Directory {
 public:
  Directory() = default;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory() { RemoveTree(path); }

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

}  // namespace talsift::testing
