// The data files in the working directory: existence tests, erasing, the
// input reader and the buffered output files. A file operation that must end
// the run throws FileError; every orderly stop throws RunStop.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "line_reader.h"

namespace talsift {

// Ends the run with exit code `error` (the system's error number) after one
// line on standard error naming the file.
struct FileError {
  std::string file;
  int error;
};

// Ends the run with the given exit code; everything the stop needed is done.
struct RunStop {
  int exit_code;
};

// True when the file can be opened for reading and writing.
bool FileExists(const char* name);
// True when the file can be opened for reading (a directory cannot).
bool FileReadable(const char* name);
// Erases the file when FileExists finds it; a failed erase is a FileError.
void DeleteIfExists(const char* name);

// The calls behind OPER.RPT, which stays open from its first entry to the
// end of the run. On failure they give -1 or false, with errno set.
// Opens the file for appending; with create, it is created or cut to zero.
int OpenForAppend(const char* name, bool create);
// Writes all of the bytes.
bool WriteWhole(int fd, std::string_view bytes);
void CloseFile(int fd);

// An input file, read unbuffered; a read error is a FileError.
class InputFile final : public ByteSource {
 public:
  explicit InputFile(const char* name);  // a failed open is a FileError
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

 private:
  std::string name_;
  int fd_ = -1;
};

// A buffered text output file. Commit finishes it and reports every failure;
// an output file destroyed without Commit is abandoned (a replacing file's
// temporary is removed, the old file stays as it was).
class OutputFile {
 public:
  // Created anew (an existing file is cut to zero length) under its name.
  static std::unique_ptr<OutputFile> Create(const char* name);
  // Written to a temporary file beside it and renamed to name by Commit, so
  // that an existing file stays untouched until the new one is complete.
  static std::unique_ptr<OutputFile> Replacing(const char* name);

  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(std::string_view bytes);
  // The text and CR LF.
  void WriteLine(std::string_view text) {
    Write(text);
    Write("\r\n");
  }
  void Commit();

 private:
  OutputFile(std::string name, std::string temporary, int fd, unsigned mode);
  void Flush();
  [[noreturn]] void Fail(int error);

  std::string name_;
  std::string temporary_;  // empty for a file written under its own name
  int fd_;
  // What a replacing file keeps of the one it replaces: on Unix the
  // permissions, on Windows the read-only attribute.
  unsigned mode_;
  static constexpr std::size_t kBufferSize = 1 << 18;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace talsift
