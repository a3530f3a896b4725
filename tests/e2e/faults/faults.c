/* A preload library for the end-to-end tests: makes chosen system calls on
 * chosen files fail, so that a test can play a full disk or a dying drive
 * against the real binary.
 *
 *   TALSIFT_FAULT="call:file:n:action[,call:file:n:action...]"
 *
 *   call    write, read, fsync, fdatasync, close, rename (rename,
 *           renameat and renameat2), link (link and linkat), unlink
 *           (unlink and unlinkat), flock, open (open,
 *           openat and their 64 forms), tmpfile (an open of an unnamed
 *           file, O_TMPFILE, alone), mkostemp, statfs (and statfs64) or
 *           fsetxattr
 *   file    a file name prefix: the call matches when the last path
 *           component of its file begins with it, or for a hidden name
 *           (a leading dot) its part after the first '-', so "OPER.NEW"
 *           also matches the temporary ".talsift-OPER.NEW.Ab12Cd" (and for
 *           rename and link, either of the two names); for flock on a directory,
 *           the directory's own name. An unnamed file has no name of its
 *           own: it goes by the last name its thread opened (or tried to)
 *           before it, which for talsift is the file it is to replace (the
 *           run looks at the old one first), for as long as it is open
 *   n       the n-th matching call (from 1) fails, and so does every
 *           matching call after it, as a full disk stays full
 *   action  an errno name (ENOSPC, EIO, EACCES, EISDIR, EROFS, EDQUOT,
 *           EFBIG, EPERM, ENOLCK, ENOENT, EAGAIN, EOPNOTSUPP, EINVAL, EXDEV,
 *           EMLINK): the
 *           call does nothing and
 *           fails with it,
 *           except close, which closes the descriptor first as Linux does;
 *           or HANG: the call does not return (the process exits with 124
 *           after five minutes), so that a test can send a signal to a run
 *           known to be in the middle of that call; or PAUSE: the call waits
 *           until a break signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) has been
 *           handled or is pending because the caller holds it off, then goes
 *           through as usual (after five minutes the process exits with
 *           124): a slow disk that a test breaks into; or one of these,
 *           done once, on the n-th call only, to the call's file before the
 *           call goes through: GROW appends an empty line (CR LF), TRUNCATE
 *           cuts it to nothing, TOUCH moves its modification time one second
 *           on, CHMOD gives it its mode again until its change time moves
 *           (so that only that time changes)
 *
 *   TALSIFT_FAULT_HANGING="path": a HANG or PAUSE first creates this
 *   (empty) file, so that a test knows the process has reached it.
 *
 *   TALSIFT_THREADS_STARTED="path": at exit, the number of threads the
 *   process started (the pthread_create calls that succeeded) is written to
 *   this file, in decimal.
 *
 * The file behind a descriptor is found through /proc/self/fd at each call,
 * not remembered from the open: the C library opens some files (mkostemp's)
 * through internal calls that no preload library sees. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

/* The actions that are no errno value. */
enum {
  kMaxFaults = 8,
  kMaxName = 64,
  kHang = -1,
  kPause = -2,
  kGrow = -3,
  kTruncate = -4,
  kTouch = -5,
  kChmod = -6,
  kHangSeconds = 300
};

struct Fault {
  char call[16];
  char file[kMaxName];
  long nth;
  int error; /* an errno value, or one of the actions above */
  long seen;
};

static struct Fault faults[kMaxFaults];
static int fault_count = -1; /* -1: TALSIFT_FAULT not read yet */

static int ErrorByName(const char* name) {
  static const struct {
    const char* name;
    int error;
  } kErrors[] = {
      {"ENOSPC", ENOSPC}, {"EIO", EIO},      {"EACCES", EACCES},         {"EISDIR", EISDIR}, {"EROFS", EROFS},
      {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},  {"EPERM", EPERM},           {"ENOLCK", ENOLCK}, {"ENOENT", ENOENT},
      {"EAGAIN", EAGAIN}, {"HANG", kHang},   {"PAUSE", kPause},          {"GROW", kGrow},    {"TRUNCATE", kTruncate},
      {"TOUCH", kTouch},  {"CHMOD", kChmod}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EINVAL", EINVAL}, {"EXDEV", EXDEV},
      {"EMLINK", EMLINK}};
  for (size_t i = 0; i < sizeof kErrors / sizeof kErrors[0]; ++i) {
    if (strcmp(name, kErrors[i].name) == 0) return kErrors[i].error;
  }
  return 0;
}

