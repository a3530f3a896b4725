// Tests of the line splitting of input files: CR LF and bare LF line ends,
// Ctrl-Z as the end of the input, lines longer than the buffer, and bytes of
// every value inside a line. Every case runs over several buffer sizes and
// read chunk sizes, which must not change the lines.
#include "line_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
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
};

// The default buffer with the whole input in one read, small buffers that
// must grow, and sources that split every line end.
constexpr ReadSetup kSetups[] = {
    {LineReader::kDefaultBufferSize, kWhole},
    {LineReader::kDefaultBufferSize, 1},
    {16, kWhole},
    {16, 1},
    {16, 5},
    {7, 3},
    {1, 1},
    {2, kWhole},
};

Lines ReadAll(std::string_view bytes, ReadSetup setup) {
  MemorySource source(bytes, setup.max_chunk);
  LineReader reader(source, setup.buffer_size);
  Lines lines;
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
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
      {"Ctrl-Z in the middle of a line",
       "a\r\nb\x1A"
       "c\r\nd\r\n",
       {"a", "b"}},
      {"Ctrl-Z at the start of a line", "a\r\n\x1A\r\nz\r\n", {"a"}},
      {"Ctrl-Z at the very start",
       "\x1A"
       "abc\r\ndef\r\n",
       {}},
      {"Ctrl-Z after the last line end", "a\r\nb\r\n\x1A", {"a", "b"}},
      {"Ctrl-Z between CR and LF", "a\r\nb\r\x1A\nc\r\n", {"a", "b"}},
      {"later Ctrl-Z bytes", "a\x1A\x1A\x1A\nb", {"a"}},
      {"NUL bytes", "a\0b\r\n\0\r\n"s, {"a\0b"s, "\0"s}},
      {"bytes 128 to 255", "M\x81ller \x84\x94\xE1\xFF\r\n\x80\x8D\r\n", {"M\x81ller \x84\x94\xE1\xFF", "\x80\x8D"}},
      {"other control characters", "\t\x01\x1B\x7F\r\n", {"\t\x01\x1B\x7F"}},
  };
  for (const Row& row : rows) {
    for (const ReadSetup& setup : kSetups) {
      SCOPED_TRACE(testing::Message() << row.name << ", buffer " << setup.buffer_size << ", chunk "
                                      << (setup.max_chunk == kWhole ? 0 : setup.max_chunk));
      EXPECT_EQ(ReadAll(row.input, setup), row.lines);
    }
  }
}

TEST(LineReaderTest, LinesLongerThanTheBufferComeBackWhole) {
  const std::string line255 = LongLine(255, 'C');
  const std::string line256 = LongLine(256, 'D');
  const std::string line300 = LongLine(300, 'A');
  const std::string line100000 = LongLine(100000, 'B');
  const std::string input =
      line300 + "\r\n" + "short\r\n" + line100000 + "\n" + line255 + "\r\n" + line256 + "\r\n" + "\r\n" + line300;
  const Lines expected = {line300, "short", line100000, line255, line256, "", line300};
  for (const ReadSetup& setup : kSetups) {
    SCOPED_TRACE(testing::Message() << "buffer " << setup.buffer_size << ", chunk "
                                    << (setup.max_chunk == kWhole ? 0 : setup.max_chunk));
    EXPECT_EQ(ReadAll(input, setup), expected);
  }
}

TEST(LineReaderTest, ALongLineCutByCtrlZEndsThere) {
  const std::string line = LongLine(1000, 'A');
  const Lines expected = {"x", line.substr(0, 600)};
  for (const ReadSetup& setup : kSetups) {
    SCOPED_TRACE(testing::Message() << "buffer " << setup.buffer_size);
    EXPECT_EQ(ReadAll("x\r\n" + line.substr(0, 600) + "\x1A" + line.substr(600) + "\r\nafter\r\n", setup), expected);
  }
}

TEST(LineReaderTest, TheEndOfTheInputStays) {
  for (const ReadSetup& setup : kSetups) {
    SCOPED_TRACE(testing::Message() << "buffer " << setup.buffer_size);
    MemorySource source(
        "one\r\n\x1A"
        "two\r\nthree\r\n",
        setup.max_chunk);
    LineReader reader(source, setup.buffer_size);
    std::string_view line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "one");
    EXPECT_FALSE(reader.Next(line));
    EXPECT_FALSE(reader.Next(line));  // the lines behind the Ctrl-Z never come back
    EXPECT_FALSE(reader.Next(line));
  }
}

TEST(LineReaderTest, AZeroBufferSizeStillReadsEveryLine) {
  EXPECT_EQ(ReadAll("a\r\nbc\r\n" + LongLine(300, 'Z'), {0, kWhole}), (Lines{"a", "bc", LongLine(300, 'Z')}));
  EXPECT_EQ(ReadAll("a\r\nbc", {0, 1}), (Lines{"a", "bc"}));
}

}  // namespace
}  // namespace talsift
