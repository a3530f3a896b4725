// Micro-benchmarks of the per-record checks on lines of the export mix, the
// same lines talsift_generate writes, and of the once-per-run look at the
// export's encoding. The checks return their verdicts; where report entries
// are built, they go to a sink that discards them.
//
// The name, QTH and callsign checks see only lines that passed the age test,
// as in the record loop. Every benchmark copies the record line into the
// Text it works on first, as the record loop does; CopyLine measures that
// copy alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export_mix.h"
#include "rules/age.h"
#include "rules/callsign.h"
#include "rules/callsign_lists.h"
#include "rules/check_chain.h"
#include "rules/duplicates.h"
#include "rules/key_set.h"
#include "rules/name.h"
#include "rules/qth.h"
#include "rules/report_sink.h"
#include "rules/settings.h"
#include "support/cp437.h"
#include "support/encoding.h"
#include "support/line_reader.h"
#include "support/text.h"

namespace {

using talsift::Text;

class DiscardReport final : public talsift::ReportSink {
 public:
  void ReportWrite(std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
};

class DiscardWarnings final : public talsift::WarningSink {
 public:
  void Warn(std::string_view) override {}
};

constexpr std::uint64_t kSeed = 1;

talsift::RunSettings AllChecksOn() {
  talsift::RunSettings s;
  s.auto_mode = true;
  s.report_mode = true;
  s.large_report = true;
  s.exclude_mode = true;
  s.make_list = true;
  s.name_check = true;
  s.qth_check = true;
  s.max_age = 30;
  s.max_age_text = Text(std::string_view("30"));
  return s;
}

// Everything a check needs that lives for the whole run.
struct Fixture {
  talsift::RunSettings settings = AllChecksOn();
  DiscardReport report;
  talsift::MonthNames months;
  talsift::LockoutTable lockout;
  std::string lockout_text;

  explicit Fixture(std::uint64_t count) {
    talsift::FillMonthNames(months);
    lockout_text = talsift::bench::ExportMix(count, kSeed, talsift::bench::kDefaultToday).LockoutList();
    talsift::MemorySource source(lockout_text);
    talsift::LineReader reader(source);
    DiscardWarnings warnings;
    talsift::LoadLockoutList(&reader, settings, lockout, report, warnings);
  }

