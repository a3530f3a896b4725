// --preview and --max-drop on the built binary: the Max_Age table against
// real runs with each /D, a directory the preview leaves exactly as it was,
// the JSON object parsed, the drop guard over and under its limit, and the
// preview's word on it against the real run's result (--json).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process.h"
#include "e2e/scratch_directory.h"
#include "e2e/strict_json.h"
#include "export_mix.h"

namespace talsift::testing {
namespace {

namespace fs = std::filesystem;

// The golden case's export: every reason at least once, its counts known
// by hand (see tests/e2e/cases/preview-counts-by-reason).
void PutCountsCase(const Directory& dir) {
  const fs::path in = fs::path(TALSIFT_E2E_CASES) / "preview-counts-by-reason" / "in";
  for (const char* name : {"OPER.ASC", "LOCKOUT.LST"}) dir.Put(name, ReadFile(in / name));
}

// "Saved Records     = N" of a run's statistics.
long long SavedRecords(const std::string& out) {
  const std::string label = "Saved Records     = ";
  const std::size_t at = out.find(label);
  if (at == std::string::npos) return -1;
  return std::stoll(out.substr(at + label.size()));
}

// OPER.ASC and LOCKOUT.LST of the benchmarks' mix; the export as written.
std::string PutGeneratedExport(const Directory& dir, int records, std::uint64_t seed) {
  bench::ExportMix mix(static_cast<std::uint64_t>(records), seed, bench::kDefaultToday);
  std::string text = mix.Preamble();
  std::string line(bench::ExportMix::kMaxLine, ' ');
  for (int i = 0; i < records; ++i) {
    text.append(line.data(), mix.NextRecord(line.data()));
    text += "\r\n";
  }
  dir.Put("OPER.ASC", text);
  dir.Put("LOCKOUT.LST", mix.LockoutList());
  return text;
}

// The lines of a file, without their CR LF.
std::vector<std::string> CrlfLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

TEST(Preview, MaxAgeTableEqualsTheSavedRecordsOfRealRunsWithEachD) {
  Directory dir;
  PutGeneratedExport(dir, 30000, 7);
  // /D45 is in force: its row comes in between; the slash words are the
  // same in the preview and the runs.
  const std::vector<std::string> checks = {"/N", "/Q", "/E"};
  std::vector<std::string> args = {"--preview", "--json", "/D45"};
  args.insert(args.end(), checks.begin(), checks.end());
  const ChildResult preview = dir.Run(args);
  ASSERT_EQ(preview.exit_code, 0) << preview.err;
  const Json::Value figures = ParseJson(preview.out);
  const Json::Value& table = figures["max_age_table"];
  ASSERT_EQ(table.size(), 9u);
  std::vector<int> ages;
  for (const Json::Value& row : table) {
    const int max_age = row["max_age"].asInt();
    ages.push_back(max_age);
    SCOPED_TRACE(max_age);
    std::vector<std::string> run = {"/A", "/D" + std::to_string(max_age)};
    run.insert(run.end(), checks.begin(), checks.end());
    const ChildResult real = dir.Run(run);
    ASSERT_EQ(real.exit_code, 0) << real.err;
    EXPECT_EQ(row["saved"].asLargestInt(), SavedRecords(real.out));
    if (max_age == 45) {
      EXPECT_EQ(figures["saved"].asLargestInt(), SavedRecords(real.out));
      EXPECT_NE(real.out.find("Processed Records = " + figures["processed"].asString() + "\n"), std::string::npos);
    }
  }
  EXPECT_EQ(ages, (std::vector<int>{7, 14, 20, 30, 45, 60, 90, 180, 365}));
  // The mix has stations heard under several SSIDs and at many ages: the
  // table is no flat line, so a tally that counted records instead of
  // callsigns, or the latest age instead of the least, would show.
  EXPECT_LT(table[0]["saved"].asLargestInt(), table[8]["saved"].asLargestInt());
}

// The report entries a run writes for a record that goes for `reason`, by
// their prefix: none for an empty line or a short name, the refused date
// key before the age entry of an unreadable date on a line that reaches
// the date columns, the lockout entry with /RL.
std::vector<std::string> EntriesFor(const std::string& reason, const std::string& line) {
  if (reason == "too_old") return {"-Age>MaxAge:"};
  if (reason == "unreadable_date") {
    if (line.size() < 116) return {"-Age>MaxAge:"};
    return {"Datum_Greg ! ", "-Age>MaxAge:"};
  }
  if (reason == "junk_name") return {"-Name      :"};
  if (reason == "junk_qth") return {"-QTH       :"};
  if (reason == "implausible_callsign") return {"-Call      :"};
  if (reason == "locked_out") return {"-Lock      :"};
  if (reason == "duplicate") return {"-DoubleCall:"};
  return {};
}

// --why gives every record the reason the run gives it: the records it
// does not list are OPER.NEW's, in their order, and the ones it lists have
// the run's report entries, in their order; its lines per reason are the
// preview's counts. With one thread and with eight.
TEST(Preview, WhyGivesEveryRecordTheReasonOfTheRun) {
  Directory dir;
  const std::vector<std::string> exported = CrlfLines(PutGeneratedExport(dir, 30000, 3));
  const std::size_t title = static_cast<std::size_t>(
      std::find_if(exported.begin(), exported.end(), [](const std::string& l) { return l.starts_with("Call "); }) -
      exported.begin());
  ASSERT_LT(title, exported.size());
  const std::vector<std::string> checks = {"/N", "/Q", "/E", "/D30"};
  for (const char* threads : {"--threads=1", "--threads=8"}) {
    SCOPED_TRACE(threads);
    std::vector<std::string> args = {"--preview", "--why", "--json", threads};
    args.insert(args.end(), checks.begin(), checks.end());
    const ChildResult why = dir.Run(args);
    ASSERT_EQ(why.exit_code, 0) << why.err;
    args.erase(args.begin() + 1);
    const Json::Value figures = ParseJson(dir.Run(args).out);

    std::map<std::size_t, std::string> reason_of;  // by line number
    std::map<std::string, long long> per_reason;
    std::istringstream listing(why.out);
    for (std::string text; std::getline(listing, text);) {
      const Json::Value record = ParseJson(text);
      const auto number = static_cast<std::size_t>(record["line"].asLargestUInt());
      ASSERT_GT(number, title + 1);
      ASSERT_LE(number, exported.size());
      const std::string reason = record["reason"].asString();
      // The key is the one of that very line.
      const std::string& line = exported[number - 1];
      EXPECT_NE(line.substr(0, 12).find(record["key"].asString()), std::string::npos) << text;
      if (reason == "duplicate") {
        EXPECT_LT(record["kept_line"].asLargestUInt(), number) << text;
      }
      EXPECT_TRUE(reason_of.emplace(number, reason).second) << text;
      ++per_reason[reason];
    }
    // The export holds every reason but kept, which --why does not list.
    EXPECT_EQ(per_reason.size(), 9u);
    for (const std::string& name : figures["reasons"].getMemberNames()) {
      EXPECT_EQ(per_reason[name], name == "kept" ? 0 : figures["reasons"][name].asLargestInt()) << name;
    }

    std::vector<std::string> run = {"/A", "/RL", threads};
    run.insert(run.end(), checks.begin(), checks.end());
    const ChildResult real = dir.Run(run);
    ASSERT_EQ(real.exit_code, 0) << real.err;
    // Columns 1-12 and 114 on are never rewritten.
    const auto unchanged = [](const std::string& line) {
      return line.substr(0, 12) + "|" + (line.size() > 113 ? line.substr(113) : std::string());
    };
    std::vector<std::string> kept, expected_entries;
    for (std::size_t number = title + 2; number <= exported.size(); ++number) {
      const std::string& line = exported[number - 1];
      const auto listed = reason_of.find(number);
      if (listed == reason_of.end()) {
        kept.push_back(unchanged(line));
        continue;
      }
      for (const std::string& prefix : EntriesFor(listed->second, line)) {
        expected_entries.push_back(prefix == "Datum_Greg ! " ? prefix : prefix + line.substr(0, 12));
      }
    }
    const std::vector<std::string> written = CrlfLines(dir.Get("OPER.NEW"));
    std::vector<std::string> saved;
    for (std::size_t i = 1; i < written.size(); ++i) saved.push_back(unchanged(written[i]));
    EXPECT_EQ(saved, kept);
    // The report's entries of records, each as its prefix and the callsign
    // column of its line.
    std::vector<std::string> entries;
    for (const std::string& entry : CrlfLines(dir.Get("OPER.RPT"))) {
      if (entry.starts_with("Datum_Greg ! ")) entries.push_back("Datum_Greg ! ");
      for (const char* prefix :
           {"-Age>MaxAge:", "-DoubleCall:", "-Name      :", "-QTH       :", "-Call      :", "-Lock      :"}) {
        if (entry.starts_with(prefix)) entries.push_back(entry.substr(0, 24));
      }
    }
    EXPECT_EQ(entries, expected_entries);
  }
}

struct Entry {
  std::string bytes;
  unsigned mode = 0;
  long long mtime_ns = 0;
  bool operator==(const Entry&) const = default;
};

std::map<std::string, Entry> Snapshot(const std::string& dir) {
  std::map<std::string, Entry> entries;
  for (const auto& e : fs::directory_iterator(dir)) {
    struct stat st {};
    EXPECT_EQ(lstat(e.path().c_str(), &st), 0);
    Entry entry;
    entry.mode = st.st_mode;
    entry.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) entry.bytes = ReadFile(e.path());
    entries[e.path().filename().string()] = entry;
  }
  return entries;
}

TEST(Preview, LeavesTheDirectoryAsItWas) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    bool with_export;
    const char* export_text;  // nullptr: the golden case's export
    int exit_code;
    const char* said;
  };
  const Row kRows[] = {
      {"every output word", {"--preview", "/A", "/L", "/RL", "/B", "/N", "/Q", "/E", "/T03"}, true, nullptr, 0, ""},
      {"json", {"--json", "/L", "/RS", "--preview"}, true, nullptr, 0, ""},
      {"no export",
       {"--preview", "/L", "/RS"},
       false,
       nullptr,
       66,
       "talsift: -File OPER.ASC not found -program halted!\n"},
      {"no title line",
       {"--preview", "/L", "/RS"},
       true,
       "junk\r\nmore junk\r\n",
       65,
       "talsift: -File OPER.ASC has no title line -program halted!\n"},
      {"CR-only line ends",
       {"--preview", "/L", "/RS"},
       true,
       "Call Name\rDL1ABC Hans\rG4XYZ John\r",
       65,
       "talsift: -File OPER.ASC has lines ending in CR alone -program halted!\n"
       "talsift: convert it with: LC_ALL=C awk 'BEGIN { RS = \"\\r\"; ORS = \"\\r\\n\" } 1' OPER.ASC >OPER.CRLF && mv "
       "OPER.CRLF OPER.ASC\n"},
      {"UTF-8",
       {"--preview", "--json"},
       true,
       "Call Name\r\nDL1ABC J\xC3\xBCrgen\r\n",
       65,
       "talsift: -File OPER.ASC is encoded in UTF-8, not code page 437 -program halted!\n"
       "talsift: convert it with: iconv -f UTF-8 -t CP437 OPER.ASC >OPER.437 && mv OPER.437 OPER.ASC\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Directory dir;
    if (row.with_export) {
      if (row.export_text == nullptr) {
        PutCountsCase(dir);
      } else {
        dir.Put("OPER.ASC", row.export_text);
      }
    }
    // What an earlier run left, in modes a run would change or replace.
    dir.Put("OPER.NEW", "old OPER.NEW\r\n");
    dir.Put("OPER.LST", "OLD1AB\r\n");
    dir.Put("OPER.RPT", "old report\r\n");
    dir.Put("OPER.BIN", "");
    chmod((dir.path + "/OPER.NEW").c_str(), 0640);
    chmod((dir.path + "/OPER.LST").c_str(), 0600);
    chmod((dir.path + "/OPER.RPT").c_str(), 0444);
    const std::map<std::string, Entry> before = Snapshot(dir.path);

    const ChildResult result = dir.Run(row.args);

    EXPECT_EQ(result.exit_code, row.exit_code);
    EXPECT_EQ(result.err, row.said);
    if (row.exit_code != 0) {
      EXPECT_EQ(result.out, "");
    }
    const std::map<std::string, Entry> after = Snapshot(dir.path);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, entry] : before) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(after.count(name));
      EXPECT_EQ(after.at(name), entry);
    }
  }
}

