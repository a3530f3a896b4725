// Tests of the line splitting of input files: CR LF and bare LF line ends,
// Ctrl-Z as padding at the end and as data anywhere else, lines longer than
// the buffer in pieces, and bytes of every value inside a line. Every case
// runs over several buffer sizes and read chunk sizes, line by line and
// chunk by chunk, none of which may change the lines.
#include "support/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talsift {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

struct ReadSetup {
  std::size_t buffer_size;
  std::size_t max_chunk;
  bool seekable = true;
};

// The default buffer with the whole input in one read, the smallest buffer
// with reads that split every line end, and sources that cannot seek.
constexpr ReadSetup kSetups[] = {
    {LineReader::kDefaultBufferSize, kWhole},
    {LineReader::kDefaultBufferSize, 1},
    {LineReader::kMinBufferSize, kWhole},
    {LineReader::kMinBufferSize, 1},
    {LineReader::kMinBufferSize, 5},
    {300, 7},
    {1, 3},  // made the smallest size
    {LineReader::kDefaultBufferSize, 3, false},
};

std::string Describe(const ReadSetup& setup) {
  return "buffer " + std::to_string(setup.buffer_size) + ", chunk " +
         std::to_string(setup.max_chunk == kWhole ? 0 : setup.max_chunk) + (setup.seekable ? "" : ", no seek");
}

// Every line through Next, a long one put together from its pieces.
Lines ReadByLine(std::string_view bytes, ReadSetup setup) {
  MemorySource source(bytes, setup.max_chunk, setup.seekable);
  LineReader reader(source, setup.buffer_size);
  Lines lines;
  std::string_view line, piece;
  while (reader.Next(line)) {
    std::string whole(line);
    while (reader.NextPiece(piece)) whole += piece;
    lines.push_back(whole);
  }
  return lines;
}

// Every line through NextChunk and TakeLine.
Lines ReadByChunk(std::string_view bytes, ReadSetup setup) {
  MemorySource source(bytes, setup.max_chunk, setup.seekable);
  LineReader reader(source, setup.buffer_size);
  std::unique_ptr<char[]> buffer = reader.NewBuffer();
  Lines lines;
  std::string_view chunk, piece;
  while (reader.NextChunk(buffer, chunk)) {
    EXPECT_FALSE(chunk.empty());
    if (reader.Continues()) {
      // A long line comes alone, without its line end.
      EXPECT_EQ(chunk.find('\n'), std::string_view::npos);
      std::string whole(chunk);
      while (reader.NextPiece(piece)) whole += piece;
      lines.push_back(whole);
      continue;
    }
    while (!chunk.empty()) lines.emplace_back(TakeLine(chunk));
  }
  return lines;
}

// A line of n bytes without CR, LF or Ctrl-Z, varied so that a lost or
// repeated piece shows; NUL and bytes above 127 included.
std::string LongLine(std::size_t n, char first) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz 0123456789\x81\x84\x94\xE1\xFF\x01\x7F\x09";
  std::string s(1, first);
  for (std::size_t i = 1; i < n; ++i) {
    const std::size_t k = (i * 7 + i / 97) % (sizeof kChars);  // sizeof counts the NUL too
    s += kChars[k];
  }
  return s;
}

struct Row {
  const char* name;
  std::string input;
  Lines lines;
};

void ExpectEveryWayGives(const Row& row) {
  for (const ReadSetup& setup : kSetups) {
    SCOPED_TRACE(testing::Message() << row.name << ", " << Describe(setup));
    EXPECT_EQ(ReadByLine(row.input, setup), row.lines);
    EXPECT_EQ(ReadByChunk(row.input, setup), row.lines);
  }
}

TEST(LineReaderTest, SplitsLinesTheSameWayForEveryBufferAndChunk) {
  const Row rows[] = {
      {"empty input", "", {}},
      {"CR LF", "DL1ABC\r\nDK2XY\r\n", {"DL1ABC", "DK2XY"}},
      {"LF only", "DL1ABC\nDK2XY\n", {"DL1ABC", "DK2XY"}},
      {"mixed", "a\r\nb\nc\r\nd\n", {"a", "b", "c", "d"}},
      {"CR inside a line", "a\rb\r\nc", {"a\rb", "c"}},
      {"CR ending the input", "a\r\nc\r", {"a", "c"}},
      {"two CRs before LF", "a\r\r\nb", {"a\r", "b"}},
      {"CR at the start of a line", "\rx\r\n", {"\rx"}},
      {"LF CR", "a\n\rb\r\n", {"a", "\rb"}},
      {"last line without line end", "a\r\nlast", {"a", "last"}},
      {"single line without line end", "CALL", {"CALL"}},
      {"empty lines", "\r\n\r\n\n\r\nx\r\n\r\n", {"", "", "", "", "x", ""}},
      {"one line end", "\r\n", {""}},
      {"NUL bytes", "a\0b\r\n\0\r\n"s, {"a\0b"s, "\0"s}},
      {"bytes 128 to 255", "M\x81ller \x84\x94\xE1\xFF\r\n\x80\x8D\r\n", {"M\x81ller \x84\x94\xE1\xFF", "\x80\x8D"}},
      {"other control characters", "\t\x01\x1B\x7F\r\n", {"\t\x01\x1B\x7F"}},
  };
  for (const Row& row : rows) ExpectEveryWayGives(row);
}

