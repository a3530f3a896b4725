// Data files through POSIX calls, with every failure that matters reported.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "signals.h"

namespace talsift {

namespace {

unsigned PlainCreateMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

}  // namespace

bool FileExists(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  const int fd = open(name, O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool FileReadable(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A directory opens for reading too, but holds no lines: it is no file.
  struct stat info {};
  const bool is_file = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  close(fd);
  return is_file;
}

void DeleteIfExists(const char* name) {
  if (!FileExists(name)) return;
  if (unlink(name) != 0) throw FileError{name, errno};
}

int OpenForAppend(const char* name, bool create) {
  if (create) return open(name, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  return open(name, O_WRONLY | O_APPEND | O_CLOEXEC);
}

bool WriteWhole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void CloseFile(int fd) { close(fd); }

InputFile::InputFile(const char* name) : name_(name), fd_(open(name, O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) throw FileError{name_, errno};
  // A directory opens for reading here, and only the first read would fail:
  // refused now, before the run has created any output file.
  struct stat info {};
  if (fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd_);
    fd_ = -1;
    throw FileError{name_, EISDIR};
  }
}

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

std::size_t InputFile::Read(char* buffer, std::size_t capacity) {
  while (true) {
    const ssize_t n = read(fd_, buffer, capacity);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw FileError{name_, errno};
  }
}

std::size_t InputFile::ReadStart(char* buffer, std::size_t capacity) {
  std::size_t got = 0;
  while (got < capacity) {
    const ssize_t n = pread(fd_, buffer + got, capacity - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

bool InputFile::CanSeek() const { return lseek(fd_, 0, SEEK_CUR) >= 0; }

void InputFile::SeekTo(std::uint64_t position) {
  if (lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) throw FileError{name_, errno};
}

std::unique_ptr<OutputFile> OutputFile::Create(const char* name) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw FileError{name, errno};
  return std::unique_ptr<OutputFile>(new OutputFile(name, "", fd, 0));
}

std::unique_ptr<OutputFile> OutputFile::Replacing(const char* name) {
  // The new file keeps the permissions of the one it replaces, or gets those
  // of a plainly created file: a host reading it under another user must not
  // be locked out by the temporary file's 0600.
  struct stat old {};
  const unsigned mode = stat(name, &old) == 0 ? static_cast<unsigned>(old.st_mode & 07777) : PlainCreateMode();
  std::string pattern = std::string(name) + ".XXXXXX";
  BreakSignalsBlocked blocked;
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw FileError{name, errno};
  RegisterTemporaryFile(pattern.c_str());
  return std::unique_ptr<OutputFile>(new OutputFile(name, pattern, fd, mode));
}

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  close(fd_);
  if (!temporary_.empty()) {
    BreakSignalsBlocked blocked;
    unlink(temporary_.c_str());
    ClearTemporaryFile();
  }
}

void OutputFile::Commit() {
  Flush();
  if (!temporary_.empty()) {
    if (fchmod(fd_, mode_) != 0) Fail(errno);
    if (fsync(fd_) != 0) Fail(errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    const int error = errno;
    if (!temporary_.empty()) {
      unlink(temporary_.c_str());
      ClearTemporaryFile();
    }
    Fail(error);
  }
  if (temporary_.empty()) return;
  BreakSignalsBlocked blocked;
  if (rename(temporary_.c_str(), name_.c_str()) != 0) {
    const int error = errno;
    unlink(temporary_.c_str());
    ClearTemporaryFile();
    Fail(error);
  }
  ClearTemporaryFile();
}

}  // namespace talsift