TEST(Preview, JsonHoldsTheFiguresAsIntegers) {
  Directory dir;
  PutCountsCase(dir);
  // Four records behind the title line, the last without its line end.
  dir.Put("OPER.NEW", "Call\r\nDL1ABC\r\nDL2ABC\r\nDL3ABC\r\nDL4ABC");
  const ChildResult result = dir.Run({"--preview", "--json", "/N", "/Q", "/E", "/D30"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  ASSERT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << "one line";
  const Json::Value f = ParseJson(result.out);
  ASSERT_TRUE(f.isObject());
  EXPECT_EQ(f["today"], "2026-12-22");
  EXPECT_EQ(f["max_age"], 30);
  EXPECT_EQ(f["name_check"], true);
  EXPECT_EQ(f["qth_check"], true);
  EXPECT_EQ(f["exclude_mode"], true);
  EXPECT_EQ(f["processed"], 18);
  EXPECT_EQ(f["saved"], 4);
  ASSERT_TRUE(f["oper_new_records"].isInt());
  EXPECT_EQ(f["oper_new_records"], 4);
  // By hand, with Max_Age 30: the future record 24 days ahead is kept now.
  const std::map<std::string, int> reasons = {
      {"empty_line", 1}, {"too_old", 4},  {"unreadable_date", 3},      {"short_name", 1},
      {"junk_name", 1},  {"junk_qth", 1}, {"implausible_callsign", 1}, {"locked_out", 1},
      {"duplicate", 1},  {"kept", 4}};
  ASSERT_EQ(f["reasons"].size(), reasons.size());
  for (const auto& [key, count] : reasons) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(f["reasons"][key].isInt());
    EXPECT_EQ(f["reasons"][key], count);
  }
  const int saved[][2] = {{7, 2}, {14, 3}, {20, 3}, {30, 4}, {60, 5}, {90, 5}, {180, 5}, {365, 5}};
  ASSERT_EQ(f["max_age_table"].size(), 8u);
  for (Json::ArrayIndex i = 0; i < 8; ++i) {
    EXPECT_EQ(f["max_age_table"][i]["max_age"], saved[i][0]);
    EXPECT_EQ(f["max_age_table"][i]["saved"], saved[i][1]);
  }
  const Json::Value& chart = f["age_chart"];
  EXPECT_EQ(chart["days_per_bar"], 30);
  EXPECT_EQ(chart["max_age_bar"], 1);  // 30 days: the second bar
  ASSERT_EQ(chart["bars"].size(), 25u);
  std::map<int, int> records;  // bar: records, where there are any
  for (Json::ArrayIndex i = 0; i < 25; ++i) {
    const Json::Value& bar = chart["bars"][i];
    EXPECT_EQ(bar["from_days"], static_cast<int>(i) * 30);
    if (i < 24) {
      EXPECT_EQ(bar["to_days"], static_cast<int>(i) * 30 + 29);
    } else {
      EXPECT_TRUE(bar["to_days"].isNull());
    }
    if (bar["records"].asInt() != 0) records[static_cast<int>(i)] = bar["records"].asInt();
  }
  EXPECT_EQ(records, (std::map<int, int>{{0, 10}, {1, 1}, {2, 1}, {18, 1}, {24, 1}}));

  // The text has the same count below the Max_Age table; without an
  // OPER.NEW there is none, and JSON's null.
  const ChildResult text = dir.Run({"--preview", "/N", "/Q", "/E", "/D30"});
  EXPECT_NE(text.out.find("  kept                     4   22.2 %     OPER.NEW now: 4 records\n"), std::string::npos)
      << text.out;
  std::filesystem::remove(dir / "OPER.NEW");
  const ChildResult none = dir.Run({"--preview", "--json", "/N", "/Q", "/E", "/D30"});
  ASSERT_EQ(none.exit_code, 0) << none.err;
  EXPECT_TRUE(ParseJson(none.out)["oper_new_records"].isNull());
}

// The golden case's export has 18 records, of which a run with /N /Q /E
// keeps 3: it drops 15, 83.3 %.
TEST(MaxDrop, KeepsTheOldOperNewOverItsLimitAndReplacesItUnder) {
  struct Row {
    const char* max_drop;
    int exit_code;
    const char* said;
  };
  const Row kRows[] = {
      {"--max-drop=83", 65,
       "talsift: 84 % of the records would be dropped, more than --max-drop=83; OPER.NEW left as it was\n"},
      {"--max-drop=0", 65,
       "talsift: 84 % of the records would be dropped, more than --max-drop=0; OPER.NEW left as it was\n"},
      {"--max-drop=84", 0, ""},
      {"--max-drop=100", 0, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.max_drop);
    Directory dir;
    PutCountsCase(dir);
    dir.Put("OPER.NEW", "old OPER.NEW\r\n");
    const ChildResult result = dir.Run({"/A", "/N", "/Q", "/E", "/L", "/RS", row.max_drop});
    EXPECT_EQ(result.exit_code, row.exit_code);
    EXPECT_EQ(result.err, row.said);
    const Files files = DirectoryContents(dir.path);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    const std::string report = dir.Get("OPER.RPT");
    if (row.exit_code == 0) {
      EXPECT_EQ(names, (std::vector<std::string>{"LOCKOUT.LST", "OPER.ASC", "OPER.LST", "OPER.NEW", "OPER.RPT"}));
      EXPECT_EQ(dir.Get("OPER.LST"), "DL1ABC\r\nG4DUP\r\nON4AB\r\n");
      EXPECT_NE(report.find("Saved Records     = 3\r\n"), std::string::npos);
      continue;
    }
    // The old OPER.NEW, no list, no temporary, no OPER.BIN; the report
    // ends with the reason in place of the counts.
    EXPECT_EQ(names, (std::vector<std::string>{"LOCKOUT.LST", "OPER.ASC", "OPER.NEW", "OPER.RPT"}));
    EXPECT_EQ(dir.Get("OPER.NEW"), "old OPER.NEW\r\n");
    const std::string reason = std::string(row.said).substr(9);  // without "talsift: "
    ASSERT_GE(report.size(), reason.size() + 1);
    EXPECT_EQ(report.substr(report.size() - reason.size() - 1), reason.substr(0, reason.size() - 1) + "\r\n");
    EXPECT_EQ(report.find("Saved Records"), std::string::npos);
  }
}

// The text of the preview from the line that begins with `start` to the
// empty line after it, its rows joined by spaces: a line broken for the
// width as one.
std::string LineFrom(const std::string& out, const std::string& start) {
  const std::size_t at = out.find("\n" + start);
  if (at == std::string::npos) return "";
  std::string joined;
  std::istringstream rows(out.substr(at + 1));
  for (std::string row; std::getline(rows, row) && !row.empty();) joined += (joined.empty() ? "" : " ") + row;
  return joined;
}

// The preview with --max-drop tells what the run does, by the same guard:
// the line and "would_stop" against the exit code and the "stopped" of the
// run's result, over the limit on the dropped share and on the shrink from
// the OPER.NEW that stands. The export keeps 3 of its 18 records, 83.3 %
// dropped.
TEST(MaxDrop, ThePreviewSaysWhetherTheRunWouldStop) {
  struct Row {
    const char* max_drop;
    int standing;  // the records of the OPER.NEW that stands; -1: none
    bool stops;
  };
  const Row kRows[] = {
      {"--max-drop=83", -1, true},
      {"--max-drop=84", -1, false},
      {"--max-drop=84", 3, false},
      // 3 records are fewer than 16 % of 19, not of 18.
      {"--max-drop=84", 19, true},
      {"--max-drop=84", 18, false},
      {"--max-drop=100", 1000, false},
      {"--max-drop=0", 3, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.max_drop) + ", " + std::to_string(row.standing) + " records standing");
    Directory dir;
    PutCountsCase(dir);
    std::string old_new = "CALL\r\n";
    for (int i = 0; i < row.standing; ++i) old_new += "DL" + std::to_string(i) + "OLD\r\n";
    if (row.standing >= 0) dir.Put("OPER.NEW", old_new);
    const std::vector<std::string> words = {"/N", "/Q", "/E", row.max_drop};

    std::vector<std::string> preview_words = {"--preview"};
    preview_words.insert(preview_words.end(), words.begin(), words.end());
    const ChildResult text = dir.Run(preview_words);
    preview_words.push_back("--json");
    const ChildResult json = dir.Run(preview_words);
    std::vector<std::string> run_words = {"/A"};
    run_words.insert(run_words.end(), words.begin(), words.end());
    run_words.push_back("--json");
    const ChildResult run = dir.Run(run_words);

    ASSERT_EQ(text.exit_code, 0) << text.err;
    ASSERT_EQ(json.exit_code, 0) << json.err;
    const Json::Value figures = ParseJson(json.out);
    ASSERT_TRUE(figures["would_stop"].isBool());
    EXPECT_EQ(figures["would_stop"].asBool(), row.stops);
    const Json::Value result = ParseJson(run.out);
    EXPECT_EQ(result["oper_new_before"], row.standing < 0 ? Json::Value() : Json::Value(row.standing));
    if (row.stops) {
      EXPECT_EQ(run.exit_code, 65);
      EXPECT_EQ(result["exit_code"], 65);
      EXPECT_EQ(LineFrom(text.out, "A run would stop: "), "A run would stop: " + result["stopped"].asString());
      EXPECT_EQ(run.err.substr(run.err.rfind("talsift: ")), "talsift: " + result["stopped"].asString() + "\n");
      // The old OPER.NEW as it was, or still none.
      EXPECT_EQ(fs::exists(dir / "OPER.NEW"), row.standing >= 0);
      if (row.standing >= 0) {
        EXPECT_EQ(dir.Get("OPER.NEW"), old_new);
      }
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_FALSE(result.isMember("stopped"));
      EXPECT_FALSE(result.isMember("exit_code"));
      EXPECT_EQ(LineFrom(text.out, "A run would go on: "), "A run would go on: within " + std::string(row.max_drop));
      EXPECT_EQ(result["saved"], 3);
    }
  }
  // Without --max-drop, neither.
  Directory dir;
  PutCountsCase(dir);
  EXPECT_EQ(dir.Run({"--preview"}).out.find("A run would"), std::string::npos);
  EXPECT_FALSE(ParseJson(dir.Run({"--preview", "--json"}).out).isMember("would_stop"));
}

