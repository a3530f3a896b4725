// Data files through POSIX calls, with every failure that matters reported.
//
// Every name is looked up relative to the one descriptor of the working
// directory that the run locks. Outputs are opened with O_NOFOLLOW and
// O_NONBLOCK, and what an open gave is checked on the descriptor (fstat),
// never by a second look-up of the name. A file that is opened to be read
// is judged first through a path descriptor, which opens nothing, and then
// that very file is opened, never the name again.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/statfs.h>
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/signals.h"

namespace talsift {

namespace {

constexpr int kTemporaryAttempts = 100;
constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The working directory as the run locked it; before that (and in the unit
// tests, which change directories) the current directory by name.
int work_dir = AT_FDCWD;
// This run holds the lock on work_dir.
bool locked = false;
// Standard output was closed when the run began.
bool stdout_closed_at_start = false;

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

// Closes its descriptor, unless it is handed on.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

#ifdef __linux__
// The file systems whose files the kernel makes up as they are read: what
// stat calls a regular file there may wait for ever on a read (trace_pipe,
// /proc/kmsg), hand out the kernel's state or act when read. None of them
// holds an export or a list. Memory file systems (tmpfs, ramfs) and FUSE
// hold files people put there and are not among them.
struct KernelFileSystem {
  unsigned long magic;  // statfs's f_type: the magic number of <linux/magic.h> or the kernel's source
  const char* name;
};
constexpr unsigned long kProcMagic = 0x9fa0;
constexpr KernelFileSystem kKernelFileSystems[] = {
    {kProcMagic, "proc"},      {0x62656572, "sysfs"},        {0x64626720, "debugfs"},    {0x74726163, "tracefs"},
    {0x0027e0eb, "cgroup"},    {0x63677270, "cgroup2"},      {0x07655821, "resctrl"},    {0x73636673, "securityfs"},
    {0xf97cff8c, "selinuxfs"}, {0x43415d53, "smackfs"},      {0x5a3c69f0, "apparmorfs"}, {0x62656570, "configfs"},
    {0xcafe4a11, "bpf"},       {0x6165676c, "pstore"},       {0xde5e81e4, "efivarfs"},   {0x42494e4d, "binfmt_misc"},
    {0x65735543, "fusectl"},   {0x19800202, "mqueue"},       {0x67596969, "rpc_pipefs"}, {0xabba1974, "xenfs"},
    {0x00009fa2, "usbfs"},     {0x0a647361, "functionfs"},   {0xaee71ee7, "gadgetfs"},   {0x00009fa1, "openpromfs"},
    {0x00001cd1, "devpts"},    {0x6c6f6f70, "binder"},       {0x6e736673, "nsfs"},       {0x50495045, "pipefs"},
    {0x534f434b, "sockfs"},    {0x09041934, "anon_inodefs"}, {0x62646576, "bdev"},       {0x444d4142, "dmabuf"},
    {0x5345434d, "secretmem"},
};
#endif

// Why the file behind fd, of which `info` is the fstat, cannot be read as an
// input: false, with problem set, for anything but a regular file of a file
// system that stores data.
bool IsInput([[maybe_unused]] int fd, const struct stat& info, InputProblem& problem) {
  if (!S_ISREG(info.st_mode)) {
    problem = {S_ISDIR(info.st_mode) ? EISDIR : EINVAL, KindText(info.st_mode)};
    return false;
  }
#ifdef __linux__
  struct statfs where {};
  if (fstatfs(fd, &where) != 0) {
    problem = {errno, std::strerror(errno)};
    return false;
  }
  for (const KernelFileSystem& kernel : kKernelFileSystems) {
    if (static_cast<unsigned long>(where.f_type) == kernel.magic) {
      problem = {EINVAL, std::string("Is a kernel file (") + kernel.name + "), not a regular file"};
      return false;
    }
  }
#endif
  return true;
}

#ifdef O_PATH
// The name of the process's own entry for a descriptor, through which the
// file behind it is reached again, whatever has become of its name; empty
// where /proc is not mounted.
std::string DescriptorPath(int fd) {
  constexpr char kDescriptors[] = "/proc/self/fd";
#ifdef __linux__
  struct statfs proc {};
  if (statfs(kDescriptors, &proc) != 0 || static_cast<unsigned long>(proc.f_type) != kProcMagic) return {};
#else
  struct stat proc {};
  if (stat(kDescriptors, &proc) != 0) return {};
#endif
  return std::string(kDescriptors) + "/" + std::to_string(fd);
}
#endif

constexpr char kReplacedWhileOpened[] = "Was replaced while it was opened, not read";

// Opens the name with `flags` (O_NOFOLLOW among them where a link is not
// followed) when what it names is an input by IsInput, and only then: the
// file is judged through a path descriptor, which opens nothing (no FIFO, no
// device, no kernel file), and that very file is then opened through its
// descriptor's entry in /proc. Where that cannot be (no /proc, no path
// descriptors), the name is opened and what that gave is judged again; it
// must be the file judged first.
int OpenIfInput(const char* name, int flags, InputProblem& problem) {
  struct stat judged {};
#ifdef O_PATH
  Descriptor path(openat(work_dir, name, O_PATH | (flags & O_NOFOLLOW) | O_CLOEXEC));
  if (path.Get() < 0 || fstat(path.Get(), &judged) != 0) {
    problem = {errno, std::strerror(errno)};
    return -1;
  }
  if (!IsInput(path.Get(), judged, problem)) return -1;
  const std::string reopen = DescriptorPath(path.Get());
  Descriptor fd(reopen.empty() ? openat(work_dir, name, flags) : open(reopen.c_str(), flags & ~O_NOFOLLOW));
#else
  if (fstatat(work_dir, name, &judged, flags & O_NOFOLLOW ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
    problem = {errno, std::strerror(errno)};
    return -1;
  }
  if (!S_ISREG(judged.st_mode)) {
    problem = {S_ISDIR(judged.st_mode) ? EISDIR : EINVAL, KindText(judged.st_mode)};
    return -1;
  }
  Descriptor fd(openat(work_dir, name, flags));
#endif
  if (fd.Get() < 0) {
    problem = {errno, std::strerror(errno)};
    return -1;
  }
  struct stat opened {};
  if (fstat(fd.Get(), &opened) != 0) {
    problem = {errno, std::strerror(errno)};
    return -1;
  }
  if (!IsInput(fd.Get(), opened, problem)) return -1;
  if (!SameFile(judged, opened)) {
    problem = {EINVAL, kReplacedWhileOpened};
    return -1;
  }
  return fd.Release();
}

#ifdef __linux__
// The POSIX access ACL as the kernel hands it out and takes it back.
constexpr char kAccessAcl[] = "system.posix_acl_access";

bool NoAclsHere(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

#ifdef O_PATH
// The access ACL of the file behind a path descriptor (where /proc is not
// mounted, that of `name` in the current directory, which is the working
// directory), empty when it has none. False when the file system
// has no ACLs: then nothing is kept. A failure to read one is `error`.
bool ReadAccessAcl(int path_fd, const char* name, std::string& acl, int& error) {
  const std::string path = DescriptorPath(path_fd);
  const auto get = [&](char* buffer, std::size_t size) {
    return path.empty() ? lgetxattr(name, kAccessAcl, buffer, size) : getxattr(path.c_str(), kAccessAcl, buffer, size);
  };
  // Its size may change between the two calls.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size >= 0) {
      acl.resize(static_cast<std::size_t>(size));
      const ssize_t got = get(acl.data(), acl.size());
      if (got >= 0) {
        acl.resize(static_cast<std::size_t>(got));
        return true;
      }
    }
    if (errno == ERANGE) continue;
    acl.clear();
    if (errno == ENODATA) return true;
    if (NoAclsHere(errno)) return false;
    error = errno;
    return true;
  }
  acl.clear();
  error = ERANGE;
  return true;
}
#endif

// Gives the new file the old one's access ACL, or takes away the one it got
// from the directory's default ACL when the old file had none. A failure is
// a warning, as for the owner: the new file is complete all the same.
void KeepAccessAcl(int fd, const char* name, const std::string& acl, int error, WarningSink& warnings) {
  if (error == 0) {
    if (!acl.empty()) {
      if (fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0) != 0) error = errno;
    } else if (fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && !NoAclsHere(errno)) {
      error = errno;
    }
  }
  if (error != 0)
    warnings.Warn(std::string(name).append(": the ACL of the old file is not kept: ").append(std::strerror(error)));
}
#endif

#ifdef O_TMPFILE
// The open of an unnamed file fails so where the file system (or an old
// kernel, which takes O_TMPFILE for O_DIRECTORY) has none.
bool NoUnnamedFilesHere(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }
#endif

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

// Renames within the working directory, never over a name that stands:
// EEXIST then. Where the system cannot refuse to replace in the rename
// itself, the new name is looked at just before. 0 or the error.
int RenameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(work_dir, from, work_dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
#endif
  struct stat there {};
  if (fstatat(work_dir, to, &there, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return renameat(work_dir, from, work_dir, to) == 0 ? 0 : errno;
}

// A hard link fails so where the file system has none (FAT, some network
// and FUSE file systems), none more for the file (EMLINK), or none to be
// made by this user (protected_hardlinks): a copy is made instead.
bool NoHardLinkHere(int error) {
  return error == EXDEV || error == EPERM || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP;
}

// Why a name that a generation is kept from or under is not touched.
std::string NotAGeneration(mode_t mode) {
  return S_ISLNK(mode) ? "Is a symbolic link, not a regular file" : KindText(mode);
}

BackupFailure BackupFailed(std::string file, int error) { return {std::move(file), std::strerror(error)}; }

constexpr char kReplacedWhileKept[] = "Was replaced while it was being kept, not kept";

// The standing file's second name while the generations move: a hidden
// temporary name of `name`'s pattern, which the break handler removes and,
// should the run be killed, the next run sweeps; named as the first
// generation at the end, or removed with the object.
class Keeper {
 public:
  Keeper() = default;
  Keeper(const Keeper&) = delete;
  Keeper& operator=(const Keeper&) = delete;
  ~Keeper() {
    if (temporary_.empty()) return;
    BreakSignalsBlocked blocked;
    unlinkat(work_dir, temporary_.c_str(), 0);
    ClearTemporaryFile(slot_);
  }
  // Tries names of the pattern until `make` (0 or the error) gives one that
  // was free; with the break handler held off, so that it never sees the
  // name half registered. 0 or the error.
  template <typename Maker>
  int Make(const char* name, Maker make) {
    BreakSignalsBlocked blocked;
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
      unsigned char random[kTemporarySuffixLength];
      RandomBytes(random);
      std::string temporary = TemporaryName(name, random);
      const int error = make(temporary.c_str());
      if (error == EEXIST) continue;
      if (error != 0) return error;
      temporary_ = std::move(temporary);
      slot_ = RegisterTemporaryFile(temporary_.c_str());
      return 0;
    }
    return EEXIST;
  }
  const char* Name() const { return temporary_.c_str(); }
  // Named `target`, never over a name that stands. 0 or the error.
  int NameAs(const char* target) {
    BreakSignalsBlocked blocked;
    if (const int error = RenameNoReplace(temporary_.c_str(), target); error != 0) return error;
    ClearTemporaryFile(slot_);
    temporary_.clear();
    return 0;
  }

 private:
  std::string temporary_;
  int slot_ = -1;
};

// A copy of the regular file under `name` (judged through `judged`, its
// stat `info`) as the keeper: given the permissions, the owner and the
// access ACL as a replacing file is, in the same order (OutputFile::Replacing
// and Finish), with the modification time too, and flushed to disk. What
// fails is named as `target`, the generation it is to be.
std::optional<BackupFailure> CopyToKeeper([[maybe_unused]] int judged, const struct stat& info, const char* name,
                                          const std::string& target, Keeper& keeper, WarningSink& warnings) {
  InputProblem problem;
  const Descriptor source(OpenIfInput(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, problem));
  if (source.Get() < 0) return BackupFailure{name, problem.cause};
  struct stat opened {};
  if (fstat(source.Get(), &opened) != 0) return BackupFailed(name, errno);
  if (!SameFile(opened, info)) return BackupFailure{name, kReplacedWhileKept};
  int fd = -1;
  const int made = keeper.Make(name, [&fd](const char* temporary) {
    fd = openat(work_dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    return fd >= 0 ? 0 : errno;
  });
  if (made != 0) return BackupFailed(target, made);
  Descriptor copy(fd);
  constexpr std::size_t kBlock = 1 << 18;
  std::unique_ptr<char[]> buffer(new char[kBlock]);
  for (;;) {
    const ssize_t n = read(source.Get(), buffer.get(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return BackupFailed(name, errno);
    if (n == 0) break;
    if (!WriteWhole(copy.Get(), std::string_view(buffer.get(), static_cast<std::size_t>(n)))) {
      return BackupFailed(target, errno);
    }
  }
  // Only root may give a file away, as for a replacing file.
  struct stat got {};
  if (geteuid() == 0 && fstat(copy.Get(), &got) == 0 && (got.st_uid != info.st_uid || got.st_gid != info.st_gid) &&
      fchown(copy.Get(), info.st_uid, info.st_gid) != 0) {
    warnings.Warn(target + ": the owner of the old file is not kept: " + std::strerror(errno));
  }
  if (fchmod(copy.Get(), info.st_mode & 0777) != 0) return BackupFailed(target, errno);
#if defined(__linux__) && defined(O_PATH)
  std::string acl;
  int acl_error = 0;
  if (ReadAccessAcl(judged, name, acl, acl_error)) KeepAccessAcl(copy.Get(), target.c_str(), acl, acl_error, warnings);
#endif
  const timespec times[2] = {info.st_atim, info.st_mtim};
  futimens(copy.Get(), times);  // only a help to the eye: which night it is
  if (fsync(copy.Get()) != 0) return BackupFailed(target, errno);
  if (close(copy.Release()) != 0) return BackupFailed(target, errno);
  return std::nullopt;
}

}  // namespace

bool OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) stdout_closed_at_start = true;
    // The lowest free descriptor is the closed one. Without the null
    // device, the root directory, which holds no data and takes no write:
    // reads and writes there fail (EBADF, EISDIR).
    int taken = open("/dev/null", O_RDWR);
#ifdef O_PATH
    if (taken < 0) taken = open("/", O_PATH | O_DIRECTORY);
#endif
    if (taken < 0) taken = open("/", O_RDONLY | O_DIRECTORY);
    if (taken < 0) return false;
    if (taken != fd) {
      // Not the lowest free one after all: only the one asked for counts.
      const bool placed = dup2(taken, fd) == fd;
      close(taken);
      if (!placed) return false;
    }
  }
  return true;
}

bool StandardOutputClosedAtStart() { return stdout_closed_at_start; }

DirectoryLock LockWorkingDirectory(int& error) {
  // A process runs one run at a time: a later run (of a test harness) lets
  // go of the directory of the one before.
  if (work_dir != AT_FDCWD) close(work_dir);
  work_dir = AT_FDCWD;
  locked = false;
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
  locked = true;
  return DirectoryLock::kLocked;
}

void RemoveLeftoverTemporaries(const char* name, WarningSink& warnings) {
  if (!locked) return;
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
    if (unlinkat(work_dir, entry->d_name, 0) != 0 && errno != ENOENT) {
      warnings.Warn(std::string(entry->d_name).append(": ").append(std::strerror(errno)));
    }
  }
  closedir(dir);
}

std::optional<BackupFailure> KeepGenerations(const char* name, int generations, WarningSink& warnings) {
  // The standing file, judged through a descriptor that opens nothing, and
  // linked through that descriptor: the very file judged.
  struct stat standing {};
#ifdef O_PATH
  const Descriptor file(openat(work_dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  const int judged = file.Get();
  if (judged < 0 || fstat(judged, &standing) != 0) {
#else
  const int judged = -1;
  if (fstatat(work_dir, name, &standing, AT_SYMLINK_NOFOLLOW) != 0) {
#endif
    if (errno == ENOENT) return std::nullopt;  // nothing to keep
    return BackupFailed(name, errno);
  }
  if (!S_ISREG(standing.st_mode)) return BackupFailure{name, NotAGeneration(standing.st_mode)};
  // Every generation's name is looked at before anything is made or moves.
  std::vector<std::string> names(static_cast<std::size_t>(generations) + 1);
  int free_number = 0;  // the lowest number with nothing under it, 0 for none
  for (int k = 1; k <= generations; ++k) {
    std::string& generation = names[static_cast<std::size_t>(k)];
    generation = GenerationName(name, k);
    struct stat info {};
    if (fstatat(work_dir, generation.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return BackupFailed(generation, errno);
      if (free_number == 0) free_number = k;
      continue;
    }
    if (!S_ISREG(info.st_mode)) return BackupFailure{generation, NotAGeneration(info.st_mode)};
    // Kept already, by a run that stopped before its OPER.NEW took the name.
    if (k == 1 && SameFile(info, standing)) return std::nullopt;
  }
  const auto at = [&names](int k) { return names[static_cast<std::size_t>(k)].c_str(); };
  // The standing file gets its second name first, so that a link or a copy
  // that cannot be made leaves every generation as it was.
  Keeper keeper;
#ifdef O_PATH
  const std::string path = DescriptorPath(judged);
#else
  const std::string path;
#endif
  int error = keeper.Make(name, [&](const char* temporary) {
    const int linked = path.empty() ? linkat(work_dir, name, work_dir, temporary, 0)
                                    : linkat(AT_FDCWD, path.c_str(), work_dir, temporary, AT_SYMLINK_FOLLOW);
    return linked == 0 ? 0 : errno;
  });
  if (NoHardLinkHere(error)) {
    if (std::optional<BackupFailure> failed = CopyToKeeper(judged, standing, name, at(1), keeper, warnings)) {
      return failed;
    }
  } else if (error != 0) {
    return BackupFailed(at(1), error);
  } else if (path.empty()) {
    // Linked by its name: it must still be the file judged.
    struct stat kept {};
    if (fstatat(work_dir, keeper.Name(), &kept, AT_SYMLINK_NOFOLLOW) != 0) return BackupFailed(at(1), errno);
    if (!SameFile(kept, standing)) return BackupFailure{name, kReplacedWhileKept};
  }
  // Then the oldest goes, each of the others moves up into the name the one
  // above it left, from the top down, and the keeper is named the first.
  // Killed at any step, the run has lost at most the oldest: every other
  // generation stands under its old number or its new one, the standing
  // file is untouched, and the keeper is swept by the next run; the free
  // number that a kill leaves is where the next run's move ends, so that it
  // loses none.
  const int top = free_number != 0 ? free_number : generations;
  if (free_number == 0 && unlinkat(work_dir, at(top), 0) != 0 && errno != ENOENT) return BackupFailed(at(top), errno);
  for (int k = top - 1; k >= 1; --k) {
    if ((error = RenameNoReplace(at(k), at(k + 1))) != 0)
      return BackupFailed(error == EEXIST ? at(k + 1) : at(k), error);
  }
  if ((error = keeper.NameAs(at(1))) != 0) return BackupFailed(at(1), error);
  return std::nullopt;
}

bool OpensForReadAndWrite(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  // A FIFO or a device is not even opened: an open may block or act.
  InputProblem ignored;
  const int fd = OpenIfInput(name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, ignored);
  if (fd < 0) return false;
  close(fd);
  return true;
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
  // Judged and opened as an input is, through one descriptor: a FIFO or a
  // device put under the name is never opened, not even for a moment.
  InputProblem problem;
  Descriptor fd(OpenIfInput(name, kAppendFlags, problem));
  if (fd.Get() < 0) {
    if (problem.error == ENOENT) {
      const int made = CreateForAppend(name);
      created = made >= 0;
      return made;
    }
    // A directory is refused by the system's own word, as ever, and so is
    // a failure of the system.
    if (problem.error == EISDIR || problem.cause == std::strerror(problem.error)) {
      errno = problem.error;
      return -1;
    }
    refused =
        problem.cause == kReplacedWhileOpened ? "Was replaced while it was opened, not written to" : problem.cause;
    return -1;
  }
  struct stat opened {};
  if (fstat(fd.Get(), &opened) != 0) {
    const int error = errno;
    close(fd.Release());
    errno = error;
    return -1;
  }
  if (opened.st_nlink != 1) {
    refused = "Has another hard link, not written to";
    return -1;
  }
  return fd.Release();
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
  // What it leads to must be a regular file before it is opened at all. The
  // descriptor stays non-blocking: a read that would wait is an error.
  return OpenIfInput(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, problem);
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

std::size_t InputFile::ReadAt(std::uint64_t position, char* buffer, std::size_t capacity) {
  std::size_t got = 0;
  while (got < capacity) {
    const ssize_t n = pread(fd_, buffer + got, capacity - got, static_cast<off_t>(position + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError{name_, errno};
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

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

// Flushes a file to disk whenever it is asked to, while the thread that
// writes it goes on writing. A failed flush is kept for StopSyncer: the
// system reports a failed write-back once, and the fsync of Finish would
// not see it again.
class OutputFile::Syncer {
 public:
  explicit Syncer(int fd) : fd_(fd), thread_([this] { Work(); }) {}
  ~Syncer() { Stop(); }
  Syncer(const Syncer&) = delete;
  Syncer& operator=(const Syncer&) = delete;

  // A flush asked for while one runs follows it.
  void Ask() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      asked_ = true;
    }
    asked_for_.notify_one();
  }
  // Does the flush asked for last, if it has not begun, then ends the thread.
  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> hold(lock_);
      closing_ = true;
    }
    asked_for_.notify_one();
    thread_.join();
  }
  // The error number of the first flush that failed, or 0.
  int Error() {
    std::lock_guard<std::mutex> hold(lock_);
    return error_;
  }

  static void Delete(Syncer* syncer) { delete syncer; }

 private:
  void Work() {
    std::unique_lock<std::mutex> hold(lock_);
    while (true) {
      asked_for_.wait(hold, [this] { return asked_ || closing_; });
      if (!asked_) return;
      asked_ = false;
      hold.unlock();
      const int error = fdatasync(fd_) == 0 ? 0 : errno;
      hold.lock();
      if (error_ == 0) error_ = error;
    }
  }

  int fd_;
  std::mutex lock_;
  std::condition_variable asked_for_;
  bool asked_ = false;
  bool closing_ = false;
  int error_ = 0;
  std::thread thread_;
};

void OutputFile::StartWriteBack(std::size_t length) {
  written_ += length;
  // A flush every few megabytes keeps the device's queue short, so that the
  // fsync of Finish waits for the last few alone.
  if (written_ - synced_ < kSyncEvery) return;
  const std::uint64_t synced_before = synced_;
  synced_ = written_;
  if (!flush_on_own_thread_) {
#ifdef __linux__
    // On the one thread there is, a flush would hold up the run: the
    // write-back of what is written is only asked for, and the fsync of
    // Finish waits for the rest and reports any failure.
    sync_file_range(fd_, static_cast<off_t>(synced_before), static_cast<off_t>(written_ - synced_before),
                    SYNC_FILE_RANGE_WRITE);
#else
    if (fdatasync(fd_) != 0) Fail(errno);
#endif
    return;
  }
  if (!syncer_) {
    try {
      syncer_ = {new Syncer(fd_), &Syncer::Delete};
    } catch (const std::system_error&) {
      // Without a thread for it, the flush is the writer's.
      if (fdatasync(fd_) != 0) Fail(errno);
      return;
    }
  }
  if (const int error = syncer_->Error()) Fail(error);
  syncer_->Ask();
}

void OutputFile::StopSyncer() {
  if (!syncer_) return;
  // Once its thread has ended: the flush it was doing counts too.
  std::unique_ptr<Syncer, void (*)(Syncer*)> syncer = std::move(syncer_);
  syncer->Stop();
  if (const int error = syncer->Error()) Fail(error);
}

std::unique_ptr<OutputFile> OutputFile::Create(const char* name) {
  RemoveName(name);
  const int fd = openat(work_dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) throw FileError{name, errno};
  return std::unique_ptr<OutputFile>(new OutputFile(name, "", fd, 0));
}

std::unique_ptr<OutputFile> OutputFile::Replacing(const char* name, WarningSink& warnings) {
  // The new file keeps the permissions of the one it replaces, or gets those
  // of a plainly created file: a host reading it under another user must not
  // be locked out by the temporary file's 0600. Only a regular file counts;
  // a link is replaced like anything else, never looked through.
  struct stat old {};
#ifdef O_PATH
  // Mode and ACL of one and the same file, through a descriptor that opens
  // nothing.
  const Descriptor old_file(openat(work_dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  const bool had_file = old_file.Get() >= 0 && fstat(old_file.Get(), &old) == 0;
#else
  const bool had_file = fstatat(work_dir, name, &old, AT_SYMLINK_NOFOLLOW) == 0;
#endif
  // A rename cannot replace a directory: refused before anything is written.
  if (had_file && S_ISDIR(old.st_mode)) throw FileError{name, EISDIR};
  const bool keep = had_file && S_ISREG(old.st_mode);
  const unsigned mode = keep ? static_cast<unsigned>(old.st_mode & 0777) : PlainCreateMode();
  std::string acl;
  int acl_error = 0;
#if defined(__linux__) && defined(O_PATH)
  const bool keep_acl = keep && ReadAccessAcl(old_file.Get(), name, acl, acl_error);
#else
  const bool keep_acl = false;
#endif
  const auto made = [&](std::unique_ptr<OutputFile> file) {
    file->warnings_ = &warnings;
    file->keep_acl_ = keep_acl;
    file->acl_ = std::move(acl);
    file->acl_error_ = acl_error;
    // Only root may give a file away; the owner is kept only where it
    // differs from the one the temporary file got.
    struct stat got {};
    if (keep && geteuid() == 0 && fstat(file->fd_, &got) == 0 &&
        (got.st_uid != old.st_uid || got.st_gid != old.st_gid)) {
      file->owner_ = static_cast<long>(old.st_uid);
      file->group_ = static_cast<long>(old.st_gid);
    }
    return file;
  };
  BreakSignalsBlocked blocked;
#if defined(__linux__) && defined(O_TMPFILE)
  // A file without a name in the directory: nothing of it is left when the
  // run dies, however. It gets its name at Finish through its entry in
  // /proc, which needs no privilege; without /proc it is named from the
  // start.
  Descriptor unnamed(openat(work_dir, ".", O_TMPFILE | O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0600));
  if (unnamed.Get() < 0 && !NoUnnamedFilesHere(errno)) throw FileError{name, errno};
  if (unnamed.Get() >= 0 && !DescriptorPath(unnamed.Get()).empty()) {
    std::unique_ptr<OutputFile> file(new OutputFile(name, "", unnamed.Release(), mode));
    file->unnamed_ = true;
    return made(std::move(file));
  }
#endif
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
    return made(std::move(file));
  }
  throw FileError{name, EEXIST};
}

void OutputFile::NameTemporary() {
#if defined(__linux__) && defined(O_TMPFILE)
  const std::string path = DescriptorPath(fd_);
  if (path.empty()) Fail(ENOENT);  // /proc went away since the open
  // The name and its entry with the break handler in one step for a break.
  BreakSignalsBlocked blocked;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    unsigned char random[kTemporarySuffixLength];
    RandomBytes(random);
    std::string temporary = TemporaryName(name_, random);
    if (linkat(AT_FDCWD, path.c_str(), work_dir, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = std::move(temporary);
      unnamed_ = false;
      slot_ = RegisterTemporaryFile(temporary_.c_str());
      return;
    }
    if (errno != EEXIST) Fail(errno);
  }
  Fail(EEXIST);
#endif
}

OutputFile::~OutputFile() {
  syncer_.reset();  // before the descriptor it flushes goes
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
  StopSyncer();
  if (Replaces()) {
    // The owner first: a change of owner may clear permission bits.
    if (owner_ >= 0 && fchown(fd_, static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0) {
      warnings_->Warn(
          std::string(name_).append(": the owner of the old file is not kept: ").append(std::strerror(errno)));
    }
    if (fchmod(fd_, mode_) != 0) Fail(errno);
#ifdef __linux__
    // The ACL after the mode: setting it sets the permission bits it holds,
    // which are the old file's, where a chmod after it would change its mask.
    if (keep_acl_) KeepAccessAcl(fd_, name_.c_str(), acl_, acl_error_, *warnings_);
#endif
    if (fsync(fd_) != 0) Fail(errno);
    // Named only once it is whole and on disk, so that a run killed before
    // leaves nothing.
    if (unnamed_) NameTemporary();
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
