// Splits an input file into lines: LF ends a line and a CR right before it is
// dropped with it, a Ctrl-Z ends the input, the last line needs no line end.
// Lines come back whole, however long; the checks look at their first 255
// characters only.
#pragma once

#include <cstddef>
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

class LineReader {
 public:
  explicit LineReader(ByteSource& source, std::size_t buffer_size = kDefaultBufferSize);

  // The next line without its line end, valid until the next call; false at
  // the end of the input.
  bool Next(std::string_view& line);

  static constexpr std::size_t kDefaultBufferSize = 1 << 20;
  static constexpr char kCtrlZ = 0x1A;

 private:
  bool Fill();

  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // one past the last byte read
  bool at_end_ = false;    // the source is exhausted or a Ctrl-Z was seen
};

// A source over bytes in memory, for tests and for callers that hold a file.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes, std::size_t max_chunk = static_cast<std::size_t>(-1))
      : bytes_(bytes), max_chunk_(max_chunk) {}
  std::size_t Read(char* buffer, std::size_t capacity) override;

 private:
  std::string_view bytes_;
  std::size_t max_chunk_;
};

}  // namespace talsift
