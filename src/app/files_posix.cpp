// Data files through POSIX calls, with every failure that matters reported.
//
// Every name is looked up relative to the one descriptor of the working
// directory that the run locks. Outputs are opened with O_NOFOLLOW and
// O_NONBLOCK, and what an open gave is checked on the descriptor (fstat),
// never by a second look-up of the name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>

#include "app/files.h"
#include "app/files_internal.h"
#include "app/signals.h"

namespace talsift {

namespace {

constexpr int kTemporaryAttempts = 100;
constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The working directory as the run locked it; before that (and in the unit
// tests, which change directories) the current directory by name.
int work_dir = AT_FDCWD;

unsigned PlainCreateMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

// What stands under a name that is no regular file, as standard error says it.
const char* KindText(mode_t mode) {
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  if (S_ISLNK(mode)) return "Is a symbolic link, not written through";
  if (S_ISFIFO(mode)) return "Is a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "Is a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "Is a device, not a regular file";
  return "Is not a regular file";
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes whatever but a directory stands under the name; nothing there is
// no failure.
void RemoveName(const char* name) {
  if (unlinkat(work_dir, name, 0) == 0 || errno == ENOENT) return;
  throw FileError{name, errno};
}

void RandomBytes(unsigned char (&bytes)[kTemporarySuffixLength]) {
  if (getentropy(bytes, sizeof bytes) == 0) return;
  // No entropy to be had: the name need only be hard to guess, and an
  // existing one is never taken (O_EXCL).
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long x = static_cast<unsigned long long>(now.tv_nsec) ^
                         (static_cast<unsigned long long>(getpid()) << 32) ^ static_cast<unsigned long long>(rand());
  for (unsigned char& b : bytes) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    b = static_cast<unsigned char>(x >> 56);
  }
}

}  // namespace

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) close(null);
  }
}

DirectoryLock LockWorkingDirectory(int& error) {
  // A process runs one run at a time: a later run (of a test harness) lets
  // go of the directory of the one before.
  if (work_dir != AT_FDCWD) close(work_dir);
  work_dir = AT_FDCWD;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
  // A directory that may be entered but not listed: names still resolve
  // through a path descriptor, but it cannot be locked.
  if (fd < 0 && errno == EACCES) {
    error = errno;
    fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) work_dir = fd;
    return DirectoryLock::kNotPossible;
  }
#endif
  if (fd < 0) {
    error = errno;
    return DirectoryLock::kNotPossible;
  }
  work_dir = fd;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return DirectoryLock::kBusy;
    error = errno;
    return DirectoryLock::kNotPossible;
  }
  return DirectoryLock::kLocked;
}

