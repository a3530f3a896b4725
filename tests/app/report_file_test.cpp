// OPER.RPT: nothing without a report, the header with the first entry,
// appending to an old report, a warning when it cannot be written.
#include "app/report_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "app/scratch_dir.h"
#include "rules/recording_warnings.h"

namespace talsift {
namespace {

namespace fs = std::filesystem;

// The scratch directory lets every test use the bare name OPER.RPT, and the fixed clock makes the
// header's date and time predictable: 02/29/24 and 09:05:07.
class ReportFileTest : public ScratchDirTest {
 protected:
  FixedClock clock_{LocalTime{2024, 2, 29, 9, 5, 7}};
};

TEST_F(ReportFileTest, WritesNothingWithoutAReport) {
  // Binary mode keeps the CR LF as written on every platform, so the comparison below is byte for
  // byte.
  std::ofstream("OPER.RPT", std::ios::binary) << "an old report\r\n";
  RunSettings settings;
  ReportFile report(settings, clock_, nullptr);
  report.ReportWrite("Parameters: /A");
  EXPECT_EQ(Slurp("OPER.RPT"), "an old report\r\n");
}

TEST_F(ReportFileTest, FirstEntryGetsTheHeaderLaterOnesAreAppended) {
  for (bool large : {false, true}) {
    SCOPED_TRACE(large);
    // Both passes share one directory. A report left by the first would be appended to in the
    // second, and no header with [L] would appear.
    fs::remove("OPER.RPT");
    RunSettings settings;
    settings.report_mode = true;
    settings.large_report = large;
    {
      ReportFile report(settings, clock_, nullptr);
      report.ReportWrite("Parameters: /A /RS");
      // The first entry creates the file; it stands in it after a flush.
      EXPECT_EQ(Slurp("OPER.RPT"), "");
      report.Flush();
      EXPECT_EQ(Slurp("OPER.RPT"), std::string("TALSIFT (V1.09) -processing: OPER.ASC -02/29/24 -09:05:07 [") +
                                       (large ? "L" : "S") + "]\r\nParameters: /A /RS\r\n \r\n");
      report.ReportWrite("-Exclude-Mode OFF");
      // An entry longer than 255 characters is cut: of these 300, 255 reach the file.
      report.ReportWrite(std::string(300, 'x'));
    }
    // The report was not flushed again, so these entries are in the file only because leaving the
    // block destroyed it.
    const std::string text = Slurp("OPER.RPT");
    EXPECT_NE(text.find(" \r\n-Exclude-Mode OFF\r\n" + std::string(255, 'x') + "\r\n"), std::string::npos);
    // 257 is the 255 characters kept plus CR LF.
    EXPECT_EQ(text.substr(text.size() - 257), std::string(255, 'x') + "\r\n");
  }
}

TEST_F(ReportFileTest, AppendsToAnOldReportWithoutANewHeader) {
  std::ofstream("OPER.RPT", std::ios::binary) << "an old report\r\n";
  RunSettings settings;
  settings.report_mode = true;
  {
    ReportFile report(settings, clock_, nullptr);
    report.ReportWrite("Cannot complete process -wrong time slice");
  }
  EXPECT_EQ(Slurp("OPER.RPT"), "an old report\r\nCannot complete process -wrong time slice\r\n");
}

TEST_F(ReportFileTest, EraseStartsANewReport) {
  std::ofstream("OPER.RPT", std::ios::binary) << "an old report\r\n";
  RunSettings settings;
  settings.report_mode = true;
  ReportFile report(settings, clock_, nullptr);
  // With the old file gone, the next entry counts as the first again and brings the header back.
  report.Erase();
  EXPECT_FALSE(fs::exists("OPER.RPT"));
  report.ReportWrite("Parameters: /RS");
  report.Flush();
  EXPECT_EQ(Slurp("OPER.RPT"),
            "TALSIFT (V1.09) -processing: OPER.ASC -02/29/24 -09:05:07 [S]\r\nParameters: /RS\r\n \r\n");
}

// Entries go out in blocks of whole entries: when the buffer is full, and
// the rest when the report is done with, whatever ended the run.
TEST_F(ReportFileTest, WritesWholeEntriesInBlocks) {
  RunSettings settings;
  settings.report_mode = true;
  std::string all = "TALSIFT (V1.09) -processing: OPER.ASC -02/29/24 -09:05:07 [S]\r\nParameters: /RS\r\n \r\n";
  {
    ReportFile report(settings, clock_, nullptr);
    report.ReportWrite("Parameters: /RS");
    // Entries average about 55 bytes, some 1.1 million in all, so the buffer fills many times. The
    // changing number of dots varies their length, so blocks cut at a fixed size would tend to
    // split an entry.
    for (int i = 0; i < 20000; ++i) {
      const std::string entry = "-Age>MaxAge:record " + std::to_string(i) + std::string(i % 60, '.');
      report.ReportWrite(entry);
      all += entry + "\r\n";
    }
    // Read while the report is still open, so the last entries are still in the buffer and the
    // file must be a shorter, exact beginning of the whole text.
    const std::string written = Slurp("OPER.RPT");
    EXPECT_GE(written.size(), std::size_t{64} << 10);
    EXPECT_LT(written.size(), all.size());
    EXPECT_EQ(written, all.substr(0, written.size()));
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
  }
  EXPECT_EQ(Slurp("OPER.RPT"), all);
}

TEST_F(ReportFileTest, WarnsOnceWhenTheReportCannotBeCreated) {
  fs::create_directory("OPER.RPT");  // not a file: neither opened nor created, even by root
  RunSettings settings;
  settings.report_mode = true;
  RecordingWarnings warnings;
  {
    ReportFile report(settings, clock_, &warnings);
    report.ReportWrite("Parameters: /RS");
    report.ReportWrite("Processed Records = 1");
  }
  // Compared after the report is destroyed, so neither the second entry nor the final write may
  // add another warning.
  EXPECT_EQ(warnings.lines, std::vector<std::string>{"OPER.RPT: Is a directory"});
}

}  // namespace
}  // namespace talsift
