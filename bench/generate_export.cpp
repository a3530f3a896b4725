// talsift_generate: writes a realistic host export for the benchmarks.
//
//   talsift_generate COUNT SEED DIR [YYYY-MM-DD]
//
// DIR/OPER.ASC gets a short preamble, the column-title line and COUNT record
// lines in the fixed columns, CR LF; DIR/LOCKOUT.LST a few hundred callsigns.
// The dates lie relative to the given day (default 2026-12-22). The same
// arguments give the same files byte for byte; the mix is in export_mix.h.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "export_mix.h"

namespace {

// Output through one big buffer and write(2), so that ten million records
// take a few seconds; a failed write ends the program.
class Writer {
 public:
  explicit Writer(std::string path) : path_(std::move(path)), buffer_(new char[kSize]) {
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) Die();
  }
  ~Writer() {
    Flush();
    if (close(fd_) != 0) Die();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Room for n bytes (at most the buffer size) at the returned pointer;
  // Commit(n) takes them.
  char* Reserve(std::size_t n) {
    if (used_ + n > kSize) Flush();
    return buffer_.get() + used_;
  }
  void Commit(std::size_t n) { used_ += n; }
  void Put(std::string_view s) {
    while (!s.empty()) {
      const std::size_t n = std::min(s.size(), kSize);
      std::memcpy(Reserve(n), s.data(), n);
      Commit(n);
      s.remove_prefix(n);
    }
  }

 private:
  static constexpr std::size_t kSize = 8u << 20;

  [[noreturn]] void Die() const {
    std::fprintf(stderr, "talsift_generate: %s: %s\n", path_.c_str(), std::strerror(errno));
    std::exit(2);
  }
  void Flush() {
    const char* p = buffer_.get();
    while (used_ > 0) {
      const ssize_t n = write(fd_, p, used_);
      if (n < 0) {
        if (errno == EINTR) continue;
        Die();
      }
      p += n;
      used_ -= static_cast<std::size_t>(n);
    }
  }

  std::string path_;
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

bool ParseCount(const char* text, std::uint64_t& value) {
  const char* end = text + std::strlen(text);
  const auto result = std::from_chars(text, end, value);
  return result.ec == std::errc() && result.ptr == end && end != text;
}

int Usage() {
  std::fprintf(stderr,
               "usage: talsift_generate COUNT SEED DIR [YYYY-MM-DD]\n"
               "  writes DIR/OPER.ASC with COUNT record lines and DIR/LOCKOUT.LST;\n"
               "  the dates lie relative to the given day (default 2026-12-22)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using talsift::bench::ExportMix;
  if (argc < 4 || argc > 5) return Usage();
  std::uint64_t count = 0, seed = 0;
  std::int64_t today = talsift::bench::kDefaultToday;
  if (!ParseCount(argv[1], count) || !ParseCount(argv[2], seed)) return Usage();
  if (argc == 5 && !talsift::bench::ParseDay(argv[4], today)) return Usage();
  const std::string dir = argv[3];

  ExportMix mix(count, seed, today);
  {
    Writer out(dir + "/OPER.ASC");
    out.Put(mix.Preamble());
    for (std::uint64_t i = 0; i < count; ++i) {
      char* line = out.Reserve(ExportMix::kMaxLine + 2);
      const std::size_t n = mix.NextRecord(line);
      std::memcpy(line + n, "\r\n", 2);
      out.Commit(n + 2);
    }
  }
  Writer lockout(dir + "/LOCKOUT.LST");
  lockout.Put(mix.LockoutList());
  return 0;
}
