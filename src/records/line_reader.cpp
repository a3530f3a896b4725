// Line splitting over a large buffer that grows only for lines longer than it.
#include "line_reader.h"

#include <algorithm>
#include <cstring>

namespace talsift {

// A buffer of at least one byte, so that growing it by doubling makes room.
LineReader::LineReader(ByteSource& source, std::size_t buffer_size)
    : source_(source),
      buffer_(new char[std::max<std::size_t>(buffer_size, 1)]),
      capacity_(std::max<std::size_t>(buffer_size, 1)) {}

bool LineReader::Fill() {
  if (at_end_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {
    // One line fills the whole buffer: make room for the rest of it.
    const std::size_t bigger = capacity_ * 2;
    std::unique_ptr<char[]> grown(new char[bigger]);
    std::memcpy(grown.get(), buffer_.get(), end_);
    buffer_ = std::move(grown);
    capacity_ = bigger;
  }
  const std::size_t got = source_.Read(buffer_.get() + end_, capacity_ - end_);
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  // Nothing behind a Ctrl-Z is part of the file.
  if (const void* z = std::memchr(buffer_.get() + end_, kCtrlZ, got)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.get());
    at_end_ = true;
    return true;
  }
  end_ += got;
  return true;
}

bool LineReader::Next(std::string_view& line) {
  std::size_t scanned = begin_;
  while (true) {
    const char* base = buffer_.get();
    if (const void* lf = std::memchr(base + scanned, '\n', end_ - scanned)) {
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
      std::size_t stop = at;
      if (stop > begin_ && base[stop - 1] == '\r') --stop;
      line = std::string_view(base + begin_, stop - begin_);
      begin_ = at + 1;
      return true;
    }
    const std::size_t offset = end_ - begin_;
    if (!Fill()) break;
    scanned = begin_ + offset;
  }
  if (begin_ == end_) return false;
  // The last line of a file without a final line end. A CR that ends the
  // input is what is left of a CR LF whose LF was cut off: it goes, so that
  // the line is not written out with a stray CR in front of its line end.
  const char* base = buffer_.get();
  std::size_t stop = end_;
  if (base[stop - 1] == '\r') --stop;
  line = std::string_view(base + begin_, stop - begin_);
  begin_ = end_;
  return true;
}

std::size_t MemorySource::Read(char* buffer, std::size_t capacity) {
  const std::size_t n = std::min({capacity, bytes_.size(), max_chunk_});
  if (n == 0) return 0;
  std::memcpy(buffer, bytes_.data(), n);
  bytes_.remove_prefix(n);
  return n;
}

}  // namespace talsift
