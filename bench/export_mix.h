// The record mix of a realistic host export, shared by the export generator
// and the micro-benchmarks.
//
// The same count, seed and day give the same bytes on every platform: the mix
// has its own random numbers (splitmix64) and its own calendar, and never uses
// a standard distribution, whose output differs between library versions.
//
// It imitates a host that has run for ten years: stations of many countries,
// most of them heard once or twice (under several SSIDs, now and then
// portable), a few regulars heard under many SSIDs; names and QTHs typed by
// the operators in every form the name and QTH cleaning handle, umlauts as
// code page 437 bytes; most last connects in the last month, the rest spread
// over ten years; a little junk, some unreadable dates, some empty lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talsift::bench {

// Days since 1970-01-01 of a Gregorian date.
std::int64_t DaysFromCivil(int year, unsigned month, unsigned day);
// "YYYY-MM-DD" as days since 1970-01-01; false when it is no real date.
bool ParseDay(std::string_view text, std::int64_t& days);

inline constexpr std::int64_t kDefaultToday = 20809;  // 2026-12-22

class ExportMix {
 public:
  // count is the number of record lines the export will have; it sizes the
  // station pool, so that a bigger export holds proportionally more stations.
  ExportMix(std::uint64_t count, std::uint64_t seed, std::int64_t today);

  // The longest record line, without its line end.
  static constexpr std::size_t kMaxLine = 126;

  // The preamble lines and the column-title line, each ending in CR LF.
  std::string Preamble() const;
  // Writes the next record line, without line end, to out (room for
  // kMaxLine bytes) and returns its length; 0 is an empty line.
  std::size_t NextRecord(char* out);
  // LOCKOUT.LST: a few hundred lines, CR LF, some invalid, some with remarks.
  std::string LockoutList() const;

 private:
  std::uint64_t count_;
  std::uint64_t seed_;
  std::int64_t today_;
  std::uint64_t stations_;
  std::uint64_t regulars_;
  std::uint64_t state_;
};

}  // namespace talsift::bench
