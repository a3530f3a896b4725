// The record loop on many threads gives what it gives on one, byte for byte:
// on a generated export of every kind of record, on records placed on the
// edges of the chunks that the threads share out, and when the run is broken
// off in the middle. --threads=N is N threads in all, the run's own
// included. And a --threads value that cannot be taken stops the run before
// it touches anything.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/process.h"
#include "e2e/scratch_directory.h"
#include "export_mix.h"
#include "pipeline/record_pass.h"
#include "rules.h"

namespace talsift::testing {
namespace {

constexpr std::string_view kHeaderLarge = "TALSIFT (V1.09) -processing: OPER.ASC -12/22/26 -10:00:00 [L]\r\n";
const std::vector<std::string> kThreadCounts = {"--threads=1", "--threads=8"};

// The report's "Parameters: " entry lists every word in capitals, the
// thread word too.
std::string ParametersEntry(std::string words) {
  for (char& c : words) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "Parameters: " + words + "\r\n";
}

// A distinct valid callsign for each n below 1,757,600: DB0AAA, DC0AAA, ...
std::string Call(std::uint64_t n) {
  static constexpr char kSecond[] = "BCDFGHJKLM";
  std::string call = "D?0AAA";
  call[1] = kSecond[n % 10];
  n /= 10;
  call[2] = static_cast<char>('0' + n % 10);
  n /= 10;
  for (int k = 5; k >= 3; --k, n /= 26) call[static_cast<std::size_t>(k)] = static_cast<char>('A' + n % 26);
  return call;
}

// --- a generated export -------------------------------------------------

// Stations of many countries with SSIDs and repeat visits, names and QTHs to
// clean, old and unreadable dates, junk and empty lines, over many chunks,
// and the export's lockout list.
struct GeneratedExport {
  GeneratedExport() {
    constexpr std::uint64_t kRecords = 60'000;
    bench::ExportMix mix(kRecords, 7, bench::kDefaultToday);
    oper_asc = mix.Preamble();
    char line[bench::ExportMix::kMaxLine];
    for (std::uint64_t i = 0; i < kRecords; ++i) {
      oper_asc.append(line, mix.NextRecord(line));
      oper_asc += "\r\n";
    }
    lockout = mix.LockoutList();
  }
  std::string oper_asc, lockout;
};

// The files of a run without the cleaning, made from the rules of the
// export format alone (fuzz/rules.h, written apart from the checks).
Files ExpectedWithoutCleaning(const GeneratedExport& g, const std::string& parameters, int max_age) {
  using namespace talsift_fuzz;
  std::int64_t today = 0;
  ValidDateKey("20261222", today);
  const std::vector<std::string> locked = LockoutCalls(g.lockout, SIZE_MAX);
  std::string oper_new, oper_lst, entries;
  std::set<std::string, std::less<>> kept_keys;
  std::uint64_t processed = 0;
  bool in_records = false;
  for (std::string_view line : SplitLines(g.oper_asc)) {
    if (!in_records) {
      if (IsColumnTitle(line)) {
        oper_new += std::string(line) + "\r\n";
        in_records = true;
      }
      continue;
    }
    ++processed;
    const std::string_view head = line.substr(0, kMaxLine);
    if (head.empty()) continue;
    const Age age = AgeOf(head, today, max_age);
    EXPECT_NE(age, Age::kOpen) << head;
    if (age != Age::kYoung) {
      const std::string key = DateKeyOf(head);
      std::int64_t day = 0;
      if (!ValidDateKey(key, day) && key != "0000") {
        const std::string start = "Datum_Greg ! " + key;
        entries += start + std::string(head.substr(0, kMaxEntry - start.size())) + "\r\n";
      }
      entries += Rejection(kAgePrefix, head) + "\r\n";
      continue;
    }
    const std::string_view key = CallsignKeyOf(head);
    if (!PlausibleCallsign(key)) {
      entries += Rejection("-Call      :", head) + "\r\n";
    } else if (Contains(locked, key)) {
      entries += Rejection("-Lock      :", head) + "\r\n";
    } else if (!kept_keys.insert(std::string(key)).second) {
      entries += Rejection("-DoubleCall:", head) + "\r\n";
    } else {
      oper_new += std::string(line) + "\r\n";
      oper_lst += std::string(FirstWord(head)) + "\r\n";
    }
  }
  const std::string report = std::string(kHeaderLarge) + ParametersEntry(parameters) + " \r\n" +
                             (locked.empty() ? "-Exclude-Mode OFF" : "-Exclude-Mode=ON") + "\r\n \r\n" + entries +
                             Counts(processed, kept_keys.size());
  return {{"OPER.ASC", g.oper_asc},
          {"LOCKOUT.LST", g.lockout},
          {"OPER.NEW", oper_new},
          {"OPER.LST", oper_lst},
          {"OPER.RPT", report}};
}

struct Outcome {
  ChildResult result;
  Files files;
};

Outcome RunOn(const GeneratedExport& g, std::vector<std::string> args) {
  Directory dir;
  dir.Put("OPER.ASC", g.oper_asc);
  dir.Put("LOCKOUT.LST", g.lockout);
  Outcome o;
  o.result = RunTalsiftIn(dir.Options(std::move(args)));
  o.files = DirectoryContents(dir.path);
  return o;
}

TEST(Threads, AGeneratedExportGivesTheSameFilesOnOneThreadAndOnEight) {
  static const GeneratedExport g;
  // What the run says on standard error of the lines of LOCKOUT.LST it skips.
  const std::string lockout_lines = talsift_fuzz::LockoutWarnings(&g.lockout);
  // With it, the runs are held against each other.
  std::vector<Outcome> cleaned;
  std::string saved_list;
  for (const std::string& threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    // Without the cleaning the rules alone say what every file holds.
    const Files expected = ExpectedWithoutCleaning(g, "/A /E /L /RL /D30 " + threads, 30);
    saved_list = expected.at("OPER.LST");
    const Outcome plain = RunOn(g, {"/A", "/E", "/L", "/RL", "/D30", threads});
    EXPECT_EQ(plain.result.exit_code, 0);
    EXPECT_EQ(plain.result.err, lockout_lines);
    EXPECT_EQ(FilesDifference(plain.files, expected), "");

    cleaned.push_back(RunOn(g, {"/A", "/N", "/Q", "/E", "/L", "/RL", "/D30", threads}));
    EXPECT_EQ(cleaned.back().result.exit_code, 0);
    EXPECT_EQ(cleaned.back().result.err, lockout_lines);
  }
  EXPECT_EQ(cleaned[1].result.out, cleaned[0].result.out);
  // The same files, but for the thread word in the report's entry.
  const std::string one = ParametersEntry("/A /N /Q /E /L /RL /D30 " + kThreadCounts[0]);
  const std::string eight = ParametersEntry("/A /N /Q /E /L /RL /D30 " + kThreadCounts[1]);
  std::string& report = cleaned[0].files["OPER.RPT"];
  const std::size_t at = report.find(one);
  ASSERT_NE(at, std::string::npos) << report.substr(0, 200);
  report.replace(at, one.size(), eight);
  EXPECT_EQ(FilesDifference(cleaned[1].files, cleaned[0].files), "");
  // The cleaning drops more than the rules above, never fewer.
  EXPECT_LT(cleaned[0].files["OPER.LST"].size(), saved_list.size());
}

// An export of about `bytes` bytes: the title line and records of distinct
// stations, every one kept.
std::string ExportOfSize(std::size_t bytes) {
  std::string oper_asc = std::string(kColumnTitle) + "\r\n";
  for (std::uint64_t i = 0; oper_asc.size() < bytes; ++i) {
    oper_asc += RecordLine(Call(i), "Hans", "Berlin", "20-Dec-2026") + "\r\n";
  }
  return oper_asc;
}

// --threads=N is N threads at most, the run's own included: a run or a
// preview starts N - 1 more, 1 none; the default is one per core, at most
// the 16 a value may ask for. An export below 512 KiB is done on the run's
// thread alone, and one of few chunks starts no more judging threads than
// it has chunks, beside the three others (the run's and two writers).
// Counted by the preload library of the fault tests.
TEST(Threads, NThreadsAreTheRunsOwnAndNMinusOneMore) {
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  // Chunks enough for all 16 threads, and 4.
  const std::string large = ExportOfSize(14 * kChunkSize - kChunkSize / 2);
  const std::string few_chunks = ExportOfSize(4 * kChunkSize - kChunkSize / 2);
  struct Case {
    std::vector<std::string> words;
    const std::string* oper_asc;
    unsigned started;
  };
  const Case cases[] = {
      {{"/A", "/N", "/Q", "/E", "/L", "/RL", "/D30", "--threads=1"}, &large, 0},
      {{"/A", "/N", "/Q", "/E", "/L", "/RL", "/D30", "--threads=2"}, &large, 1},
      {{"/A", "/L", "--threads=5"}, &large, 4},
      {{"/A", "/N", "/Q", "/E", "/L", "/RL", "/D30", "--threads=16"}, &large, 15},
      {{"/A", "/N", "/Q", "/L"}, &large, cores - 1},
      {{"/A", "/N", "/Q", "/E", "/L", "/RL", "/D30", "--threads=16"}, &few_chunks, 4 + 3 - 1},
      {{"/A", "/N", "/Q", "/E", "/L", "/RL", "/D30", "--threads=16"}, &kSmallExport, 0},
      {{"/A", "/N", "/Q", "/L"}, &kSmallExport, 0},
      {{"--preview", "/N", "/Q", "--threads=1"}, &large, 0},
      {{"--preview", "/N", "/Q", "--threads=2"}, &large, 1},
      {{"--preview", "/N", "/Q", "--threads=16"}, &large, 15},
      // The count of a standing OPER.NEW keeps its thread from 2 on.
      {{"--preview", "/N", "/Q", "--threads=16"}, &kSmallExport, 1},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& w : c.words) words += w + " ";
    SCOPED_TRACE(words + std::to_string(c.oper_asc->size()) + " bytes");
    Directory dir;
    dir.Put("OPER.ASC", *c.oper_asc);
    ChildOptions options = dir.Options(c.words);
    options.preload = TALSIFT_FAULTS_LIBRARY;
    const std::string count = dir / "threads.started";
    options.environment.push_back("TALSIFT_THREADS_STARTED=" + count);

    const ChildResult result = RunTalsiftIn(options);

    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(ReadFile(count), std::to_string(c.started));
  }
}

// --- records on the edges of the chunks ---------------------------------

// Records of 129 characters and a line end, so that the first chunk ends
// inside a record: the chunks hold whole lines, and the first after the
// column-title line starts at it and holds kChunkSize bytes at most.
TEST(Threads, RecordsOnTheEdgesOfTheChunksAreTakenInTheirOrder) {
  constexpr std::size_t kLineBytes = 131;
  static_assert(kChunkSize % kLineBytes != 0, "a record must straddle the end of the first chunk");
  constexpr std::size_t kLastInFirstChunk = kChunkSize / kLineBytes - 1;
  constexpr std::size_t kRecords = 3 * kChunkSize / kLineBytes;
  const auto record = [](const std::string& call) { return RecordLine(call, "Hans", "Berlin", "20-Dec-2026", " 73"); };
  const std::string long_tail(600'000, 'x');  // more than two chunks
  std::vector<std::string> records, kept, calls, entries;
  for (std::size_t i = 0; i < kRecords; ++i) records.push_back(record(Call(i)));
  // The last whole record of the first chunk, then a record of the same
  // callsign across the chunks' edge; the first record again, in the last
  // chunk; a line longer than a chunk, kept, and then again, dropped.
  records[kLastInFirstChunk] = record("G4ABCD");
  records[kLastInFirstChunk + 1] = record("G4ABCD-2");
  records[kRecords - 10] = record(Call(0) + "-7");
  records[kRecords / 2] = record("G4LONG") + long_tail;
  records[kRecords / 2 + 5] = record("G4LONG-1") + long_tail;
  ASSERT_EQ(records[0].size() + 2, kLineBytes);
  for (const std::string& r : records) {
    const std::string call = r.substr(0, r.find(' '));
    if (call == "G4ABCD-2" || call == Call(0) + "-7" || call == "G4LONG-1") {
      entries.push_back(("-DoubleCall:" + r).substr(0, 77));
      continue;
    }
    kept.push_back(r);
    calls.push_back(call);
  }
  const std::string title(kColumnTitle);
  const std::string oper_asc = Crlf({title}) + Crlf(records);
  for (const std::string& threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    const Files expected = {
        {"OPER.ASC", oper_asc},
        {"OPER.NEW", Crlf({title}) + Crlf(kept)},
        {"OPER.LST", Crlf(calls)},
        {"OPER.RPT", std::string(kHeaderLarge) + ParametersEntry("/A /L /RL " + threads) +
                         " \r\n-Exclude-Mode OFF\r\n \r\n" + Crlf(entries) + Counts(records.size(), kept.size())}};
    Directory dir;
    dir.Put("OPER.ASC", oper_asc);
    const ChildResult result = RunTalsiftIn(dir.Options({"/A", "/L", "/RL", threads}));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
  }
}

// --- a break in the middle ----------------------------------------------

// Kept records and dropped ones in turn. A break in the middle ends the run
// with 255; the report holds the entries of the first records, each whole,
// in their order, without a gap; OPER.NEW and OPER.LST are not made. That
// they are those of every record taken is held in the record loop's tests,
// which can see how far the loop went.
TEST(Threads, ABreakLeavesTheReportWholeUpToWhereTheRunStopped) {
  constexpr std::uint64_t kPairs = 1'200'000;
  std::string oper_asc = std::string(kColumnTitle) + "\r\n";
  std::string all_entries;
  for (std::uint64_t i = 0; i < kPairs; ++i) {
    oper_asc += RecordLine(Call(i), "Hans", "Berlin", "20-Dec-2026") + "\r\n";
    const std::string dropped = std::string(1, 'X') + std::to_string(i);  // no date: too old
    oper_asc += dropped + "\r\n";
    all_entries += "-Age>MaxAge:" + dropped + "\r\n";
  }
  const std::string source = MakeTempDir();
  WriteFile(source + "/OPER.ASC", oper_asc);
  for (const std::string& threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    const std::string opening =
        std::string(kHeaderLarge) + ParametersEntry("/A /L /RL " + threads) + " \r\n-Exclude-Mode OFF\r\n \r\n";
    Directory dir;
    std::error_code linked;
    std::filesystem::create_hard_link(source + "/OPER.ASC", dir.path + "/OPER.ASC", linked);
    if (linked) dir.Put("OPER.ASC", oper_asc);
    const StartedChild child = StartTalsiftIn(dir.Options({"/A", "/L", "/RL", threads}));
    // The report grows at each redraw of the counters: once it holds
    // entries of records, the loop is running.
    bool running = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!running && std::chrono::steady_clock::now() < give_up) {
      struct stat info {};
      running =
          stat((dir.path + "/OPER.RPT").c_str(), &info) == 0 && static_cast<std::size_t>(info.st_size) > opening.size();
      if (!running) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child.pid, running ? SIGTERM : SIGKILL);
    const ChildResult result = WaitForTalsift(child);
    ASSERT_TRUE(running) << "the report never grew";
    ASSERT_NE(result.exit_code, 0) << "the run ended before the break; the export is too small for this machine";

    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.err, "");
    Files left = DirectoryContents(dir.path);
    const std::string report = left["OPER.RPT"];
    ASSERT_GE(report.size(), opening.size());
    const std::string entries = report.substr(opening.size());
    EXPECT_EQ(report.substr(0, opening.size()), opening);
    EXPECT_EQ(entries, all_entries.substr(0, entries.size()));
    EXPECT_TRUE(entries.empty() || entries.back() == '\n');
    EXPECT_LT(entries.size(), all_entries.size());
    left.erase("OPER.RPT");
    EXPECT_EQ(FilesDifference(left, {{"OPER.ASC", oper_asc}, {"OPER.BIN", ""}}), "");
  }
  RemoveTree(source);
}

