// Splits an input file into lines: LF ends a line and a CR right before it is
// dropped with it, a Ctrl-Z ends the input, the last line needs no line end.
//
// The reader holds one buffer of a fixed size and never grows it: a line
// longer than the buffer comes as its beginning, and its rest in pieces of at
// most a buffer, so that a line of gigabytes costs no more memory than a
// short one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace talsift {

// Bytes of an input file. Read returns 0 at the end; a read error is the
// source's to raise (it never returns a short count as an error).
class ByteSource {
 public:
  virtual std::size_t Read(char* buffer, std::size_t capacity) = 0;

 protected:
  ~ByteSource() = default;
};

// Takes the first line off the front of `bytes`, without its line end. A
// last line without a line end loses a CR at its end: it is what is left of
// a CR LF whose LF was cut off.
inline std::string_view TakeLine(std::string_view& bytes) {
  const std::size_t lf = bytes.find('\n');
  std::string_view line = bytes.substr(0, lf);
  bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

class LineReader {
 public:
  // A buffer smaller than kMinBufferSize is made that large.
  explicit LineReader(ByteSource& source, std::size_t buffer_size = kDefaultBufferSize);

  // The next line without its line end; false at the end of the input. A
  // line that does not fit in the buffer comes in part: `line` is its
  // beginning (at least kMinBufferSize - 1 bytes) and Continues() is true
  // until NextPiece has given the rest; whatever of the rest is not fetched
  // is skipped by the next call of Next or NextChunk. The bytes stay valid
  // until the next call of any of the three.
  bool Next(std::string_view& line);

  // True while the line handed out last has bytes beyond those given.
  bool Continues() const { return continues_; }

  // The next piece of the rest of a long line, never empty; false when the
  // line has ended (its line end is consumed).
  bool NextPiece(std::string_view& piece);

  // As many whole lines as the buffer holds, with their line ends (only the
  // last line of the input may lack one; split them with TakeLine). The
  // bytes stay in the buffer they were read into, which the caller gets in
  // `buffer` in exchange for the one it passes there, made by NewBuffer. A
  // line longer than the buffer comes alone, as its beginning, with
  // Continues() true as for Next. False at the end of the input.
  bool NextChunk(std::unique_ptr<char[]>& buffer, std::string_view& lines);

  // A buffer of this reader's size, for NextChunk.
  std::unique_ptr<char[]> NewBuffer() const { return std::unique_ptr<char[]>(new char[capacity_]); }
  std::size_t BufferSize() const { return capacity_; }

  static constexpr std::size_t kDefaultBufferSize = 1 << 20;
  // Room for the 255 characters the checks look at and one byte more, so
  // that the beginning of a long line holds all of them.
  static constexpr std::size_t kMinBufferSize = 256;
  static constexpr char kCtrlZ = 0x1A;

 private:
  // Reads more behind the bytes held; false when nothing more came.
  bool Fill();
  void Compact();
  void SkipRest();

  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // one past the last byte held
  bool at_end_ = false;    // the source is exhausted or a Ctrl-Z was seen
  bool continues_ = false;
};

// A source over bytes in memory, for tests and for callers that hold a file:
// at most max_chunk bytes a read.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes, std::size_t max_chunk = static_cast<std::size_t>(-1))
      : bytes_(bytes), max_chunk_(max_chunk) {}
  std::size_t Read(char* buffer, std::size_t capacity) override;

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
  std::size_t max_chunk_;
};

}  // namespace talsift