/* A malformed setting must not let a test pass for the wrong reason. The
 * raw system call: the interposed write may not be ready yet. */
static void BadSetting(const char* item) {
  static const char kPrefix[] = "talsift_faults: bad TALSIFT_FAULT item: ";
  ssize_t ignored = syscall(SYS_write, 2, kPrefix, sizeof kPrefix - 1);
  ignored = syscall(SYS_write, 2, item, strlen(item));
  ignored = syscall(SYS_write, 2, "\n", 1);
  (void)ignored;
  _exit(125);
}

static void ReadFaults(void) {
  fault_count = 0;
  const char* setting = getenv("TALSIFT_FAULT");
  if (setting == NULL) return;
  char copy[512];
  snprintf(copy, sizeof copy, "%s", setting);
  char* rest = copy;
  for (char* item; (item = strsep(&rest, ",")) != NULL;) {
    if (*item == '\0') continue;
    if (fault_count == kMaxFaults) BadSetting(item);
    struct Fault* f = &faults[fault_count];
    char action[16];
    char tail;
    if (sscanf(item, "%15[^:]:%63[^:]:%ld:%15[^:]%c", f->call, f->file, &f->nth, action, &tail) != 4 || f->nth < 1 ||
        (f->error = ErrorByName(action)) == 0) {
      BadSetting(item);
    }
    f->seen = 0;
    ++fault_count;
  }
}

static const char* LastComponent(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != NULL ? slash + 1 : path;
}

static int Matches(const char* pattern, const char* path) {
  if (path == NULL) return 0;
  const char* name = LastComponent(path);
  if (strncmp(name, pattern, strlen(pattern)) == 0) return 1;
  const char* dash = name[0] == '.' ? strchr(name, '-') : NULL;
  return dash != NULL && strncmp(dash + 1, pattern, strlen(pattern)) == 0;
}

/* The names the unnamed files go by, by descriptor, and the last name
 * opened on each thread: the run opens an unnamed file right after the name
 * it stands for, while another thread may open a file of its own. */
enum { kMaxDescriptors = 1024 };
static char unnamed[kMaxDescriptors][kMaxName];
static _Thread_local char last_opened[kMaxName];
/* The kernel orders a descriptor's close before its number's next open, but
 * the table's entry is written outside the system call, perhaps on another
 * thread: its bytes go in and out one atomic byte at a time, which takes no
 * lock that a signal handler's write could wait on. */
static void UnnamedName(int fd, char* name, size_t size) {
  name[0] = '\0';
  if (fd < 0 || fd >= kMaxDescriptors) return;
  for (size_t i = 0; i + 1 < size && i < kMaxName; ++i) {
    name[i] = __atomic_load_n(&unnamed[fd][i], __ATOMIC_ACQUIRE);
    if (name[i] == '\0') return;
  }
  name[size - 1] = '\0';
}

static void SetUnnamedName(int fd, const char* name) {
  if (fd < 0 || fd >= kMaxDescriptors) return;
  size_t i = 0;
  for (; i + 1 < kMaxName && name[i] != '\0'; ++i) __atomic_store_n(&unnamed[fd][i], name[i], __ATOMIC_RELEASE);
  __atomic_store_n(&unnamed[fd][i], '\0', __ATOMIC_RELEASE);
}

static int IsUnnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

static void MarkHanging(void) {
  const char* mark = getenv("TALSIFT_FAULT_HANGING");
  if (mark == NULL) return;
  const long fd = syscall(SYS_openat, AT_FDCWD, mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) syscall(SYS_close, fd);
}

