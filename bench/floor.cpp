// talsift_floor: what a run cannot avoid, and nothing else.
//
//   talsift_floor NEW_BYTES RPT_BYTES LST_BYTES INPUT...
//
// In the current directory, as a run of talsift would: every INPUT (the
// export first, then whatever else the run reads in full) is read to its end
// in 256 KiB blocks, each on a thread of its own; at the same time three
// threads write NEW_BYTES to OPER.NEW.tmp, RPT_BYTES to OPER.RPT and
// LST_BYTES to OPER.LST.tmp in 256 KiB blocks, the two temporaries with
// fdatasync after every 8 MiB, as OPER.NEW and OPER.LST must reach the disk.
// Then OPER.LST.tmp and OPER.NEW.tmp are fsynced and renamed into place, in
// the order a run commits them. A size of "-" is a file the run does not
// write (OPER.RPT and OPER.LST of /A, all three of the preview): it is not
// created at all. No byte read is looked at, no byte written is worked out.
//
// bench/run_benchmarks.sh learns the sizes from a first run of the talsift
// command it compares with, so that the floor writes what that run writes,
// and times the two side by side: talsift / floor is the cost of the work
// itself, the part of a run that a faster program could take away.
//
// Written against the C library and POSIX threads alone, so that it loads no
// C++ run-time library at start: that takes half a millisecond here, which a
// program of this kind need not spend, and which shows beside a small export.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr std::size_t kBlock = 256u << 10;
constexpr long long kSyncEvery = 8ll << 20;
constexpr int kMaxInputs = 4;
constexpr int kUsage = 64;
constexpr int kFailed = 74;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "talsift_floor: %s: %s\n", what, std::strerror(errno));
  std::exit(kFailed);
}

// The filler every output is written from.
char block[kBlock];

// One output of the run: where its bytes go until the commit, where they end.
struct Output {
  const char* written_as;
  const char* name;
  bool durable;
  std::optional<long long> bytes;
  int fd = -1;
};

// Writes the output's bytes from the filler, the durable ones flushed every
// kSyncEvery bytes as the run flushes them.
void* Write(void* arg) {
  Output& out = *static_cast<Output*>(arg);
  long long done = 0;
  long long synced = 0;
  while (done < *out.bytes) {
    const auto n = static_cast<std::size_t>(std::min<long long>(*out.bytes - done, kBlock));
    const ssize_t w = write(out.fd, block, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) Fail(out.written_as);
    done += w;
    if (out.durable && done - synced >= kSyncEvery) {
      if (fdatasync(out.fd) != 0) Fail(out.written_as);
      synced = done;
    }
  }
  return nullptr;
}

// One file the run reads in full.
struct Input {
  const char* path;
  int fd;
};

// Reads the input to its end and forgets every byte.
void* Read(void* arg) {
  const Input& in = *static_cast<Input*>(arg);
  char* buffer = static_cast<char*>(std::malloc(kBlock));
  if (buffer == nullptr) Fail(in.path);
  for (;;) {
    const ssize_t r = read(in.fd, buffer, kBlock);
    if (r == 0) break;
    if (r < 0 && errno != EINTR) Fail(in.path);
  }
  std::free(buffer);
  return nullptr;
}

// Reads a byte count, or "-" for a file not written, into size; false when
// the text is neither.
bool ParseSize(std::string_view text, std::optional<long long>& size) {
  if (text == "-") {
    size.reset();
    return true;
  }
  long long n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || n < 0) return false;
  size = n;
  return true;
}

void Start(pthread_t& thread, void* (*work)(void*), void* arg) {
  errno = pthread_create(&thread, nullptr, work, arg);
  if (errno != 0) Fail("pthread_create");
}

}  // namespace

int main(int argc, char** argv) {
  Output outputs[] = {{"OPER.NEW.tmp", "OPER.NEW", true, {}},
                      {"OPER.RPT", "OPER.RPT", false, {}},
                      {"OPER.LST.tmp", "OPER.LST", true, {}}};
  const int inputs_given = argc - 4;
  bool valid = inputs_given >= 1 && inputs_given <= kMaxInputs;
  for (int k = 0; valid && k < 3; ++k) valid = ParseSize(argv[k + 1], outputs[k].bytes);
  if (!valid) {
    std::fprintf(stderr,
                 "usage: talsift_floor NEW_BYTES RPT_BYTES LST_BYTES INPUT...\n"
                 "  (a size of - for a file not written; at most %d inputs)\n",
                 kMaxInputs);
    return kUsage;
  }

  std::memset(block, ' ', sizeof block);
  Input inputs[kMaxInputs];
  for (int k = 0; k < inputs_given; ++k) {
    inputs[k] = {argv[k + 4], open(argv[k + 4], O_RDONLY | O_CLOEXEC)};
    if (inputs[k].fd < 0) Fail(inputs[k].path);
  }
  for (Output& out : outputs) {
    if (!out.bytes) continue;
    out.fd = open(out.written_as, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out.fd < 0) Fail(out.written_as);
  }

  pthread_t threads[kMaxInputs + 3];
  int started = 0;
  for (int k = 0; k < inputs_given; ++k) Start(threads[started++], Read, &inputs[k]);
  for (Output& out : outputs) {
    if (out.bytes) Start(threads[started++], Write, &out);
  }
  for (int k = 0; k < started; ++k) pthread_join(threads[k], nullptr);

  // The commit: OPER.LST before OPER.NEW, each on the disk before its name.
  Output* const commit_order[] = {&outputs[2], &outputs[0]};
  for (Output* out : commit_order) {
    if (out->bytes && fsync(out->fd) != 0) Fail(out->written_as);
  }
  for (Output* out : commit_order) {
    if (out->bytes && rename(out->written_as, out->name) != 0) Fail(out->name);
  }
  for (Output& out : outputs) {
    if (out.fd >= 0 && close(out.fd) != 0) Fail(out.written_as);
  }
  for (int k = 0; k < inputs_given; ++k) close(inputs[k].fd);
  return 0;
}
