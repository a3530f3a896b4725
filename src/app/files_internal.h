// What the two platform halves of the file layer share: the name pattern of
// the temporary files, which a later run recognises to clean up after a
// killed one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "app/files.h"

namespace talsift {

// name, a dot and six letters or digits, as mkstemp makes them.
inline constexpr std::size_t kTemporarySuffixLength = 6;
inline constexpr char kTemporaryAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsTemporaryName(std::string_view candidate, std::string_view name);
// A temporary name for name from six random bytes.
std::string TemporaryName(std::string_view name, const unsigned char (&random)[kTemporarySuffixLength]);

// Asks the system to begin writing bytes from..from+length of a file to
// disk, without waiting for it; where it cannot, nothing happens.
void BeginWriteBack(int fd, std::uint64_t from, std::uint64_t length);

// The write-back of an output file on a thread of its own: the request
// can take as long as the disk is busy, and the thread that writes the file
// goes on meanwhile.
class OutputFile::WriteBack {
 public:
  // Throws std::system_error when the system gives no thread.
  explicit WriteBack(int fd);
  // Waits for the request in hand; the rest is left to the flush.
  ~WriteBack();
  WriteBack(const WriteBack&) = delete;
  WriteBack& operator=(const WriteBack&) = delete;
  // Everything written up to `end` may go to disk now.
  void Request(std::uint64_t end);

 private:
  void Work();

  int fd_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::uint64_t requested_ = 0, begun_ = 0;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace talsift
