// The data files in the working directory: the run's lock on it, existence
// tests, erasing, the input reader and the buffered output files. No output
// is ever written through a link: a name is opened without following one,
// or replaced by a rename, which replaces a link instead of following it. A
// file operation that must end the run throws FileError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "support/line_reader.h"
#include "support/warning_sink.h"

namespace talsift {

// Ends the run with the system's error number (EPERM as 77) after one line
// on standard error naming the file.
class FileError : public std::system_error {
 public:
  FileError(std::string file, int error)
      : std::system_error(error, std::generic_category(), file), file_(std::move(file)) {}
  const std::string& File() const { return file_; }
  int Error() const { return code().value(); }

 private:
  std::string file_;
};

// Opens each of standard input, output and error that is closed on the null
// device, so that no data file can take its place; where the null device
// cannot be opened (a chroot without it, something unopenable mounted over
// it), on something that is no data file and takes no byte: a read or
// write there fails. False when nothing at all can be opened: the run must
// stop before it opens any file. First thing of all.
bool OpenClosedStandardStreams();
// True when standard output was closed when the run began: what is written
// there is wanted by nobody, and a failure to write it is none of the run's.
bool StandardOutputClosedAtStart();

enum class DirectoryLock {
  kLocked,      // this run holds it until the process ends, however it ends
  kBusy,        // another run holds it
  kNotPossible  // the file system has no locks; the run goes on without
};

// Opens the working directory, which every later file operation then works
// relative to, and takes the run's lock on it. For kNotPossible, `error`
// says why.
DirectoryLock LockWorkingDirectory(int& error);

// Removes the named temporary files of `name` (as OutputFile::Replacing
// makes them where a file cannot be written without a name) that a killed
// run left behind, and only while this run holds the directory's lock
// (kLocked): without it, they may be another run's, and nothing is removed.
// Nothing but a regular file of the temporary pattern is touched; a
// leftover that cannot be removed is named on `warnings`.
void RemoveLeftoverTemporaries(const char* name, WarningSink& warnings);

// The name of a kept generation of `name`, as cp --backup=numbered names
// them: "OPER.NEW.~1~" the newest. The leftover sweep never takes one for a
// temporary file.
std::string GenerationName(std::string_view name, int generation);

// Why a generation could not be kept: the file that failed (the standing
// file or one of its generations) and the cause for standard error, the
// system's ("Permission denied") or what stands there.
struct BackupFailure {
  std::string file;
  std::string cause;
};

// Keeps the regular file that stands under `name` as generation 1, before a
// new one takes its name: the earlier generations move up by one, from the
// oldest down, the one of number `generations` going when no number up to
// it is free; where one is free (a generation removed by hand, a run killed
// in the middle of this), the generations below it move into it and none
// goes. The kept file is the standing one itself, a hard link, or where
// the file system gives none a copy with its permissions, owner (for root)
// and access ACL, made under a temporary name and named when whole. With
// nothing under `name`, or with generation 1 that very file already,
// nothing is done. Every name from 1 to `generations` must be free or a
// regular file, and the standing one a regular file: anything else (a
// link, a directory, a FIFO) is touched by nothing and is a failure, found
// before anything moves. A run killed meanwhile loses at most the oldest
// generation. Names above `generations` are left alone. What a copy cannot
// keep of the file is said on `warnings`, as for a replacing file.
std::optional<BackupFailure> KeepGenerations(const char* name, int generations, WarningSink& warnings);

// True when the name is a regular file (not a link) that can be opened for
// reading and writing.
bool OpensForReadAndWrite(const char* name);
// Erases the name when it is a file that OpensForReadAndWrite finds, or a link, FIFO,
// socket or device (never written to, only removed); a directory is left
// alone. A failed erase is a FileError.
void DeleteIfExists(const char* name);

// The calls behind OPER.RPT, which stays open from its first entry to the
// end of the run. Opens the file for appending, or creates it (created is
// then true) when the name is free. An existing name is opened only when it
// is a regular file with no other link and no link itself; otherwise -1 with
// `refused` saying what stands there. Other failures give -1 with errno set.
int OpenForAppend(const char* name, bool& created, std::string& refused);
// Creates the name for appending, for a report started anew: whatever
// stands there is never appended to. -1 with errno set on failure, EEXIST
// when something stands there (EISDIR when it is a directory).
int CreateForAppend(const char* name);
// Writes all of the bytes; false with errno set on failure.
bool WriteWhole(int fd, std::string_view bytes);
void CloseFile(int fd);

// Why an input file cannot be used: the system's error number (ENOENT when
// there is none, or a link to nothing) and the text for standard error, the
// system's ("Permission denied") or what stands there ("Is a directory").
struct InputProblem {
  int error = 0;
  std::string cause;
};

// An input file, read unbuffered; a read error is a FileError. It is opened
// without blocking and only when it is, or links to, a regular file: a FIFO
// or a device is never opened at all.
class InputFile final : public ByteSource {
 public:
  // Nothing when the file cannot be used; problem says why.
  static std::unique_ptr<InputFile> Open(const char* name, InputProblem& problem);
  // The same for a caller that cannot go on without the file: a failure is
  // a FileError.
  explicit InputFile(const char* name);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  std::size_t Read(char* buffer, std::size_t capacity) override;
  // Up to capacity bytes from the start of the file, fewer at its end,
  // without moving the position Read goes on from. A file that cannot be
  // read so (a pipe, a read error) gives what was read, perhaps nothing:
  // Read reports its errors.
  std::size_t ReadStart(char* buffer, std::size_t capacity);
  bool CanSeek() const override;
  void SeekTo(std::uint64_t position) override;  // a failure is a FileError
  // A read at the place (pread), which several threads may make at once; a
  // failure is a FileError.
  std::size_t ReadAt(std::uint64_t position, char* buffer, std::size_t capacity) override;
  // Its size as it stands, or 0 when the look at it fails.
  std::uint64_t SizeHint() const override;

