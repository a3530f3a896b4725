// The old file's stations as --changes holds them: read in pieces of any
// size, each station found by its callsign as written and its line read
// again by its place, whatever the line ends, the title line, the padding
// and the long lines of the file.
#include "views/changes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/line_reader.h"

namespace talsift {
namespace {

std::string Record(std::string_view call, std::string_view name, std::string_view qth) {
  std::string line(call);
  line.resize(13, ' ');
  line += name;
  line.resize(35, ' ');
  line += qth;
  line.resize(115, ' ');
  return line + "20-Dec-2026";
}

struct Case {
  const char* what;
  std::string file;
  // The lines of the stations, in their order, as Line gives them.
  std::vector<std::string> lines;
  std::uint64_t repeats = 0;
};

TEST(StationTable, HoldsTheFirstRecordOfEachStationAndReadsItsLineAgain) {
  const std::string title = "Call         Name                  QTH";
  const std::string a = Record("DL1ABC", "Hans", "BERLIN");
  const std::string b = Record("  DL1ABC-7", "Hans", "BERLIN");
  const std::string c = Record("OE1XYZ", "Franz", "WIEN");
  // The station's columns and more than the 255 characters the checks see.
  const std::string long_line = Record("F5XYZ", "Jean", "PARIS") + std::string(300, 'x');
  const std::vector<Case> cases = {
      {"CR LF, a title line", title + "\r\n" + a + "\r\n" + b + "\r\n" + c + "\r\n", {a, b, c}},
      {"LF alone, the last line without its end", title + "\n" + a + "\n" + c, {a, c}},
      {"no title line: the first line is a record", a + "\r\n" + c + "\r\n", {a, c}},
      {"a title line in small letters", "call  name\r\n" + c + "\r\n", {c}},
      {"empty lines and Ctrl-Z padding are no records", title + "\r\n\r\n" + a + "\r\n\r\n\x1A\x1A\r\n\x1A", {a}},
      {"a station twice: the first counts",
       title + "\r\n" + a + "\r\n" + c + "\r\n" + Record("DL1ABC", "Otto", "BONN") + "\r\n",
       {a, c},
       1},
      {"a line longer than the checks see, and one after it",
       title + "\r\n" + long_line + "\r\n" + c + "\r\n",
       {long_line.substr(0, kMaxTextLength + 1), c}},
      {"a CR inside a line is data", title + "\r\n" + a + "\r" + c + "\r\n", {a + "\r" + c}},
      {"nothing at all", "", {}},
  };
  for (const Case& t : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, static_cast<std::size_t>(-1)}) {
      SCOPED_TRACE(std::string(t.what) + ", read " + std::to_string(piece) + " bytes at a time");
      MemorySource source(t.file, piece);
      StationTable table(&source);
      ASSERT_EQ(table.size(), t.lines.size());
      EXPECT_EQ(table.Repeats(), t.repeats);
      for (std::size_t i = 0; i < t.lines.size(); ++i) {
        const std::string_view station = StationOf(t.lines[i]);
        EXPECT_EQ(table.Station(i), station);
        EXPECT_EQ(table.Find(station), static_cast<std::int64_t>(i));
        EXPECT_EQ(table.Digest(i), NameAndQthDigest(t.lines[i]));
      }
      // Read again out of order: each by its own place.
      for (std::size_t i = t.lines.size(); i-- > 0;) EXPECT_EQ(table.Line(i), t.lines[i]);
      EXPECT_EQ(table.Find("XX9XX"), -1);
    }
  }
}

// A file of several pieces, each taken apart on a thread of its own: a line
// longer than a piece among them, lines that end in CR LF and in LF alone,
// stations that come twice, and a last line without its end. The table is
// the one a single thread makes.
TEST(StationTable, ReadsAFileOfManyPiecesOnThreadsAsOnOne) {
  std::string file = "Call         Name\r\n";
  std::vector<std::string> lines;  // of the stations, in their order
  std::set<std::string> seen;
  std::uint64_t repeats = 0;
  for (int i = 0; i < 40000; ++i) {
    const std::string call = "DL" + std::to_string(i % 30000) + (i % 7 == 0 ? "-7" : "");
    std::string line = Record(call, "Name" + std::to_string(i), "QTH");
    if (i == 12345) line += std::string(3 << 20, 'x');  // longer than a piece
    if (seen.insert(call).second) {
      lines.push_back(line.substr(0, kMaxTextLength + 1));
    } else {
      ++repeats;
    }
    file += line + (i % 3 == 0 ? "\n" : "\r\n");
  }
  file += Record("XX9END", "Last", "LINE");
  lines.push_back(Record("XX9END", "Last", "LINE"));
  for (const unsigned threads : {1u, 4u, 16u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    MemorySource source(file, 100000);
    StationTable table(&source, threads);
    ASSERT_EQ(table.size(), lines.size());
    EXPECT_EQ(table.Repeats(), repeats);
    for (std::size_t i = 0; i < lines.size(); i += 997) {
      EXPECT_EQ(table.Station(i), StationOf(lines[i]));
      EXPECT_EQ(table.Find(StationOf(lines[i])), static_cast<std::int64_t>(i));
      EXPECT_EQ(table.Digest(i), NameAndQthDigest(lines[i]));
      EXPECT_EQ(table.Line(i), lines[i]);
    }
    EXPECT_EQ(table.Line(12345), lines[12345]);  // the long one, cut
    EXPECT_EQ(table.Line(12346), lines[12346]);  // and the one after it
    EXPECT_EQ(table.Line(lines.size() - 1), lines.back());
  }
}

TEST(StationTable, WithoutAFileHoldsNoStation) {
  StationTable table(nullptr);
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.Find("DL1ABC"), -1);
}

// Only the name and the QTH count, without the spaces at their ends: the
// last connect and the callsign are no change.
TEST(NameAndQthDigest, ComparesTheNameAndTheQthAsWritten) {
  const std::string line = Record("DL1ABC", "Hans", "BERLIN");
  EXPECT_EQ(NameAndQthDigest(line), NameAndQthDigest(Record("DL1ABC-7", "Hans", "BERLIN").substr(0, 115)));
  EXPECT_EQ(NameAndQthDigest(line), NameAndQthDigest(Record("DL1ABC", " Hans", "BERLIN ")));
  EXPECT_NE(NameAndQthDigest(line), NameAndQthDigest(Record("DL1ABC", "Hans", "BONN")));
  EXPECT_NE(NameAndQthDigest(line), NameAndQthDigest(Record("DL1ABC", "Otto", "BERLIN")));
  // The text of one column does not move into the other.
  EXPECT_NE(NameAndQthDigest(Record("DL1ABC", "Hans", "")), NameAndQthDigest(Record("DL1ABC", "", "Hans")));
}

}  // namespace
}  // namespace talsift