// Padding is a Ctrl-Z with nothing but Ctrl-Z, CR and LF after it to the
// end; any other Ctrl-Z is a byte of its line, as the arrow it shows.
TEST(LineReaderTest, CtrlZEndsTheInputOnlyAsPaddingAtTheEnd) {
  const std::string run_of_padding = std::string(700, '\x1A') + "\r\n\x1A\n\r" + std::string(300, '\x1A');
  const Row rows[] = {
      {"after the last line end", "a\r\nb\r\n\x1A", {"a", "b"}},
      {"Ctrl-Z, CR and LF mixed", "a\r\nb\r\n\x1A\x1A\r\n\x1A\n\r\x1A", {"a", "b"}},
      {"ending the last line", "a\r\nb\x1A", {"a", "b"}},
      {"between CR and LF at the end", "a\r\nb\r\x1A\n", {"a", "b"}},
      {"at the very start, nothing else", "\x1A\r\n", {}},
      {"longer than any buffer", "a\r\n" + run_of_padding, {"a"}},
      {"in the middle of a line",
       "a\r\nb\x1A"
       "c\r\nd\r\n",
       {"a",
        "b\x1A"
        "c",
        "d"}},
      {"alone on a line before a record", "a\r\n\x1A\r\nz\r\n", {"a", "\x1A", "z"}},
      {"at the very start",
       "\x1A"
       "abc\r\ndef\r\n",
       {"\x1A"
        "abc",
        "def"}},
      {"between CR and LF before a record", "a\r\nb\r\x1A\nc\r\n", {"a", "b\r\x1A", "c"}},
      {"several, then one byte of data", "a\x1A\x1A\x1A\nb", {"a\x1A\x1A\x1A", "b"}},
      {"a long run, then data",
       "a\r\n" + run_of_padding + "z",
       {"a", std::string(700, '\x1A'), "\x1A", std::string("\r").append(300, '\x1A').append("z")}},
      {"a long run without line end, then data",
       std::string(1000, '\x1A') + "x\r\n",
       {std::string(1000, '\x1A') + "x"}},
  };
  for (const Row& row : rows) ExpectEveryWayGives(row);
}

TEST(LineReaderTest, LinesLongerThanTheBufferComeInPiecesThatLoseNothing) {
  const std::string line255 = LongLine(255, 'C');
  const std::string line256 = LongLine(256, 'D');
  const std::string line300 = LongLine(300, 'A');
  const std::string line100000 = LongLine(100000, 'B');
  // A CR inside a long line at a buffer's edge is data, one before the LF
  // is the line end, wherever the buffer ends.
  std::string with_crs = LongLine(2000, 'E');
  for (std::size_t at : {255u, 256u, 299u, 300u, 511u, 512u}) with_crs[at] = '\r';
  const std::string padded = LongLine(600, 'F') + "\x1A" + LongLine(400, 'G');
  const Row rows[] = {
      {"around the smallest buffer",
       line255 + "\r\n" + line256 + "\r\n" + line300 + "\r\n",
       {line255, line256, line300}},
      {"mixed with short lines",
       line300 + "\r\n" + "short\r\n" + line100000 + "\n" + "\r\n" + line300,
       {line300, "short", line100000, "", line300}},
      {"CRs at every place", with_crs + "\r\n" + with_crs + "\r", {with_crs, with_crs}},
      {"a Ctrl-Z inside", "x\r\n" + padded + "\r\nafter\r\n", {"x", padded, "after"}},
      {"Ctrl-Z padding right after", "x\r\n" + line300 + "\x1A\x1A\r\n", {"x", line300}},
  };
  for (const Row& row : rows) ExpectEveryWayGives(row);
}

