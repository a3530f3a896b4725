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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/signals.h"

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

int OpenFile(const char* name, int flags) { return _open(name, flags | kOpenFlags, kCreateMode); }

void RandomBytes(unsigned char (&bytes)[kTemporarySuffixLength]) {
  for (unsigned char& b : bytes) {
    unsigned value = 0;
    rand_s(&value);
    b = static_cast<unsigned char>(value);
  }
}

// Attributes of a name that is no plain file: a directory, or a reparse
// point (a symbolic link or a junction), which is never written through.
constexpr DWORD kNoFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

// Removes a symbolic link or junction itself, never what it leads to.
void RemoveLink(const char* name, DWORD attributes) {
  const bool removed =
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryA(name) != 0 : DeleteFileA(name) != 0;
  if (!removed && GetLastError() != ERROR_FILE_NOT_FOUND) throw FileError{name, LastErrno()};
}

}  // namespace

namespace {
bool stdout_closed_at_start = false;
// This run holds the lock on the working directory.
bool locked = false;
}  // namespace

bool OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) >= 0) continue;
    if (fd == 1) stdout_closed_at_start = true;
    const int null = _open("NUL", _O_RDWR | _O_BINARY);
    if (null < 0) return false;
    if (null != fd) {
      _dup2(null, fd);
      _close(null);
    }
  }
  return true;
}

bool StandardOutputClosedAtStart() { return stdout_closed_at_start; }

DirectoryLock LockWorkingDirectory(int& error) {
  // A process runs one run at a time: a later run (of a test harness) lets
  // go of the lock of the one before.
  static HANDLE held = nullptr;
  if (held != nullptr) CloseHandle(held);
  held = nullptr;
  locked = false;
  // A named mutex for the directory, by its volume and file index: it dies
  // with the process, leaves no file behind, and is seen by runs of every
  // session (Global) where the system lets this run create one there.
  const HANDLE dir = CreateFileA(".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) {
    error = LastErrno();
    return DirectoryLock::kNotPossible;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(dir, &info) != 0;
  if (!known) error = LastErrno();
  CloseHandle(dir);
  if (!known) return DirectoryLock::kNotPossible;
  char id[64];
  std::snprintf(id, sizeof id, "talsift-%08lx-%08lx%08lx", static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh), static_cast<unsigned long>(info.nFileIndexLow));
  for (const char* scope : {"Global\\", "Local\\"}) {
    const std::string mutex_name = std::string(scope) + id;
    const HANDLE lock = CreateMutexA(nullptr, FALSE, mutex_name.c_str());
    if (lock == nullptr) {
      error = LastErrno();
      continue;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(lock);
      return DirectoryLock::kBusy;
    }
    held = lock;  // open until the process ends
    locked = true;
    return DirectoryLock::kLocked;
  }
  return DirectoryLock::kNotPossible;
}