static const int kBreaks[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

static int BreakPending(void) {
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  for (size_t i = 0; i < sizeof kBreaks / sizeof kBreaks[0]; ++i) {
    if (sigismember(&pending, kBreaks[i])) return 1;
  }
  return 0;
}

/* Until a break has been handled or waits behind the caller's mask. The
 * breaks are let through only inside the wait, so that none is handled
 * unseen between two looks. Bounded, as HANG is. */
static void Pause(void) {
  sigset_t breaks, caller;
  sigemptyset(&breaks);
  for (size_t i = 0; i < sizeof kBreaks / sizeof kBreaks[0]; ++i) sigaddset(&breaks, kBreaks[i]);
  sigprocmask(SIG_BLOCK, &breaks, &caller);
  int broken = 0;
  for (long tick = 0; tick < kHangSeconds * 100L && !broken; ++tick) {
    const struct timespec step = {0, 10 * 1000 * 1000};
    broken = BreakPending() || (pselect(0, NULL, NULL, NULL, &step, &caller) < 0 && errno == EINTR);
  }
  /* A break pending here reaches the caller's handler now, unless the
   * caller holds it off itself. */
  sigprocmask(SIG_SETMASK, &caller, NULL);
  if (!broken) _exit(124);
}

/* The file changes under the caller, through raw system calls: the
 * interposed ones would count as calls of the run. */
static void ChangeFile(int action, const char* path) {
  struct stat before;
  if (syscall(SYS_newfstatat, AT_FDCWD, path, &before, 0) != 0) BadSetting(path);
  switch (action) {
    case kGrow: {
      const long fd = syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0 || syscall(SYS_write, fd, "\r\n", 2) != 2) BadSetting(path);
      syscall(SYS_close, fd);
      return;
    }
    case kTruncate:
      if (syscall(SYS_truncate, path, 0) != 0) BadSetting(path);
      return;
    case kTouch: {
      struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
      times[1].tv_sec += 1;
      if (syscall(SYS_utimensat, AT_FDCWD, path, times, 0) != 0) BadSetting(path);
      return;
    }
    case kChmod: {
      struct stat after = before;
      while (after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec) {
        if (syscall(SYS_fchmodat, AT_FDCWD, path, before.st_mode & 07777) != 0 ||
            syscall(SYS_newfstatat, AT_FDCWD, path, &after, 0) != 0) {
          BadSetting(path);
        }
      }
      return;
    }
  }
}

/* The error the call is to fail with, 0 to let it through; HANG blocks here,
 * PAUSE waits here, and the changes to the file are made here. Each fault
 * counts only the calls that match it. */
static int FaultFor(const char* call, const char* path, const char* other_path) {
  if (fault_count < 0) ReadFaults();
  for (int i = 0; i < fault_count; ++i) {
    struct Fault* f = &faults[i];
    const char* matched = Matches(f->file, path) ? path : Matches(f->file, other_path) ? other_path : NULL;
    if (strcmp(f->call, call) != 0 || matched == NULL) continue;
    if (++f->seen < f->nth) continue;
    switch (f->error) {
      case kHang:
        MarkHanging();
        /* Bounded, so that a child whose test died never lingers: the break
         * handler ends the process from inside sleep long before this runs
         * out. */
        for (int second = 0; second < kHangSeconds; ++second) sleep(1);
        _exit(124);
      case kPause:
        if (f->seen == f->nth) {
          MarkHanging();
          Pause();
        }
        return 0;
      case kGrow:
      case kTruncate:
      case kTouch:
      case kChmod:
        if (f->seen == f->nth) ChangeFile(f->error, matched);
        return 0;
      default:
        return f->error;
    }
  }
  return 0;
}

static int FaultForFd(const char* call, int fd) {
  if (fault_count == 0) return 0;
  char name[kMaxName];
  UnnamedName(fd, name, sizeof name);
  if (name[0] != '\0') return FaultFor(call, name, NULL);
  char link[32];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return FaultFor(call, path, NULL);
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* buffer, size_t count) {
  static __typeof__(&write) real;
  if (real == NULL) real = REAL(write);
  const int error = FaultForFd("write", fd);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(fd, buffer, count);
}

ssize_t read(int fd, void* buffer, size_t count) {
  static __typeof__(&read) real;
  if (real == NULL) real = REAL(read);
  const int error = FaultForFd("read", fd);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(fd, buffer, count);
}

int fsync(int fd) {
  static __typeof__(&fsync) real;
  if (real == NULL) real = REAL(fsync);
  const int error = FaultForFd("fsync", fd);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(fd);
}

int fdatasync(int fd) {
  static __typeof__(&fdatasync) real;
  if (real == NULL) real = REAL(fdatasync);
  const int error = FaultForFd("fdatasync", fd);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(fd);
}

int close(int fd) {
  static __typeof__(&close) real;
  if (real == NULL) real = REAL(close);
  const int error = FaultForFd("close", fd);
  /* Forgotten while the number is still this file's: once it is closed,
   * another thread's open may be given it. Linux frees the descriptor even
   * when close reports an error. */
  SetUnnamedName(fd, "");
  const int result = real(fd);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return result;
}

int rename(const char* from, const char* to) {
  static __typeof__(&rename) real;
  if (real == NULL) real = REAL(rename);
  const int error = FaultFor("rename", from, to);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static __typeof__(&renameat) real;
  if (real == NULL) real = REAL(renameat);
  const int error = FaultFor("rename", from, to);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  static __typeof__(&renameat2) real;
  if (real == NULL) real = REAL(renameat2);
  const int error = FaultFor("rename", from, to);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) {
  static __typeof__(&link) real;
  if (real == NULL) real = REAL(link);
  const int error = FaultFor("link", from, to);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  static __typeof__(&linkat) real;
  if (real == NULL) real = REAL(linkat);
  const int error = FaultFor("link", from, to);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(from_dir, from, to_dir, to, flags);
}

