// The buffering of output files and the temporary-name pattern, the same on
// every platform; opening, finishing and abandoning them are the
// platform's (files_posix.cpp, files_windows.cpp).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/files_internal.h"

namespace talsift {

bool IsTemporaryName(std::string_view candidate, std::string_view name) {
  const std::string_view prefix = kTemporaryPrefix;
  if (candidate.size() != prefix.size() + name.size() + 1 + kTemporarySuffixLength) return false;
  if (!candidate.starts_with(prefix)) return false;
  candidate.remove_prefix(prefix.size());
  if (!candidate.starts_with(name) || candidate[name.size()] != '.') return false;
  const std::string_view suffix = candidate.substr(name.size() + 1);
  return std::all_of(suffix.begin(), suffix.end(),
                     [](char c) { return c != '\0' && std::strchr(kTemporaryAlphabet, c) != nullptr; });
}

std::string TemporaryName(std::string_view name, const unsigned char (&random)[kTemporarySuffixLength]) {
  std::string temporary(kTemporaryPrefix);
  temporary.append(name);
  temporary.push_back('.');
  for (unsigned char r : random) temporary.push_back(kTemporaryAlphabet[r % (sizeof kTemporaryAlphabet - 1)]);
  return temporary;
}

std::string GenerationName(std::string_view name, int generation) {
  return std::string(name).append(".~").append(std::to_string(generation)).append("~");
}

OutputFile::OutputFile(std::string name, std::string temporary, int fd, unsigned mode)
    : name_(std::move(name)), temporary_(std::move(temporary)), fd_(fd), mode_(mode), buffer_(new char[kBufferSize]) {}

void OutputFile::Fail(int error) { throw FileError{name_, error}; }

void OutputFile::Flush() {
  if (!WriteWhole(fd_, std::string_view(buffer_.get(), used_))) Fail(errno);
  // What Commit will flush to disk starts on its way there now, while the
  // run goes on, so that the flush at the end has little left to wait for.
  if (Replaces()) StartWriteBack(used_);
  used_ = 0;
}

void OutputFile::Write(std::string_view bytes) {
  // A large block goes out as it is, without a copy.
  if (bytes.size() >= kBufferSize / 4) {
    if (used_ > 0) Flush();
    if (!WriteWhole(fd_, bytes)) Fail(errno);
    if (Replaces()) StartWriteBack(bytes.size());
    return;
  }
  while (!bytes.empty()) {
    if (used_ == kBufferSize) Flush();
    const std::size_t n = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
}

// Opening an input file is the same on every platform once the platform
// has its descriptor.
std::unique_ptr<InputFile> InputFile::Open(const char* name, InputProblem& problem) {
  const int fd = OpenDescriptor(name, problem);
  if (fd < 0) return nullptr;
  return std::unique_ptr<InputFile>(new InputFile(name, fd));
}

InputFile::InputFile(const char* name) : name_(name) {
  InputProblem problem;
  fd_ = OpenDescriptor(name, problem);
  if (fd_ < 0) throw FileError{name_, problem.error};
}

std::uint64_t InputFile::SizeHint() const {
  try {
    return CurrentState().size;
  } catch (const FileError&) {
    return 0;
  }
}

void InputFile::NoteState() { noted_ = CurrentState(); }

const char* InputFile::ChangeSinceNoted() const {
  if (!noted_) return nullptr;
  const State now = CurrentState();
  if (now.size != noted_->size) return "size";
  if (now.modified != noted_->modified) return "modification time";
  if (now.changed != noted_->changed) return "change time";
  return nullptr;
}

}  // namespace talsift
