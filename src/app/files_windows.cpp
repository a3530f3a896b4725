// Data files on Windows, with every failure that matters reported.
//
// Every file is opened in binary mode: the C library's text mode would turn
// "\n" into CR LF on writing and stop at a Ctrl-Z on reading, both of which
// the run does itself. Failures carry errno values, as on Unix, for the exit
// code and the error text; the C library sets them for its own calls, and
// the Win32 calls map theirs here.
#define _CRT_RAND_S  // rand_s, from the system's random number generator
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "files.h"
#include "signals.h"

namespace talsift {

namespace {

constexpr int kOpenFlags = _O_BINARY | _O_NOINHERIT;
constexpr int kCreateMode = _S_IREAD | _S_IWRITE;
constexpr int kTemporaryAttempts = 100;

int ErrnoFromWin32(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;
  }
}

int LastErrno() { return ErrnoFromWin32(GetLastError()); }

DWORD Attributes(const char* name) { return GetFileAttributesA(name); }

bool IsDirectory(const char* name) {
  const DWORD attributes = Attributes(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Windows refuses to open a directory as a file with "access denied"; the
// error names what is really wrong, as on Unix.
int OpenErrno(const char* name) { return IsDirectory(name) ? EISDIR : errno; }

int Open(const char* name, int flags) { return _open(name, flags | kOpenFlags, kCreateMode); }

// Six letters or digits, from the system's random number generator.
std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    unsigned value = 0;
    rand_s(&value);
    suffix.push_back(kChars[value % (sizeof kChars - 1)]);
  }
  return suffix;
}

}  // namespace

bool FileExists(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  const int fd = Open(name, _O_RDWR);
  if (fd < 0) return false;
  _close(fd);
  return true;
}

bool FileReadable(const char* name) {
  if (name == nullptr || *name == '\0' || IsDirectory(name)) return false;
  const int fd = Open(name, _O_RDONLY);
  if (fd < 0) return false;
  _close(fd);
  return true;
}

void DeleteIfExists(const char* name) {
  if (!FileExists(name)) return;
  if (_unlink(name) != 0) throw FileError{name, errno};
}

int OpenForAppend(const char* name, bool create) {
  const int fd = Open(name, _O_WRONLY | _O_APPEND | (create ? _O_CREAT | _O_TRUNC : 0));
  if (fd < 0) errno = OpenErrno(name);
  return fd;
}

bool WriteWhole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const int n = _write(fd, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), INT_MAX)));
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void CloseFile(int fd) { _close(fd); }

InputFile::InputFile(const char* name) : name_(name), fd_(Open(name, _O_RDONLY)) {
  if (fd_ < 0) throw FileError{name_, OpenErrno(name)};
}

InputFile::~InputFile() {
  if (fd_ >= 0) _close(fd_);
}

std::size_t InputFile::Read(char* buffer, std::size_t capacity) {
  const int n = _read(fd_, buffer, static_cast<unsigned>(std::min<std::size_t>(capacity, INT_MAX)));
  if (n < 0) throw FileError{name_, errno};
  return static_cast<std::size_t>(n);
}

std::size_t InputFile::ReadStart(char* buffer, std::size_t capacity) {
  // A read at an offset moves the file pointer of a synchronous handle
  // too: it is put back where it was.
  const __int64 position = _telli64(fd_);
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  if (position < 0 || handle == INVALID_HANDLE_VALUE) return 0;
  std::size_t got = 0;
  while (got < capacity) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(got);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(got) >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity - got, INT_MAX));
    if (!ReadFile(handle, buffer + got, want, &n, &at) || n == 0) break;
    got += n;
  }
  _lseeki64(fd_, position, SEEK_SET);
  return got;
}

// Only a file on disk goes back; a pipe or the console does not.
bool InputFile::CanSeek() const { return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd_))) == FILE_TYPE_DISK; }

void InputFile::SeekTo(std::uint64_t position) {
  if (_lseeki64(fd_, static_cast<__int64>(position), SEEK_SET) < 0) throw FileError{name_, errno};
}

std::unique_ptr<OutputFile> OutputFile::Create(const char* name) {
  const int fd = Open(name, _O_WRONLY | _O_CREAT | _O_TRUNC);
  if (fd < 0) throw FileError{name, OpenErrno(name)};
  return std::unique_ptr<OutputFile>(new OutputFile(name, "", fd, 0));
}

std::unique_ptr<OutputFile> OutputFile::Replacing(const char* name) {
  // Windows has no permission bits to carry over; a read-only OPER.NEW stays
  // read-only. The temporary file gets the access rights that any new file
  // in the folder gets.
  const DWORD old = Attributes(name);
  const unsigned keep =
      old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_DIRECTORY) == 0 ? old & FILE_ATTRIBUTE_READONLY : 0;
  BreakSignalsBlocked blocked;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string temporary = std::string(name) + "." + RandomSuffix();
    // Created only if no file of that name exists; open to deletion, so
    // that the break handler can remove it while it is still open.
    const HANDLE h = CreateFileA(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      throw FileError{name, ErrnoFromWin32(error)};
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      const int error = errno;
      CloseHandle(h);
      DeleteFileA(temporary.c_str());
      throw FileError{name, error};
    }
    RegisterTemporaryFile(temporary.c_str());
    return std::unique_ptr<OutputFile>(new OutputFile(name, std::move(temporary), fd, keep));
  }
  throw FileError{name, EEXIST};
}

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  _close(fd_);
  if (!temporary_.empty()) {
    BreakSignalsBlocked blocked;
    DeleteFileA(temporary_.c_str());
    ClearTemporaryFile();
  }
}

void OutputFile::Commit() {
  Flush();
  if (!temporary_.empty() && _commit(fd_) != 0) Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (_close(fd) != 0) {
    const int error = errno;
    if (!temporary_.empty()) {
      BreakSignalsBlocked blocked;
      DeleteFileA(temporary_.c_str());
      ClearTemporaryFile();
    }
    Fail(error);
  }
  if (temporary_.empty()) return;
  BreakSignalsBlocked blocked;
  // A read-only file cannot be replaced: the old one loses the attribute
  // for the rename, and gets it back should the rename fail.
  const DWORD old = Attributes(name_.c_str());
  const bool unlocked = mode_ != 0 && old != INVALID_FILE_ATTRIBUTES &&
                        SetFileAttributesA(name_.c_str(), old & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  if (!MoveFileExA(temporary_.c_str(), name_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const int error = LastErrno();
    if (unlocked) SetFileAttributesA(name_.c_str(), old);
    DeleteFileA(temporary_.c_str());
    ClearTemporaryFile();
    Fail(error);
  }
  ClearTemporaryFile();
  if (mode_ != 0 && !SetFileAttributesA(name_.c_str(), FILE_ATTRIBUTE_READONLY)) Fail(LastErrno());
}

}  // namespace talsift
