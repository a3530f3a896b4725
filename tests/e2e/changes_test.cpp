// --changes on the built binary against a plain comparison of the two
// files, station by station, on a generated export: the stations that the
// new OPER.NEW of a real run adds, drops or changes against the old one,
// the reasons of the gone ones as --why gives them, at one thread and at
// eight; and the real run's own listing, after its files are in place.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process.h"
#include "e2e/scratch_directory.h"
#include "e2e/strict_json.h"
#include "export_mix.h"
#include "support/cp437.h"

namespace talsift::testing {
namespace {

std::vector<std::string> JsonLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of a file, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Trimmed(const std::string& line, std::size_t from, std::size_t width) {
  if (line.size() <= from) return {};
  const std::string part = line.substr(from, width);
  const std::size_t first = part.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return part.substr(first, part.find_last_not_of(' ') - first + 1);
}

std::string Utf8(const std::string& cp437) {
  std::string utf8;
  AppendCp437AsUtf8(cp437, utf8);
  return utf8;
}

// A station of a file of OPER.NEW's form: its callsign column as written,
// its name and its QTH, each without the spaces at its ends.
struct Station {
  std::string call, name, qth;
};

// The first record of each station, in the order of the file, after the
// title line.
std::vector<Station> StationsOf(const std::string& file) {
  std::vector<Station> stations;
  std::map<std::string, bool> seen;
  const std::vector<std::string> lines = Lines(file);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    Station s{Trimmed(line, 0, 12), Trimmed(line, 13, 21), Trimmed(line, 35, 78)};
    if (seen.emplace(s.call, true).second) stations.push_back(s);
  }
  return stations;
}

// What --changes must list: one JSON object for each station as the plain
// comparison finds it, without the reasons of the gone ones, which
// reason_of gives by station (those of which the export holds no record
// are not in it).
std::vector<std::string> Expected(const std::vector<Station>& old_stations, const std::vector<Station>& new_stations,
                                  const std::map<std::string, Json::Value>& reason_of, Json::Value& summary) {
  std::map<std::string, const Station*> old_by_call, new_by_call;
  for (const Station& s : old_stations) old_by_call[s.call] = &s;
  for (const Station& s : new_stations) new_by_call[s.call] = &s;
  std::vector<std::string> expected;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::uint64_t unchanged = 0;
  summary = Json::Value(Json::objectValue);
  summary["new"] = summary["gone"] = summary["changed"] = 0;
  for (const Station& s : new_stations) {
    Json::Value o;
    o["call"] = Utf8(s.call);
    const auto old = old_by_call.find(s.call);
    if (old == old_by_call.end()) {
      o["change"] = "new";
      o["name"] = Utf8(s.name);
      o["qth"] = Utf8(s.qth);
      summary["new"] = summary["new"].asUInt64() + 1;
    } else if (old->second->name != s.name || old->second->qth != s.qth) {
      o["change"] = "changed";
      if (old->second->name != s.name) {
        o["name_before"] = Utf8(old->second->name);
        o["name_after"] = Utf8(s.name);
      }
      if (old->second->qth != s.qth) {
        o["qth_before"] = Utf8(old->second->qth);
        o["qth_after"] = Utf8(s.qth);
      }
      summary["changed"] = summary["changed"].asUInt64() + 1;
    } else {
      ++unchanged;
      continue;
    }
    expected.push_back(Json::writeString(writer, o));
  }
  for (const Station& s : old_stations) {
    if (new_by_call.count(s.call) != 0) continue;
    Json::Value o;
    o["change"] = "gone";
    o["call"] = Utf8(s.call);
    const auto reason = reason_of.find(s.call);
    o["reason"] = reason == reason_of.end() ? Json::Value("not_in_export") : reason->second;
    summary["gone"] = summary["gone"].asUInt64() + 1;
    expected.push_back(Json::writeString(writer, o));
  }
  summary["unchanged"] = static_cast<Json::UInt64>(unchanged);
  return expected;
}

// The listing's objects with the keys the plain comparison knows.
std::string Comparable(const Json::Value& listed) {
  Json::Value o;
  for (const char* key : {"change", "call", "reason", "name_before", "name_after", "qth_before", "qth_after"}) {
    if (listed.isMember(key)) o[key] = listed[key];
  }
  if (listed["change"] == "new") {
    o["name"] = listed["name"];
    o["qth"] = listed["qth"];
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, o);
}

// Of a generated export, the old OPER.NEW is a run's with a Max_Age of a
// year, some of its stations given another name or QTH, some left out, and
// a few the export never held put in; tonight's run has a Max_Age of 30
// days, so that many stations go for their age, and the mix's junk, locked
// out stations and SSIDs under one key give every other reason.
TEST(Changes, AgreeWithAPlainComparisonOfTheTwoFiles) {
  Directory dir;
  bench::ExportMix mix(100000, 5, bench::kDefaultToday);
  std::string exported = mix.Preamble();
  std::string record(bench::ExportMix::kMaxLine, ' ');
  for (int i = 0; i < 100000; ++i) {
    exported.append(record.data(), mix.NextRecord(record.data()));
    exported += "\r\n";
  }
  dir.Put("OPER.ASC", exported);
  dir.Put("LOCKOUT.LST", mix.LockoutList());
  const std::vector<std::string> checks = {"/N", "/Q", "/E"};
  const auto with_checks = [&checks](std::vector<std::string> args) {
    args.insert(args.end(), checks.begin(), checks.end());
    return args;
  };
  // Tonight's OPER.NEW, as a real run beside it writes it.
  Directory tonight;
  tonight.Put("OPER.ASC", exported);
  tonight.Put("LOCKOUT.LST", mix.LockoutList());
  const std::vector<std::string> run = with_checks({"/A", "/L", "/RL", "/D30"});
  ASSERT_EQ(tonight.Run(run).exit_code, 0);
  const std::vector<Station> new_stations = StationsOf(tonight.Get("OPER.NEW"));
  std::map<std::string, bool> in_new;
  for (const Station& s : new_stations) in_new[s.call] = true;

  // The reason of each station that goes: that of its first record, as
  // --why lists it.
  std::map<std::string, Json::Value> reason_of;
  const ChildResult why = dir.Run(with_checks({"--preview", "--why", "--json", "/D30"}));
  ASSERT_EQ(why.exit_code, 0) << why.err;
  std::map<std::string, std::vector<std::string>> gone_for;  // a few stations of each reason
  for (const std::string& line : JsonLines(why.out)) {
    const Json::Value r = ParseJson(line);
    const std::string call = r["call"].asString();
    if (r["reason"] == "empty_line" || !reason_of.emplace(call, r["reason"]).second) continue;
    std::vector<std::string>& calls = gone_for[r["reason"].asString()];
    if (in_new.count(call) == 0 && calls.size() < 3) calls.push_back(call);
  }

  ASSERT_EQ(dir.Run(with_checks({"/A", "/D365"})).exit_code, 0);
  std::vector<std::string> old_lines = Lines(dir.Get("OPER.NEW"));
  std::string old_file = old_lines[0] + "\r\n";
  for (std::size_t i = 1; i < old_lines.size(); ++i) {
    std::string line = old_lines[i];
    if (i % 70 == 0) continue;
    if (i % 50 == 0) line.replace(13, 7, "Changed");
    if (i % 90 == 0) line.replace(35, 6, "ELSEWH");
    old_file += line + "\r\n";
  }
  // Stations that a run with other words or lists kept (before /E, with
  // KEEP.LST, with a Max_Age of years), which tonight's drops for each of
  // the reasons; and a few that the export does not hold.
  std::map<std::string, bool> in_old;
  for (const Station& s : StationsOf(old_file)) in_old[s.call] = true;
  for (const auto& [reason, calls] : gone_for) {
    for (const std::string& call : calls) {
      if (in_old.count(call) == 0) old_file += call + std::string(13 - call.size(), ' ') + "Was here\r\n";
    }
  }
  for (const std::string call : {"XX1GONE", "XX2GONE-3", "XX3GONE"}) {
    old_file += call + std::string(13 - call.size(), ' ') + "Gone\r\n";
  }
  dir.Put("OPER.NEW", old_file);
  const std::vector<Station> old_stations = StationsOf(old_file);

  Json::Value summary;
  const std::vector<std::string> expected = Expected(old_stations, new_stations, reason_of, summary);

  std::string text_listing;
  for (const char* threads : {"--threads=1", "--threads=8"}) {
    SCOPED_TRACE(threads);
    const ChildResult listed = dir.Run(with_checks({"--preview", "--changes", "--json", "/D30", threads}));
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    std::vector<std::string> lines = JsonLines(listed.out);
    ASSERT_FALSE(lines.empty());
    const Json::Value last = ParseJson(lines.back());
    lines.pop_back();
    std::vector<std::string> got;
    std::map<std::string, std::uint64_t> gone_by_reason;
    for (const std::string& line : lines) {
      const Json::Value o = ParseJson(line);
      got.push_back(Comparable(o));
      if (o["change"] == "gone") ++gone_by_reason[o["reason"].asString()];
    }
    EXPECT_EQ(got, expected);
    const Json::Value& counts = last["summary"];
    for (const char* key : {"new", "gone", "changed", "unchanged"}) {
      EXPECT_EQ(counts[key].asUInt64(), summary[key].asUInt64()) << key;
    }
    for (const std::string& reason : counts["gone_by_reason"].getMemberNames()) {
      EXPECT_EQ(counts["gone_by_reason"][reason].asUInt64(), gone_by_reason[reason]) << reason;
    }
    // Every kind of change, and the reasons a station of this mix goes
    // for, or the comparison would prove little.
    EXPECT_GT(summary["new"].asUInt64(), 100u);
    EXPECT_GT(summary["changed"].asUInt64(), 100u);
    EXPECT_GT(summary["unchanged"].asUInt64(), 1000u);
    for (const char* reason : {"too_old", "unreadable_date", "short_name", "junk_name", "junk_qth",
                               "implausible_callsign", "duplicate", "locked_out", "not_in_export"}) {
      EXPECT_GT(gone_by_reason[reason], 0u) << reason;
    }
    const ChildResult text = dir.Run(with_checks({"--preview", "--changes", "/D30", threads}));
    ASSERT_EQ(text.exit_code, 0) << text.err;
    if (text_listing.empty()) text_listing = text.out;
    EXPECT_EQ(text.out, text_listing);
  }

  // The real run lists the same after its statistics, against the OPER.NEW
  // it replaces, and writes the OPER.NEW a run without --changes writes.
  Directory real;
  real.Put("OPER.ASC", exported);
  real.Put("LOCKOUT.LST", mix.LockoutList());
  real.Put("OPER.NEW", old_file);
  std::vector<std::string> with_listing = run;
  with_listing.push_back("--changes");
  const ChildResult done = real.Run(with_listing);
  ASSERT_EQ(done.exit_code, 0) << done.err;
  const std::string advice = "Now execute RELOAD OPER OPER.NEW TALSIFT.DAT\n";
  const std::size_t after = done.out.find(advice);
  ASSERT_NE(after, std::string::npos) << done.out;
  EXPECT_EQ(done.out.substr(after + advice.size()), text_listing);
  EXPECT_EQ(real.Get("OPER.NEW"), tonight.Get("OPER.NEW"));
  EXPECT_EQ(real.Get("OPER.LST"), tonight.Get("OPER.LST"));
  // The report's entries (each begins with "-"), not its "Parameters: "
  // line, which names the words of the run.
  const auto entries = [](const std::string& report) {
    std::string kept;
    for (std::size_t at = 0, end; at < report.size(); at = end + 1) {
      end = std::min(report.find('\n', at), report.size());
      if (report.compare(at, 1, "-") == 0) {
        kept.append(report, at, end + 1 - at);
      }
    }
    return kept;
  };
  EXPECT_FALSE(entries(tonight.Get("OPER.RPT")).empty());
  EXPECT_EQ(entries(real.Get("OPER.RPT")), entries(tonight.Get("OPER.RPT")));
}

}  // namespace
}  // namespace talsift::testing