int unlink(const char* path) {
  static __typeof__(&unlink) real;
  if (real == NULL) real = REAL(unlink);
  const int error = FaultFor("unlink", path, NULL);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(path);
}

int unlinkat(int dir, const char* path, int flags) {
  static __typeof__(&unlinkat) real;
  if (real == NULL) real = REAL(unlinkat);
  const int error = FaultFor("unlink", path, NULL);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(dir, path, flags);
}

int flock(int fd, int operation) {
  static __typeof__(&flock) real;
  if (real == NULL) real = REAL(flock);
  const int error = FaultForFd("flock", fd);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(fd, operation);
}

/* The mode argument is there only when the flags create a file. */
static mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

/* An unnamed file is matched by the name it goes by; any other open notes
 * its name for the next unnamed one. */
static int OpenFault(const char* path, int flags) {
  if (!IsUnnamed(flags)) {
    snprintf(last_opened, sizeof last_opened, "%s", LastComponent(path));
    return FaultFor("open", path, NULL);
  }
  const int error = FaultFor("tmpfile", last_opened, NULL);
  return error != 0 ? error : FaultFor("open", last_opened, NULL);
}

static int Opened(int fd, int flags) {
  SetUnnamedName(fd, IsUnnamed(flags) ? last_opened : "");
  return fd;
}

#define OPEN_LIKE(name, ...)                     \
  static __typeof__(&name) real;                 \
  if (real == NULL) real = REAL(name);           \
  va_list args;                                  \
  va_start(args, flags);                         \
  const mode_t mode = ModeArgument(flags, args); \
  va_end(args);                                  \
  const int error = OpenFault(path, flags);      \
  if (error != 0) {                              \
    errno = error;                               \
    return -1;                                   \
  }                                              \
  return Opened(real(__VA_ARGS__, flags, mode), flags)

int open(const char* path, int flags, ...) { OPEN_LIKE(open, path); }
int open64(const char* path, int flags, ...) { OPEN_LIKE(open64, path); }
int openat(int dir, const char* path, int flags, ...) { OPEN_LIKE(openat, dir, path); }
int openat64(int dir, const char* path, int flags, ...) { OPEN_LIKE(openat64, dir, path); }

int mkostemp(char* pattern, int flags) {
  static __typeof__(&mkostemp) real;
  if (real == NULL) real = REAL(mkostemp);
  const int error = FaultFor("mkostemp", pattern, NULL);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(pattern, flags);
}

int mkostemp64(char* pattern, int flags) {
  static __typeof__(&mkostemp64) real;
  if (real == NULL) real = REAL(mkostemp64);
  const int error = FaultFor("mkostemp", pattern, NULL);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(pattern, flags);
}

int statfs(const char* path, struct statfs* info) {
  static __typeof__(&statfs) real;
  if (real == NULL) real = REAL(statfs);
  const int error = FaultFor("statfs", path, NULL);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(path, info);
}

int statfs64(const char* path, struct statfs64* info) {
  static __typeof__(&statfs64) real;
  if (real == NULL) real = REAL(statfs64);
  const int error = FaultFor("statfs", path, NULL);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(path, info);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  static __typeof__(&fsetxattr) real;
  if (real == NULL) real = REAL(fsetxattr);
  const int error = FaultForFd("fsetxattr", fd);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(fd, name, value, size, flags);
}

static long threads_started;

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  static __typeof__(&pthread_create) real;
  if (real == NULL) real = REAL(pthread_create);
  const int error = real(thread, attributes, start, argument);
  if (error == 0) __atomic_add_fetch(&threads_started, 1, __ATOMIC_RELAXED);
  return error;
}

/* Raw system calls: the interposed open and write would count as the run's. */
__attribute__((destructor)) static void WriteThreadsStarted(void) {
  const char* path = getenv("TALSIFT_THREADS_STARTED");
  if (path == NULL) return;
  char count[24];
  const int n = snprintf(count, sizeof count, "%ld", __atomic_load_n(&threads_started, __ATOMIC_RELAXED));
  const int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t ignored = syscall(SYS_write, fd, count, (size_t)n);
  (void)ignored;
  syscall(SYS_close, fd);
}
