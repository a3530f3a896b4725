// Splits an input file into lines: LF ends a line and a CR right before it is
// dropped with it, the last line needs no line end. A Ctrl-Z ends the input
// only where nothing but Ctrl-Z, CR and LF bytes follow it to the end of the
// file (the padding of old editors); anywhere else it is a byte of its line.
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
  // True when SeekTo can go back to a byte read before: a regular file can,
  // a pipe cannot.
  virtual bool CanSeek() const { return false; }
  // Goes on reading at `position`, counted in bytes from the first byte the
  // source gave. Only called when CanSeek is true.
  virtual void SeekTo(std::uint64_t /*position*/) {}
  // Up to `capacity` bytes from `position` on, fewer only at the end of the
  // input. Only called when CanSeek is true; Read goes on from a place the
  // source chooses after it. This plain one seeks and reads; a file reads at
  // the place in one call.
  virtual std::size_t ReadAt(std::uint64_t position, char* buffer, std::size_t capacity) {
    SeekTo(position);
    std::size_t got = 0;
    for (std::size_t n; got < capacity && (n = Read(buffer + got, capacity - got)) > 0;) got += n;
    return got;
  }
  // The size of the whole source in bytes where it is known beforehand (a
  // regular file), or 0: a hint for how to share out the work, never a
  // limit on what is read.
  virtual std::uint64_t SizeHint() const { return 0; }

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

  // The source's SizeHint.
  std::uint64_t SourceSizeHint() const { return source_.SizeHint(); }

  // A buffer of this reader's size, for NextChunk.
  std::unique_ptr<char[]> NewBuffer() const { return std::unique_ptr<char[]>(new char[capacity_]); }

  static constexpr std::size_t kDefaultBufferSize = 1 << 20;
  // Room for the 255 characters the checks look at and one byte more, so
  // that the beginning of a long line holds all of them.
  static constexpr std::size_t kMinBufferSize = 256;
  static constexpr char kCtrlZ = 0x1A;

 private:
  // Reads more behind the bytes held; false when nothing more came.
  bool Fill();
  std::size_t ReadSource(char* into, std::size_t capacity);
  void Compact();
  void SettlePadding(std::size_t from);
  bool LooksAheadToData();
  void SkipRest();
  // The bytes from begin_ to the first LF at or after `from`, without the
  // line end's CR, and begin_ past the LF; false when no LF is held.
  bool TakeThroughLineFeed(std::size_t from, std::string_view& bytes);

  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;         // first byte not yet handed out
  std::size_t end_ = 0;           // one past the last byte held
  std::uint64_t read_ = 0;        // bytes taken from the source so far
  std::uint64_t data_until_ = 0;  // every Ctrl-Z before this position is data
  bool run_is_data_ = false;      // the Ctrl-Z, CR and LF bytes read next are data
  bool at_end_ = false;           // the source is exhausted or the padding begins
  bool continues_ = false;
};

// A source over bytes in memory, for tests and for callers that hold a file:
// at most max_chunk bytes a read; with seekable false it behaves as a pipe.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes, std::size_t max_chunk = static_cast<std::size_t>(-1),
                        bool seekable = true)
      : bytes_(bytes), max_chunk_(max_chunk), seekable_(seekable) {}
  std::size_t Read(char* buffer, std::size_t capacity) override;
  bool CanSeek() const override { return seekable_; }
  void SeekTo(std::uint64_t position) override;

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
  std::size_t max_chunk_;
  bool seekable_;
};

}  // namespace talsift