TEST(LineReaderTest, TheBeginningOfALongLineHoldsAllThatTheChecksRead) {
  const std::string line = LongLine(5000, 'A');
  const std::string input = line + "\r\nnext\r\n";
  for (const ReadSetup& setup : kSetups) {
    SCOPED_TRACE(Describe(setup));
    MemorySource source(input, setup.max_chunk, setup.seekable);
    LineReader reader(source, setup.buffer_size);
    std::string_view head;
    ASSERT_TRUE(reader.Next(head));
    EXPECT_GE(head.size(), LineReader::kMinBufferSize - 1);
    EXPECT_EQ(head, std::string_view(line).substr(0, head.size()));
    EXPECT_EQ(reader.Continues(), head.size() < line.size());
    // The rest not fetched is skipped.
    std::string_view next;
    ASSERT_TRUE(reader.Next(next));
    EXPECT_EQ(next, "next");
    EXPECT_FALSE(reader.Continues());
  }
}

// A line without end that a regular file can hold: made up as it is read,
// never held anywhere whole.
class EndlessLine final : public ByteSource {
 public:
  explicit EndlessLine(std::uint64_t size) : size_(size) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    largest_read = std::max(largest_read, capacity);
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size_ - given_));
    for (std::size_t i = 0; i < n; ++i) buffer[i] = ByteAt(given_ + i);
    given_ += n;
    return n;
  }
  static char ByteAt(std::uint64_t i) { return static_cast<char>('a' + (i * 7 + i / 4099) % 26); }
  std::size_t largest_read = 0;

 private:
  std::uint64_t size_;
  std::uint64_t given_ = 0;
};

TEST(LineReaderTest, ALineOfAnyLengthIsReadInTheSameBuffer) {
  constexpr std::uint64_t kSize = 16ull << 20;
  constexpr std::size_t kBuffer = 64 << 10;
  EndlessLine source(kSize);
  LineReader reader(source, kBuffer);
  std::string_view part;
  ASSERT_TRUE(reader.Next(part));
  std::uint64_t at = 0;
  bool same = true;
  do {
    EXPECT_LE(part.size(), kBuffer);
    for (std::size_t i = 0; i < part.size() && same; ++i) same = part[i] == EndlessLine::ByteAt(at + i);
    at += part.size();
  } while (reader.NextPiece(part));
  EXPECT_TRUE(same);
  EXPECT_EQ(at, kSize);
  EXPECT_LE(source.largest_read, kBuffer);
  EXPECT_FALSE(reader.Next(part));
}

// A pipe cannot be read ahead and gone back: a run of padding longer than
// the buffer is taken for data there, which can cost a few report entries
// but never a record.
TEST(LineReaderTest, WithoutSeekALongRunOfPaddingCountsAsData) {
  const std::string input = "a\r\n" + std::string(300, '\x1A') + "\r\n";
  const Lines lines = ReadByLine(input, {LineReader::kMinBufferSize, kWhole, false});
  EXPECT_EQ(lines, (Lines{"a", std::string(300, '\x1A')}));
}

TEST(LineReaderTest, TheEndOfTheInputStays) {
  for (const ReadSetup& setup : kSetups) {
    SCOPED_TRACE(Describe(setup));
    MemorySource source("one\r\n\x1A\r\n\x1A", setup.max_chunk, setup.seekable);
    LineReader reader(source, setup.buffer_size);
    std::string_view line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "one");
    EXPECT_FALSE(reader.Next(line));
    EXPECT_FALSE(reader.Next(line));  // nothing comes back after the end
    std::unique_ptr<char[]> buffer = reader.NewBuffer();
    EXPECT_FALSE(reader.NextChunk(buffer, line));
  }
}

// The column-title line is read line by line, the records chunk by chunk:
// the chunks go on exactly behind the last line taken.
TEST(LineReaderTest, ChunksGoOnWhereTheLinesStopped) {
  const std::string long_line = LongLine(700, 'L');
  const std::string input = "preamble\r\n" + long_line + "\r\nCall\r\nr1\r\n" + long_line + "\r\nr3";
  for (const ReadSetup& setup : kSetups) {
    SCOPED_TRACE(Describe(setup));
    MemorySource source(input, setup.max_chunk, setup.seekable);
    LineReader reader(source, setup.buffer_size);
    std::string_view line;
    for (const char* expected : {"preamble", "", "Call"}) {
      ASSERT_TRUE(reader.Next(line));
      if (*expected != '\0') {
        EXPECT_EQ(line, expected);
      }
    }
    std::unique_ptr<char[]> buffer = reader.NewBuffer();
    Lines lines;
    std::string_view chunk, piece;
    while (reader.NextChunk(buffer, chunk)) {
      std::string joined(chunk);
      while (reader.NextPiece(piece)) joined += piece;
      std::string_view rest = joined;
      while (!rest.empty()) lines.emplace_back(TakeLine(rest));
    }
    EXPECT_EQ(lines, (Lines{"r1", long_line, "r3"}));
  }
}

}  // namespace
}  // namespace talsift
