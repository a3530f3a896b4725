// Line splitting over one buffer of a fixed size, and the look-ahead that
// tells the Ctrl-Z padding at the end of a file from a Ctrl-Z in its data.
#include "support/line_reader.h"

#include <algorithm>
#include <cstring>

namespace talsift {

namespace {

constexpr bool IsPadding(char c) { return c == LineReader::kCtrlZ || c == '\r' || c == '\n'; }

// How much the look-ahead past a full buffer reads at a time.
constexpr std::size_t kLookAheadSize = 16 * 1024;

}  // namespace

LineReader::LineReader(ByteSource& source, std::size_t buffer_size)
    : source_(source),
      buffer_(new char[std::max(buffer_size, kMinBufferSize)]),
      capacity_(std::max(buffer_size, kMinBufferSize)) {}

std::size_t LineReader::ReadSource(char* into, std::size_t capacity) {
  const std::size_t got = source_.Read(into, capacity);
  read_ += got;
  return got;
}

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
  const std::size_t old_end = end_;
  const std::size_t got = ReadSource(buffer_.get() + end_, capacity_ - end_);
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  end_ += got;
  SettlePadding(old_end);
  return end_ > old_end;
}

// Decides every Ctrl-Z from `from` to the end of the buffer before a byte of
// it is handed out. A Ctrl-Z followed, at some distance, by a byte that is
// not Ctrl-Z, CR or LF is data. One followed by nothing else up to the end of
// the file begins the padding, where the input ends.
void LineReader::SettlePadding(std::size_t from) {
  char* const base = buffer_.get();
  std::size_t i = from;
  if (run_is_data_) {
    while (i < end_ && IsPadding(base[i])) ++i;
    if (i == end_) return;
    run_is_data_ = false;
  }
  while (i < end_) {
    const std::uint64_t base_position = read_ - end_;
    if (data_until_ > base_position + i)
      i = static_cast<std::size_t>(std::min<std::uint64_t>(data_until_ - base_position, end_));
    const void* z = std::memchr(base + i, kCtrlZ, end_ - i);
    if (z == nullptr) return;
    const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(z) - base);
    std::size_t q = start;
    while (true) {
      while (q < end_ && IsPadding(base[q])) ++q;
      if (q < end_) break;
      if (end_ < capacity_) {
        // Read on behind the run while there is room for it.
        const std::size_t got = ReadSource(base + end_, capacity_ - end_);
        if (got == 0) {
          end_ = start;
          at_end_ = true;
          return;
        }
        end_ += got;
        continue;
      }
      if (!LooksAheadToData()) {
        end_ = start;
        at_end_ = true;
      }
      return;
    }
    i = q + 1;
  }
}

// The buffer is full and ends inside a run of Ctrl-Z, CR and LF: reads on
// past it, then goes back. True when data follows the run (data_until_ then
// marks where); false when the run goes to the end of the file. A source
// that cannot go back is not read ahead, and the whole run counts as data:
// taking it for the end could lose records, taking it for data at worst
// reports a few lines of padding.
bool LineReader::LooksAheadToData() {
  if (!source_.CanSeek()) {
    run_is_data_ = true;
    return true;
  }
  const std::uint64_t resume = read_;
  std::unique_ptr<char[]> scratch(new char[kLookAheadSize]);
  std::uint64_t at = resume;
  while (true) {
    const std::size_t got = source_.Read(scratch.get(), kLookAheadSize);
    if (got == 0) return false;
    for (std::size_t k = 0; k < got; ++k) {
      if (!IsPadding(scratch[k])) {
        data_until_ = at + k;
        source_.SeekTo(resume);
        return true;
      }
    }
    at += got;
  }
}

bool LineReader::TakeThroughLineFeed(std::size_t from, std::string_view& bytes) {
  const char* base = buffer_.get();
  const void* lf = std::memchr(base + from, '\n', end_ - from);
  if (lf == nullptr) return false;
  const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
  std::size_t stop = at;
  if (stop > begin_ && base[stop - 1] == '\r') --stop;
  bytes = std::string_view(base + begin_, stop - begin_);
  begin_ = at + 1;
  return true;
}

bool LineReader::Next(std::string_view& line) {
  SkipRest();
  std::size_t scanned = begin_;
  while (true) {
    if (TakeThroughLineFeed(scanned, line)) return true;
    const char* base = buffer_.get();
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
      if (TakeThroughLineFeed(begin_, piece)) {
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

void MemorySource::SeekTo(std::uint64_t position) {
  position_ = static_cast<std::size_t>(std::min<std::uint64_t>(position, bytes_.size()));
}

}  // namespace talsift