  // Keeps the file's size, modification time and change time as they
  // stand now, for ChangeSinceNoted: noted before the reading begins. A
  // failed look at them is a FileError.
  void NoteState();
  // The first of "size", "modification time" and "change time" that is no
  // longer as NoteState kept it (the file was written to, cut or touched
  // meanwhile), or nullptr when none is or nothing was kept.
  const char* ChangeSinceNoted() const;

 private:
  InputFile(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
  static int OpenDescriptor(const char* name, InputProblem& problem);

  struct Time {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const Time&) const = default;
  };
  struct State {
    std::uint64_t size = 0;
    Time modified, changed;
  };
  // The platform's look at the open file.
  State CurrentState() const;

  std::string name_;
  int fd_ = -1;
  std::optional<State> noted_;
};

// A buffered output file. Commit finishes it and reports every failure; an
// output file destroyed without Commit is abandoned (a replacing file's
// temporary is removed, the old file stays as it was).
class OutputFile {
 public:
  // Created anew under its name: whatever stands there (a link included) is
  // removed first, then the file is created exclusively.
  static std::unique_ptr<OutputFile> Create(const char* name);
  // Written to a temporary file beside it and renamed to name by Commit, so
  // that an existing file stays untouched until the new one is complete.
  // Where the system can (Linux), the temporary file has no name until
  // Finish gives it one, so that a run killed while it writes leaves
  // nothing behind; elsewhere it is created under a hidden name of the
  // temporary pattern, which the next run sweeps. The
  // new file gets the old one's permissions, without the set-id and sticky
  // bits, and its access ACL, and for a run as root also its owner and group.
  // What the new file cannot keep of the old one is said on `warnings`.
  static std::unique_ptr<OutputFile> Replacing(const char* name, WarningSink& warnings);

  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(std::string_view bytes);
  // Whether the flushes to disk on the way (StartWriteBack) run on a thread
  // of their own (the default) or, as a request for write-back that does
  // not wait where the system has one (Linux), on the one that writes.
  void FlushOnAThreadOfItsOwn(bool own) { flush_on_own_thread_ = own; }
  // Everything up to the rename: written out, given its mode, flushed to
  // disk, given its temporary name when it has none yet, and closed. The
  // name still shows the old file.
  void Finish();
  // Finish, when not done yet, then the rename.
  void Commit();

 private:
  OutputFile(std::string name, std::string temporary, int fd, unsigned mode);
  void Flush();
  [[noreturn]] void Fail(int error);
  // Counts the `length` bytes just written to a replacing file and, where
  // the system leaves the flushing to the run (POSIX), has them flushed to
  // disk after every kSyncEvery bytes, on a thread of its own (syncer_).
  void StartWriteBack(std::size_t length);
  // A file that replaces another one, through a temporary file of either kind.
  bool Replaces() const { return unnamed_ || !temporary_.empty(); }
  // Gives the unnamed temporary file a temporary name (Linux only).
  void NameTemporary();

  std::string name_;
  std::string temporary_;  // empty for a file written under its own name, one still unnamed, or once renamed
  bool unnamed_ = false;   // a temporary file without a name yet
  int fd_;
  // What a replacing file keeps of the one it replaces: on Unix the
  // permissions (and owner and group, or -1) and the access ACL, on Windows
  // the read-only attribute.
  unsigned mode_;
  long owner_ = -1, group_ = -1;
  WarningSink* warnings_ = nullptr;  // where a replacing file says what it cannot keep
  bool keep_acl_ = false;            // the new file's ACL is made the old one's: acl_, or none when empty
  std::string acl_;                  // as the system stores it
  int acl_error_ = 0;                // why the old one's could not be read
  int slot_ = -1;                    // the temporary's entry with the break handler
  bool finished_ = false;
  static constexpr std::size_t kBufferSize = 1 << 18;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  static constexpr std::uint64_t kSyncEvery = std::uint64_t{8} << 20;
  std::uint64_t written_ = 0;  // bytes handed to the system so far
  std::uint64_t synced_ = 0;   // of them, asked to be flushed to disk
  // The thread that flushes them, and waits for the last flush it was asked
  // for when it stops; the platform's own (files_posix.cpp).
  class Syncer;
  std::unique_ptr<Syncer, void (*)(Syncer*)> syncer_{nullptr, nullptr};
  bool flush_on_own_thread_ = true;
  // Stops the syncer, when there is one; a flush of it that failed is the
  // file's failure.
  void StopSyncer();
};

}  // namespace talsift