  talsift::ConnectAgeFilter AgeFilter() { return talsift::ConnectAgeFilter(months, "20261222", settings.max_age); }
};

// The first `count` record lines of an export of that many records, all of
// them or only those the age test keeps.
std::vector<std::string> MixLines(std::uint64_t count, bool only_young) {
  Fixture fixture(count);
  const talsift::ConnectAgeFilter age = fixture.AgeFilter();
  talsift::bench::ExportMix mix(count, kSeed, talsift::bench::kDefaultToday);
  std::vector<std::string> lines;
  char buffer[talsift::bench::ExportMix::kMaxLine];
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string_view line(buffer, mix.NextRecord(buffer));
    if (only_young && age.JudgeConnectAge(line) != talsift::Reason::kKept) continue;
    lines.emplace_back(line);
  }
  return lines;
}

const std::vector<std::string>& YoungLines() {
  static const std::vector<std::string> lines = MixLines(1 << 14, true);
  return lines;
}

const std::vector<std::string>& AllLines() {
  static const std::vector<std::string> lines = MixLines(1 << 14, false);
  return lines;
}

void CopyLine(benchmark::State& state) {
  const auto& lines = YoungLines();
  std::size_t i = 0;
  for (auto _ : state) {
    Text line(lines[i]);
    benchmark::DoNotOptimize(line);
    if (++i == lines.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CopyLine);

void JudgeConnectAge(benchmark::State& state) {
  Fixture fixture(1 << 14);
  const talsift::ConnectAgeFilter age = fixture.AgeFilter();
  const auto& lines = AllLines();
  std::size_t i = 0;
  for (auto _ : state) {
    Text line(lines[i]);
    benchmark::DoNotOptimize(age.JudgeConnectAge(line));
    if (++i == lines.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(JudgeConnectAge);

// A column check on the young lines, each on a fresh copy of its line.
template <talsift::Reason (*Check)(Text&, const talsift::RunSettings&)>
void ColumnCheck(benchmark::State& state) {
  Fixture fixture(1 << 14);
  const auto& lines = YoungLines();
  std::size_t i = 0;
  for (auto _ : state) {
    Text line(lines[i]);
    benchmark::DoNotOptimize(Check(line, fixture.settings));
    benchmark::DoNotOptimize(line);
    if (++i == lines.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ColumnCheck<talsift::CheckName>)->Name("CheckName");
BENCHMARK(ColumnCheck<talsift::CheckQTH>)->Name("CheckQTH");

// One pass over an export's young lines with a fresh set of accepted keys,
// so that the set grows as in a real run; the argument is the export's
// record count, and with it the number of distinct stations. The keys of
// the lines that pass go to the duplicate test together, as a chunk's do in
// the record loop.
void CheckCallsignWithDuplicateTest(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  Fixture fixture(count);
  const std::vector<std::string> lines = MixLines(count, true);
  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> duplicates;
  std::size_t distinct = 0;
  for (auto _ : state) {
    talsift::KeySet accepted;
    keys.clear();
    for (const std::string& line : lines) {
      Text key;
      if (talsift::CheckCallsign(line, key, fixture.settings, fixture.lockout) == talsift::Reason::kKept) {
        keys.push_back(talsift::PackKey(key));
      }
    }
    talsift::FindDuplicates(keys, accepted, duplicates);
    benchmark::DoNotOptimize(duplicates.data());
    distinct = accepted.size();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
  state.counters["distinct_keys"] = static_cast<double>(distinct);
}
BENCHMARK(CheckCallsignWithDuplicateTest)->Arg(1 << 12)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The whole chain of the full run (/N /Q /E /RL /D30) over every line of an
// export, with the report entries of the verdicts, then the duplicate test
// on the keys of the lines it keeps, without the files.
void CheckChain(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  Fixture fixture(count);
  const talsift::ConnectAgeFilter age = fixture.AgeFilter();
  const talsift::LineChecks checks{fixture.settings, age, fixture.lockout};
  const std::vector<std::string> lines = MixLines(count, false);
  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> duplicates;
  std::size_t saved = 0;
  for (auto _ : state) {
    talsift::KeySet accepted;
    keys.clear();
    for (const std::string& raw : lines) {
      const talsift::Verdict v = talsift::JudgeLine(std::string_view(raw).substr(0, 255), checks);
      talsift::ReportVerdict(v, checks, fixture.report);
      if (v.reason == talsift::Reason::kKept) keys.push_back(talsift::PackKey(v.key));
      benchmark::DoNotOptimize(v);
    }
    talsift::FindDuplicates(keys, accepted, duplicates);
    saved = keys.size() - duplicates.size();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
  state.counters["saved"] = static_cast<double>(saved);
}
BENCHMARK(CheckChain)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The look at the encoding of OPER.ASC, once per run: the first 64 KiB of
// an export as the host writes it (code page 437, decided at the first
// umlaut), as an editor saves it in UTF-8, and in plain ASCII, which must be
// read to the end.
enum class Encoding { kCp437, kUtf8, kAscii };

std::string EncodingSample(Encoding encoding) {
  talsift::bench::ExportMix mix(1 << 14, kSeed, talsift::bench::kDefaultToday);
  std::string cp437 = mix.Preamble();
  char buffer[talsift::bench::ExportMix::kMaxLine];
  while (cp437.size() < talsift::kEncodingSampleSize) {
    cp437.append(buffer, mix.NextRecord(buffer));
    cp437 += "\r\n";
  }
  std::string sample;
  switch (encoding) {
    case Encoding::kCp437:
      sample = cp437;
      break;
    case Encoding::kUtf8:
      talsift::AppendCp437AsUtf8(cp437, sample);
      break;
    case Encoding::kAscii:
      for (char c : cp437) sample += static_cast<unsigned char>(c) < 128 ? c : 'e';
      break;
  }
  sample.resize(talsift::kEncodingSampleSize);
  return sample;
}

void LooksUtf8(benchmark::State& state, Encoding encoding) {
  const std::string sample = EncodingSample(encoding);
  for (auto _ : state) benchmark::DoNotOptimize(talsift::LooksUtf8(sample));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sample.size()));
}
BENCHMARK_CAPTURE(LooksUtf8, cp437, Encoding::kCp437)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LooksUtf8, utf8, Encoding::kUtf8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LooksUtf8, ascii, Encoding::kAscii)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
