// The old file's stations as --changes holds them: read in pieces of any
// size, each station found by its callsign as written and its line read
// again by its place, whatever the line ends, the title line, the padding
// and the long lines of the file.
#include "views/changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/line_reader.h"

namespace talsift {
namespace {

// The head of the station's line, read again from the file by itself.
std::string LineOf(const StationTable& table, std::size_t i) {
  const std::uint64_t offset = table.Offset(i);
  LineHeads heads;
  table.ReadHeads({&offset, 1}, heads);
  return std::string(heads[0]);
}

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
      for (std::size_t i = t.lines.size(); i-- > 0;) EXPECT_EQ(LineOf(table, i), t.lines[i]);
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
      EXPECT_EQ(LineOf(table, i), lines[i]);
    }
    EXPECT_EQ(LineOf(table, 12345), lines[12345]);  // the long one, cut
    EXPECT_EQ(LineOf(table, 12346), lines[12346]);  // and the one after it
    EXPECT_EQ(LineOf(table, lines.size() - 1), lines.back());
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

// A file that keeps the reads at a place made of it, read by the plain
// ReadAt (a seek and reads) at most `piece` bytes at a time.
class ReadsAtPlaces final : public ByteSource {
 public:
  explicit ReadsAtPlaces(std::string_view bytes, std::size_t piece = 7) : bytes_(bytes), piece_(piece) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    const std::size_t n = std::min({capacity, piece_, bytes_.size() - std::min(position_, bytes_.size())});
    std::copy_n(bytes_.data() + position_, n, buffer);
    position_ += n;
    return n;
  }
  bool CanSeek() const override { return true; }
  void SeekTo(std::uint64_t position) override { position_ = static_cast<std::size_t>(position); }
  std::size_t ReadAt(std::uint64_t position, char* buffer, std::size_t capacity) override {
    reads.emplace_back(position, capacity);
    return ByteSource::ReadAt(position, buffer, capacity);
  }
  std::vector<std::pair<std::uint64_t, std::size_t>> reads;  // place and size

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
  std::size_t piece_;
};

// The heads of lines read again by their places, a chunk's worth at once:
// each as the table took it apart, whether its line lies near the one
// before or far from it, at the file's end without its line end, or is
// longer than its head; lines near each other share one read, none larger
// than the cap.
TEST(ReadLineHeads, ReadsEachLineAsItIsInFewReads) {
  const std::string a = Record("DL1ABC", "Hans", "BERLIN");
  const std::string b = Record("OE1XYZ", "Franz", "WIEN");
  const std::string long_line = Record("F5XYZ", "Jean", "PARIS") + std::string(300, 'x');
  // Lines far enough apart that no read can hold two of them.
  const std::string filler(kSpanLimit + 1, 'f');
  struct Line {
    std::string text, end;
  };
  const std::vector<Line> file_lines = {
      {a, "\r\n"}, {b, "\n"}, {long_line, "\r\n"}, {filler, "\n"}, {a, "\r\n"}, {filler, "\n"}, {b, "\r"},
  };
  std::string file;
  std::vector<std::uint64_t> places;
  for (const Line& l : file_lines) {
    places.push_back(file.size());
    file += l.text + l.end;
  }
  const std::string cut_long = long_line.substr(0, kLineHeadSize);
  struct HeadsCase {
    const char* what;
    std::vector<std::size_t> lines;  // of file_lines, in the order of the file
    std::vector<std::string> heads;
    std::size_t reads;
  };
  const std::vector<HeadsCase> cases = {
      {"three lines side by side, one of them long", {0, 1, 2}, {a, b, cut_long}, 1},
      {"a line twice", {1, 1}, {b, b}, 1},
      {"lines far apart", {0, 4}, {a, a}, 2},
      {"the last line without its LF, its CR dropped", {6}, {b}, 1},
      {"near, far and at the end", {0, 2, 4, 6}, {a, cut_long, a, b}, 3},
      {"none", {}, {}, 0},
  };
  for (const HeadsCase& t : cases) {
    SCOPED_TRACE(t.what);
    ReadsAtPlaces source(file);
    std::vector<std::uint64_t> offsets;
    for (const std::size_t l : t.lines) offsets.push_back(places[l]);
    LineHeads heads;
    heads.heads = "left over from a chunk before";
    heads.ends = {3, 9};
    ReadLineHeads(source, offsets, heads);
    ASSERT_EQ(heads.ends.size(), t.heads.size());
    for (std::size_t k = 0; k < t.heads.size(); ++k) EXPECT_EQ(heads[k], t.heads[k]) << k;
    EXPECT_EQ(source.reads.size(), t.reads);
    for (const auto& [place, size] : source.reads) EXPECT_LE(size, kSpanLimit);
  }
  // Many lines side by side: reads of the cap's size at most, each line whole.
  std::string many;
  std::vector<std::uint64_t> offsets;
  for (int i = 0; i < 5000; ++i) {
    offsets.push_back(many.size());
    many += Record("DL" + std::to_string(i), "Name", "QTH") + "\r\n";
  }
  ReadsAtPlaces source(many, std::size_t{1} << 20);
  LineHeads heads;
  ReadLineHeads(source, offsets, heads);
  ASSERT_EQ(heads.ends.size(), offsets.size());
  for (std::size_t k = 0; k < offsets.size(); ++k) ASSERT_EQ(heads[k], Record("DL" + std::to_string(k), "Name", "QTH"));
  EXPECT_LE(source.reads.size(), many.size() / (kSpanLimit - kLineHeadSize) + 1);
  for (const auto& [place, size] : source.reads) EXPECT_LE(size, kSpanLimit);
}

// The key of the hashes changes their values, never what the table finds
// or which names and QTHs compare equal.
TEST(SetHashKey, ChangesTheHashesNotWhatTheyDecide) {
  const std::string file = Record("DL1ABC", "Hans", "BERLIN") + "\r\n" + Record("DL1ABC-7", "Hans", "BERLIN") + "\r\n" +
                           Record("DL1ABC", "Otto", "BONN") + "\r\n" + Record("OE1XYZ", "Otto", "BONN");
  std::vector<std::uint64_t> hashes;
  for (const std::uint64_t key : {1u, 2u}) {
    SCOPED_TRACE(key);
    SetHashKey(key, ~key);
    MemorySource source(file);
    StationTable table(&source);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.Repeats(), 1u);
    EXPECT_EQ(table.Find("DL1ABC-7"), 1);
    EXPECT_EQ(table.Find("OE1XYZ"), 2);
    EXPECT_EQ(table.Digest(0), table.Digest(1));
    EXPECT_NE(table.Digest(0), table.Digest(2));
    hashes.push_back(StationTable::Hash("DL1ABC"));
    hashes.push_back(table.Digest(0));
  }
  EXPECT_NE(hashes[0], hashes[2]);
  EXPECT_NE(hashes[1], hashes[3]);
}

}  // namespace
}  // namespace talsift
