// Line splitting over one buffer of a fixed size.
#include "line_reader.h"

#include <algorithm>
#include <cstring>

namespace talsift {

LineReader::LineReader(ByteSource& source, std::size_t buffer_size)
    : source_(source),
      buffer_(new char[std::max(buffer_size, kMinBufferSize)]),
      capacity_(std::max(buffer_size, kMinBufferSize)) {}

void LineReader::Compact() {
  if (begin_ == 0) return;
  std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
}

// The caller leaves room in the buffer: a full one is handed out first.
bool LineReader::Fill() {
  if (at_end_) return false;
  Compact();
  const std::size_t got = source_.Read(buffer_.get() + end_, capacity_ - end_);
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  // Nothing behind a Ctrl-Z is part of the file.
  if (const void* z = std::memchr(buffer_.get() + end_, kCtrlZ, got)) {
    const std::size_t old_end = end_;
    end_ = static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.get());
    at_end_ = true;
    return end_ > old_end;
  }
  end_ += got;
  return true;
}

bool LineReader::Next(std::string_view& line) {
  SkipRest();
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
    if (end_ - begin_ == capacity_) {
      // A line longer than the buffer: its beginning now, the rest in
      // pieces. A CR at the end waits for the byte after it, which says
      // whether it is data or part of the line end.
      std::size_t stop = end_;
      if (base[stop - 1] == '\r') --stop;
      line = std::string_view(base + begin_, stop - begin_);
      begin_ = stop;
      continues_ = true;
      return true;
    }
    const std::size_t offset = end_ - begin_;
    if (!Fill()) break;
    scanned = begin_ + offset;
  }
  if (begin_ == end_) return false;
  std::string_view rest(buffer_.get() + begin_, end_ - begin_);
  line = TakeLine(rest);
  begin_ = end_;
  return true;
}

bool LineReader::NextPiece(std::string_view& piece) {
  while (continues_) {
    const char* base = buffer_.get();
    if (begin_ < end_) {
      if (const void* lf = std::memchr(base + begin_, '\n', end_ - begin_)) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
        std::size_t stop = at;
        if (stop > begin_ && base[stop - 1] == '\r') --stop;
        piece = std::string_view(base + begin_, stop - begin_);
        begin_ = at + 1;
        continues_ = false;
        return !piece.empty();
      }
      std::size_t stop = end_;
      if (base[stop - 1] == '\r') --stop;
      if (stop > begin_) {
        piece = std::string_view(base + begin_, stop - begin_);
        begin_ = stop;
        return true;
      }
    }
    if (!Fill()) {
      // The end of the input ends the line; a CR left over is what remains
      // of a CR LF whose LF was cut off.
      begin_ = end_;
      continues_ = false;
    }
  }
  return false;
}

void LineReader::SkipRest() {
  std::string_view piece;
  while (NextPiece(piece)) {
  }
}

bool LineReader::NextChunk(std::unique_ptr<char[]>& buffer, std::string_view& lines) {
  SkipRest();
  while (end_ - begin_ < capacity_ && Fill()) {
  }
  const char* base = buffer_.get();
  std::size_t cut = end_;
  if (!at_end_ || end_ - begin_ == capacity_) {
    // Whole lines only: up to the last line end held.
    while (cut > begin_ && base[cut - 1] != '\n') --cut;
  }
  std::size_t keep_from = cut;
  if (cut == begin_) {
    if (begin_ == end_) return false;
    // Not one line end in a full buffer: the beginning of a long line, as
    // Next gives it.
    cut = end_;
    if (base[cut - 1] == '\r') --cut;
    keep_from = cut;
    continues_ = true;
  }
  lines = std::string_view(base + begin_, cut - begin_);
  // The bytes behind the cut go on in the buffer the caller gave.
  std::memcpy(buffer.get(), base + keep_from, end_ - keep_from);
  end_ -= keep_from;
  begin_ = 0;
  std::swap(buffer, buffer_);
  return true;
}

std::size_t MemorySource::Read(char* buffer, std::size_t capacity) {
  const std::size_t n = std::min({capacity, bytes_.size() - position_, max_chunk_});
  if (n == 0) return 0;
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

}  // namespace talsift