void RemoveLeftoverTemporaries(const char* name, WarningSink& warnings) {
  if (!locked) return;
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA((kTemporaryPrefix + std::string(name) + ".*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    if (!IsTemporaryName(found.cFileName, name)) continue;
    if (!DeleteFileA(found.cFileName) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      warnings.Warn(std::string(found.cFileName).append(": ").append(std::strerror(LastErrno())));
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

namespace {

// Why a name that a generation is kept from or under is not touched.
const char* NotAGeneration(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? "Is a symbolic link or junction, not a regular file"
                                                          : std::strerror(EISDIR);
}

BackupFailure BackupFailed(std::string file, int error) { return {std::move(file), std::strerror(error)}; }

// The volume has no hard links (FAT), or none more for the file: a copy
// is made instead.
bool NoHardLinkHere(DWORD error) {
  return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_TOO_MANY_LINKS ||
         error == ERROR_NOT_SAME_DEVICE;
}

// Gives the standing file `name` a second name of its temporary pattern,
// as a hard link or a copy with its attributes; the break handler removes
// it, and should the run be killed, the next run sweeps it. 0 or the
// error.
int MakeKeeper(const char* name, std::string& keeper, int& slot) {
  BreakSignalsBlocked blocked;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    unsigned char random[kTemporarySuffixLength];
    RandomBytes(random);
    std::string temporary = TemporaryName(name, random);
    bool made = CreateHardLinkA(temporary.c_str(), name, nullptr) != 0;
    if (!made && NoHardLinkHere(GetLastError())) made = CopyFileA(name, temporary.c_str(), TRUE) != 0;
    if (!made) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      // A copy cut short is removed.
      DeleteFileA(temporary.c_str());
      return ErrnoFromWin32(error);
    }
    keeper = std::move(temporary);
    slot = RegisterTemporaryFile(keeper.c_str());
    return 0;
  }
  return EEXIST;
}

// Removes a name of a file that may be read-only, which cannot be removed
// so. The attribute belongs to the file, not the name: the other names of a
// hard link lose it too, and get it back here by `restore` (a name and its
// attributes as they were).
bool RemoveReadOnly(const char* file, const char* restore, DWORD restored) {
  const DWORD attributes = Attributes(file);
  const bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) SetFileAttributesA(file, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  const bool removed = DeleteFileA(file) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
  const int error = removed ? 0 : LastErrno();
  if (read_only) SetFileAttributesA(removed ? restore : file, removed ? restored : attributes);
  errno = error;
  return removed;
}

}  // namespace

// As on Unix (files.h): every name is looked at first, the standing file
// gets its second name (a hard link, or where the volume has none a copy
// with its attributes), the oldest goes, the others move up from the top
// down (MoveFileEx, which never replaces here), and the second name becomes
// the first generation. A break or a kill loses at most the oldest.
std::optional<BackupFailure> KeepGenerations(const char* name, int generations, WarningSink& /*warnings*/) {
  const DWORD standing = Attributes(name);
  if (standing == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return BackupFailed(name, ErrnoFromWin32(error));
  }
  if ((standing & kNoFile) != 0) return BackupFailure{name, NotAGeneration(standing)};
  std::vector<std::string> names(static_cast<std::size_t>(generations) + 1);
  int free_number = 0;
  for (int k = 1; k <= generations; ++k) {
    std::string& generation = names[static_cast<std::size_t>(k)];
    generation = GenerationName(name, k);
    const DWORD attributes = Attributes(generation.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        return BackupFailed(generation, ErrnoFromWin32(error));
      }
      if (free_number == 0) free_number = k;
      continue;
    }
    if ((attributes & kNoFile) != 0) return BackupFailure{generation, NotAGeneration(attributes)};
  }
  const auto at = [&names](int k) { return names[static_cast<std::size_t>(k)].c_str(); };
  std::string keeper;
  int slot = -1;
  if (const int error = MakeKeeper(name, keeper, slot); error != 0) return BackupFailed(at(1), error);
  const auto failed = [&](const char* file, int error) {
    BreakSignalsBlocked blocked;
    RemoveReadOnly(keeper.c_str(), name, standing);
    ClearTemporaryFile(slot);
    return BackupFailed(file, error);
  };
  const int top = free_number != 0 ? free_number : generations;
  // A kept read-only OPER.NEW is a read-only generation.
  if (free_number == 0 && !RemoveReadOnly(at(top), name, standing)) return failed(at(top), errno);
  for (int k = top - 1; k >= 1; --k) {
    if (!MoveFileExA(at(k), at(k + 1), MOVEFILE_WRITE_THROUGH)) {
      const int error = LastErrno();
      return failed(error == EEXIST ? at(k + 1) : at(k), error);
    }
  }
  BreakSignalsBlocked blocked;
  if (!MoveFileExA(keeper.c_str(), at(1), MOVEFILE_WRITE_THROUGH)) return failed(at(1), LastErrno());
  ClearTemporaryFile(slot);
  return std::nullopt;
}

bool OpensForReadAndWrite(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  const DWORD attributes = Attributes(name);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & kNoFile) != 0) return false;
  const int fd = OpenFile(name, _O_RDWR);
  if (fd < 0) return false;
  _close(fd);
  return true;
}

void DeleteIfExists(const char* name) {
  const DWORD attributes = Attributes(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link goes, not what it leads to.
    RemoveLink(name, attributes);
    return;
  }
  if (!OpensForReadAndWrite(name)) return;
  if (_unlink(name) != 0) throw FileError{name, errno};
}

int OpenForAppend(const char* name, bool& created, std::string& refused) {
  created = false;
  refused.clear();
  const DWORD attributes = Attributes(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const int fd = CreateForAppend(name);
    created = fd >= 0;
    return fd;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    refused = "Is a symbolic link, not written through";
    return -1;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    errno = EISDIR;
    return -1;
  }
  const int fd = OpenFile(name, _O_WRONLY | _O_APPEND);
  if (fd < 0) {
    errno = OpenErrno(name);
    return -1;
  }
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK) {
    refused = "Is a device, not a regular file";
  } else if (GetFileInformationByHandle(h, &info) && info.nNumberOfLinks != 1) {
    refused = "Has another hard link, not written to";
  }
  if (refused.empty()) return fd;
  _close(fd);
  return -1;
}