// --- values that cannot be taken ----------------------------------------

TEST(Threads, AValueThatCannotBeTakenStopsTheRunBeforeItTouchesAnything) {
  const std::string oper_asc =
      std::string(kColumnTitle) + "\r\n" + RecordLine("DL1ABC", "Hans", "Berlin", "20-Dec-2026") + "\r\n";
  for (const char* word : {"--threads=0", "--threads=17", "--threads=", "--threads=eight", "--threads=-1",
                           "--threads=4x", "--threads=100", "--threads", "--THREADS=abc"}) {
    SCOPED_TRACE(word);
    Directory dir;
    dir.Put("OPER.ASC", oper_asc);
    dir.Put("OPER.NEW", "the old OPER.NEW\r\n");
    dir.Put("OPER.RPT", "the old report\r\n");
    const ChildResult result = RunTalsiftIn(dir.Options({"/A", "/RL", "/L", word}));
    EXPECT_EQ(result.exit_code, 64);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "talsift: " + std::string(word) + ": needs a whole number from 1 to 16, as in --threads=4\n");
    EXPECT_EQ(FilesDifference(
                  DirectoryContents(dir.path),
                  {{"OPER.ASC", oper_asc}, {"OPER.NEW", "the old OPER.NEW\r\n"}, {"OPER.RPT", "the old report\r\n"}}),
              "");
  }
}

}  // namespace
}  // namespace talsift::testing