// A real run with --json ends with its result as the one line of standard
// output at every end from the lock on, its screens on standard error; the
// help screen and a word not taken are no run, and give none.
TEST(RunJson, EveryEndOfARunGivesTheResultAsTheLastLine) {
  struct Row {
    const char* name;
    std::vector<std::string> words;
    bool has_export;
    int exit_code;
    const char* stopped;  // null: a run that did its job; "": no result
  };
  const Row kRows[] = {
      {"done", {"/A", "/N", "/Q", "/E", "--json"}, true, 0, nullptr},
      {"no export", {"/A", "--json"}, false, 66, "-File OPER.ASC not found -program halted!"},
      {"no terminal to ask",
       {"--json", "/N"},
       true,
       64,
       "no terminal to answer the confirmation prompt; use /A to run without it"},
      {"another run", {"/A", "--json"}, true, 75, "another TALSIFT run is working in this directory"},
      {"help", {"--json", "--help"}, true, 1, ""},
      {"a word not taken", {"/A", "--json", "--threads=0"}, true, 64, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Directory dir;
    if (row.has_export) PutCountsCase(dir);
    // The lock of another run, held here.
    const int held = row.exit_code == 75 ? open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (held >= 0) {
      ASSERT_EQ(flock(held, LOCK_EX), 0);
    }
    const ChildResult result = dir.Run(row.words);
    if (held >= 0) close(held);
    EXPECT_EQ(result.exit_code, row.exit_code) << result.err;
    if (row.stopped != nullptr && *row.stopped == '\0') {
      EXPECT_EQ(result.out.find("{\""), std::string::npos) << result.out;
      continue;
    }
    ASSERT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << "one line:\n" << result.out;
    const Json::Value r = ParseJson(result.out);
    EXPECT_TRUE(r["processed"].isUInt64());
    EXPECT_TRUE(r["saved"].isUInt64());
    EXPECT_EQ(r["reasons"].size(), 10u);
    EXPECT_FALSE(r.isMember("kept_by_list"));
    if (row.stopped == nullptr) {
      EXPECT_EQ(r["processed"], 18);
      EXPECT_EQ(r["saved"], 3);
      EXPECT_FALSE(r.isMember("stopped"));
      // The statistics went to standard error.
      EXPECT_NE(result.err.find("Saved Records     = 3\n"), std::string::npos) << result.err;
      continue;
    }
    EXPECT_EQ(r["stopped"], row.stopped);
    EXPECT_EQ(r["exit_code"], row.exit_code);
    EXPECT_EQ(r["processed"], 0);
    EXPECT_TRUE(r["oper_new_before"].isNull());
  }
}

}  // namespace
}  // namespace talsift::testing