int CreateForAppend(const char* name) {
  const int fd = OpenFile(name, _O_WRONLY | _O_APPEND | _O_CREAT | _O_EXCL);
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

int InputFile::OpenDescriptor(const char* name, InputProblem& problem) {
  if (IsDirectory(name)) {
    problem = {EISDIR, std::strerror(EISDIR)};
    return -1;
  }
  const int fd = OpenFile(name, _O_RDONLY);
  if (fd < 0) {
    const int error = OpenErrno(name);
    problem = {error, std::strerror(error)};
    return -1;
  }
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) {
    _close(fd);
    problem = {EINVAL, "Is a device, not a regular file"};
    return -1;
  }
  return fd;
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

// ReadFile at an offset: calls on several threads at once each read their
// own place. It moves the file pointer too, which Read does not rely on
// after a read at a place.
std::size_t InputFile::ReadAt(std::uint64_t position, char* buffer, std::size_t capacity) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  if (handle == INVALID_HANDLE_VALUE) throw FileError{name_, EBADF};
  std::size_t got = 0;
  while (got < capacity) {
    const unsigned long long at_byte = position + got;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(at_byte);
    at.OffsetHigh = static_cast<DWORD>(at_byte >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity - got, INT_MAX));
    if (!ReadFile(handle, buffer + got, want, &n, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      throw FileError{name_, LastErrno()};
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

void InputFile::SeekTo(std::uint64_t position) {
  if (_lseeki64(fd_, static_cast<__int64>(position), SEEK_SET) < 0) throw FileError{name_, errno};
}

// Through the handle that is read. Windows counts in 100-nanosecond
// steps; its change time moves with the attributes and the data, as on
// Unix.
InputFile::State InputFile::CurrentState() const {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
    throw FileError{name_, LastErrno()};
  }
  constexpr std::int64_t kStepsPerSecond = 10'000'000;
  const auto time = [](LARGE_INTEGER steps) {
    return Time{steps.QuadPart / kStepsPerSecond, steps.QuadPart % kStepsPerSecond * 100};
  };
  return {static_cast<std::uint64_t>(standard.EndOfFile.QuadPart), time(basic.LastWriteTime), time(basic.ChangeTime)};
}

// Windows writes the cache out in its own time; FlushFileBuffers at Commit
// does what is left.
void OutputFile::StartWriteBack(std::size_t length) { written_ += length; }

std::unique_ptr<OutputFile> OutputFile::Create(const char* name) {
  // Whatever stands there goes first (a link as a link), then the file is
  // made anew: an existing name is never opened.
  const DWORD attributes = Attributes(name);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      RemoveLink(name, attributes);
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      throw FileError{name, EISDIR};
    } else if (!DeleteFileA(name) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      throw FileError{name, LastErrno()};
    }
  }
  const int fd = OpenFile(name, _O_WRONLY | _O_CREAT | _O_EXCL);
  if (fd < 0) throw FileError{name, OpenErrno(name)};
  return std::unique_ptr<OutputFile>(new OutputFile(name, "", fd, 0));
}

std::unique_ptr<OutputFile> OutputFile::Replacing(const char* name, WarningSink& warnings) {
  // Windows has no permission bits to carry over; a read-only OPER.NEW stays
  // read-only. The temporary file gets the access rights that any new file
  // in the folder gets. A link is replaced, never looked through.
  const DWORD old = Attributes(name);
  const bool had_file = old != INVALID_FILE_ATTRIBUTES;
  if (had_file && (old & FILE_ATTRIBUTE_DIRECTORY) != 0 && (old & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    throw FileError{name, EISDIR};
  }
  const unsigned keep = had_file && (old & kNoFile) == 0 ? old & FILE_ATTRIBUTE_READONLY : 0;
  BreakSignalsBlocked blocked;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    unsigned char random[kTemporarySuffixLength];
    RandomBytes(random);
    std::string temporary = TemporaryName(name, random);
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
    std::unique_ptr<OutputFile> file(new OutputFile(name, std::move(temporary), fd, keep));
    file->slot_ = RegisterTemporaryFile(file->temporary_.c_str());
    file->warnings_ = &warnings;
    return file;
  }
  throw FileError{name, EEXIST};
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) _close(fd_);
  if (!temporary_.empty()) {
    BreakSignalsBlocked blocked;
    DeleteFileA(temporary_.c_str());
    ClearTemporaryFile(slot_);
  }
}

void OutputFile::Finish() {
  if (finished_) return;
  Flush();
  if (!temporary_.empty() && _commit(fd_) != 0) Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (_close(fd) != 0) Fail(errno);
  finished_ = true;
}

void OutputFile::Commit() {
  Finish();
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
    Fail(error);
  }
  ClearTemporaryFile(slot_);
  temporary_.clear();
  if (mode_ != 0 && !SetFileAttributesA(name_.c_str(), FILE_ATTRIBUTE_READONLY)) Fail(LastErrno());
}

}  // namespace talsift