void RemoveLeftoverTemporaries(const char* name, std::FILE* warnings) {
  const int fd = openat(work_dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // a directory that cannot be listed has none to find
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    if (!IsTemporaryName(entry->d_name, name)) continue;
    struct stat info {};
    if (fstatat(work_dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (unlinkat(work_dir, entry->d_name, 0) != 0 && errno != ENOENT && warnings != nullptr) {
      std::fprintf(warnings, "talsift: %s: %s\n", entry->d_name, std::strerror(errno));
    }
  }
  closedir(dir);
}

bool OpensForReadAndWrite(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  // A FIFO or a device is not even opened: an open may block or act.
  struct stat info {};
  if (fstatat(work_dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return false;
  const int fd = openat(work_dir, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool is_file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  return is_file;
}

bool FileReadable(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  InputProblem ignored;
  return InputFile::Open(name, ignored) != nullptr;
}

void DeleteIfExists(const char* name) {
  struct stat info {};
  if (fstatat(work_dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode)) return;
  if (S_ISREG(info.st_mode) && !OpensForReadAndWrite(name)) return;
  if (unlinkat(work_dir, name, 0) != 0 && errno != ENOENT) throw FileError{name, errno};
}

int OpenForAppend(const char* name, bool& created, std::string& refused) {
  created = false;
  refused.clear();
  struct stat named {};
  if (fstatat(work_dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return -1;
    const int fd = CreateForAppend(name);
    created = fd >= 0;
    return fd;
  }
  if (!S_ISREG(named.st_mode)) {
    // A directory is refused by the system's own word, as ever.
    if (S_ISDIR(named.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    refused = KindText(named.st_mode);
    return -1;
  }
  const int fd = openat(work_dir, name, kAppendFlags);
  if (fd < 0) return -1;
  struct stat opened {};
  if (fstat(fd, &opened) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  if (!S_ISREG(opened.st_mode) || !SameFile(named, opened) || opened.st_nlink != 1) {
    refused = !S_ISREG(opened.st_mode) ? KindText(opened.st_mode)
              : opened.st_nlink != 1   ? "Has another hard link, not written to"
                                       : "Was replaced while it was opened, not written to";
    close(fd);
    return -1;
  }
  return fd;
}

int CreateForAppend(const char* name) {
  const int fd = openat(work_dir, name, kAppendFlags | O_CREAT | O_EXCL, 0666);
  if (fd >= 0 || errno != EEXIST) return fd;
  struct stat named {};
  errno = fstatat(work_dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(named.st_mode) ? EISDIR : EEXIST;
  return -1;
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

int InputFile::OpenDescriptor(const char* name, InputProblem& problem) {
  // A link is followed: the sysop may link OPER.ASC to the host's export.
  // What it leads to must be a regular file before it is opened at all.
  struct stat named {};
  if (fstatat(work_dir, name, &named, 0) != 0) {
    problem = {errno, std::strerror(errno)};
    return -1;
  }
  if (!S_ISREG(named.st_mode)) {
    problem = {S_ISDIR(named.st_mode) ? EISDIR : EINVAL, KindText(named.st_mode)};
    return -1;
  }
  const int fd = openat(work_dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    problem = {errno, std::strerror(errno)};
    return -1;
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    problem = {EINVAL, KindText(opened.st_mode)};
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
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

// Through the descriptor that is read, to the nanosecond where the file
// system keeps them so.
InputFile::State InputFile::CurrentState() const {
  struct stat info {};
  if (fstat(fd_, &info) != 0) throw FileError{name_, errno};
  return {static_cast<std::uint64_t>(info.st_size),
          {static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec)},
          {static_cast<std::int64_t>(info.st_ctim.tv_sec), static_cast<std::int64_t>(info.st_ctim.tv_nsec)}};
}

void BeginWriteBack([[maybe_unused]] int fd, [[maybe_unused]] std::uint64_t from,
                    [[maybe_unused]] std::uint64_t length) {
#ifdef __linux__
  // Only a request: where it fails, the fsync of Commit does it all.
  sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#endif
}

void OutputFile::StartWriteBack(std::size_t length) {
  const std::uint64_t from = written_;
  written_ += length;
#ifdef __linux__
  if (own_write_back_thread_ && !write_back_) {
    try {
      write_back_ = std::make_unique<WriteBack>(fd_);
    } catch (const std::system_error&) {
      // The system gives no thread: the requests are made here instead.
      own_write_back_thread_ = false;
    }
  }
  if (write_back_) {
    write_back_->Request(written_);
    return;
  }
#endif
  BeginWriteBack(fd_, from, length);
}

std::unique_ptr<OutputFile> OutputFile::Create(const char* name) {
  RemoveName(name);
  const int fd = openat(work_dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) throw FileError{name, errno};
  return std::unique_ptr<OutputFile>(new OutputFile(name, "", fd, 0));
}

std::unique_ptr<OutputFile> OutputFile::Replacing(const char* name) {
  // The new file keeps the permissions of the one it replaces, or gets those
  // of a plainly created file: a host reading it under another user must not
  // be locked out by the temporary file's 0600. Only a regular file counts;
  // a link is replaced like anything else, never looked through.
  struct stat old {};
  const bool had_file = fstatat(work_dir, name, &old, AT_SYMLINK_NOFOLLOW) == 0;
  // A rename cannot replace a directory: refused before anything is written.
  if (had_file && S_ISDIR(old.st_mode)) throw FileError{name, EISDIR};
  const bool keep = had_file && S_ISREG(old.st_mode);
  const unsigned mode = keep ? static_cast<unsigned>(old.st_mode & 0777) : PlainCreateMode();
  BreakSignalsBlocked blocked;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    unsigned char random[kTemporarySuffixLength];
    RandomBytes(random);
    std::string temporary = TemporaryName(name, random);
    const int fd =
        openat(work_dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw FileError{name, errno};
    }
    std::unique_ptr<OutputFile> file(new OutputFile(name, std::move(temporary), fd, mode));
    file->slot_ = RegisterTemporaryFile(file->temporary_.c_str());
    // Only root may give a file away; the owner is kept only where it
    // differs from the one the temporary file got.
    struct stat made {};
    if (keep && geteuid() == 0 && fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid)) {
      file->owner_ = static_cast<long>(old.st_uid);
      file->group_ = static_cast<long>(old.st_gid);
    }
    return file;
  }
  throw FileError{name, EEXIST};
}

OutputFile::~OutputFile() {
  write_back_.reset();
  if (fd_ >= 0) close(fd_);
  if (!temporary_.empty()) {
    BreakSignalsBlocked blocked;
    unlinkat(work_dir, temporary_.c_str(), 0);
    ClearTemporaryFile(slot_);
  }
}

void OutputFile::Finish() {
  if (finished_) return;
  Flush();
  if (!temporary_.empty()) {
    // The owner first: a change of owner may clear permission bits.
    if (owner_ >= 0 && fchown(fd_, static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0) {
      std::fprintf(stderr, "talsift: %s: the owner of the old file is not kept: %s\n", name_.c_str(),
                   std::strerror(errno));
    }
    if (fchmod(fd_, mode_) != 0) Fail(errno);
    write_back_.reset();
    if (fsync(fd_) != 0) Fail(errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) Fail(errno);
  finished_ = true;
}

void OutputFile::Commit() {
  Finish();
  if (temporary_.empty()) return;
  BreakSignalsBlocked blocked;
  if (renameat(work_dir, temporary_.c_str(), work_dir, name_.c_str()) != 0) Fail(errno);
  ClearTemporaryFile(slot_);
  temporary_.clear();
}

}  // namespace talsift
