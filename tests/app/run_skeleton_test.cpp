// The steps the run and the preview share before the records: the stop the
// words ask for, and the opening of OPER.ASC.
#include "app/run_skeleton.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/fake_console.h"
#include "app/scratch_dir.h"
#include "support/exit_codes.h"

namespace talsift {
namespace {

// Each test in a directory of its own, where what is said on standard error
// goes to a file.
class RunSkeletonTest : public ScratchDirTest {};

// What was said on a stream.
std::string ReadBack(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  for (int c; (c = std::fgetc(stream)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

TEST_F(RunSkeletonTest, TakeAskedStopStopsOnHelpAndUsageAfterTheirLinesAndPutsTheConsoleBack) {
  struct Row {
    ParsedOptions::Stop stop;
    int exit_code;  // -1: no stop
    StopLeft left;  // without a stop
    bool help;      // the help screen on the console
    bool said;      // the usage line on standard error
  };
  constexpr Row kRows[] = {
      {ParsedOptions::Stop::kNone, -1, StopLeft::kGoOn, false, false},
      {ParsedOptions::Stop::kVersion, -1, StopLeft::kGoOn, false, false},
      {ParsedOptions::Stop::kWrongTimeSlice, -1, StopLeft::kWrongTimeSlice, false, false},
      {ParsedOptions::Stop::kHelp, kExitHelp, StopLeft::kGoOn, true, false},
      {ParsedOptions::Stop::kUsage, kExitUsage, StopLeft::kGoOn, false, true},
      // A /D that is not taken under /A: nothing is done.
      {ParsedOptions::Stop::kAgeNotTaken, kExitUsage, StopLeft::kGoOn, false, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(static_cast<int>(row.stop));
    ParsedOptions parsed;
    parsed.stop = row.stop;
    parsed.usage_error = "/D99999: not taken; nothing done";
    FakeConsole console;
    std::FILE* stream = std::fopen("said.txt", "w+b");
    ASSERT_NE(stream, nullptr);
    StandardError errors(console, stream);
    int left_count = 0;
    const auto leaving = [&] {
      ++left_count;
      console.events.emplace_back("left");
    };
    int exit_code = -1;
    StopLeft left = StopLeft::kGoOn;
    try {
      left = TakeAskedStop(parsed, console, errors, leaving);
    } catch (const RunStop& stop) {
      exit_code = stop.exit_code;
    }
    EXPECT_EQ(exit_code, row.exit_code);
    if (row.exit_code < 0) {
      EXPECT_EQ(left, row.left);
    }
    const std::string said = ReadBack(stream);
    std::fclose(stream);
    EXPECT_EQ(said, row.said ? "talsift: " + parsed.usage_error + "\n" : "");
    EXPECT_EQ(!console.lines.empty(), row.help);
    // Put back once, after everything shown; never on the way on.
    EXPECT_EQ(left_count, row.exit_code < 0 ? 0 : 1);
    if (left_count == 1) {
      EXPECT_EQ(console.events.back(), "left");
    }
  }
}

TEST_F(RunSkeletonTest, OpenExportGivesTheFileOrTheProblemAndTheRefusalOfItsStart) {
  const std::string title = "Call    Name          QTH\r\n";
  const std::string record = "DB0ABC  Hans          Berlin\r\n";
  struct Row {
    const char* name;
    const char* content;  // null: no OPER.ASC; "/": a directory of that name
    bool opened;
    const char* refusal;  // the start of the stop line, or null
    bool cause_said;      // "OPER.ASC: " and the cause on standard error
  };
  const std::string plain = title + record;
  const std::string utf8 = title + "DB0ABC  J\xC3\xBCrgen        K\xC3\xB6ln\r\n";
  const std::string cr_alone = "Call    Name          QTH\rDB0ABC  Hans          Berlin\r";
  const Row rows[] = {
      {"missing", nullptr, false, nullptr, false},
      {"a directory", "/", false, nullptr, true},
      {"code page 437, CR LF", plain.c_str(), true, nullptr, false},
      {"UTF-8", utf8.c_str(), true, kUtf8Export, false},
      {"CR alone", cr_alone.c_str(), true, "-File OPER.ASC has lines ending in CR alone", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all("OPER.ASC");
    if (row.content != nullptr && std::string_view(row.content) == "/") {
      std::filesystem::create_directory("OPER.ASC");
    } else if (row.content != nullptr) {
      std::ofstream(std::filesystem::path("OPER.ASC"), std::ios::binary) << row.content;
    }
    const OpenedExport opened = OpenExport();
    EXPECT_EQ(opened.file != nullptr, row.opened);
    ASSERT_EQ(opened.refusal.has_value(), row.refusal != nullptr);
    if (row.refusal != nullptr) {
      EXPECT_TRUE(std::string_view(opened.refusal->stop).starts_with(row.refusal)) << opened.refusal->stop;
      EXPECT_NE(opened.refusal->advice, nullptr);
    }
    if (!row.opened) {
      EXPECT_EQ(opened.problem.error == ENOENT, !row.cause_said);
    }
    FakeConsole console;
    std::FILE* stream = std::fopen("said.txt", "w+b");
    ASSERT_NE(stream, nullptr);
    StandardError errors(console, stream);
    if (!opened.file) SayExportCause(opened.problem, errors);
    const std::string said = ReadBack(stream);
    std::fclose(stream);
    EXPECT_EQ(said, row.cause_said ? "talsift: OPER.ASC: " + opened.problem.cause + "\n" : "");
    if (row.cause_said) {
      EXPECT_FALSE(opened.problem.cause.empty());
    }
  }
}

}  // namespace
}  // namespace talsift
