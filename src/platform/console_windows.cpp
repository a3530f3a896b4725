// The real console on Windows, through the console API.
//
// Columns count from the left edge of the screen buffer, rows from its top
// plus the rows it has scrolled up by during the run (a pseudo console's
// buffer is no higher than its window and scrolls like a terminal), so a row
// keeps its number while the window follows the cursor down the buffer. The
// console wraps at once after a character in the last column, so nothing is
// written there.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace talsift {

namespace {

constexpr WORD kTextAttribute = 7;  // light grey on black
constexpr UINT kCodePage437 = 437;
constexpr unsigned char kFallbackPercent = 25;

HANDLE OpenConsole(const char* name) {
  const HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// 0, or an error number for the write that failed.
int WriteAll(HANDLE handle, const char* bytes, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
    if (!WriteFile(handle, bytes, chunk, &written, nullptr) || written == 0) {
      switch (GetLastError()) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
          return ENOSPC;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
          return EPIPE;
        default:
          return EIO;
      }
    }
    bytes += written;
    size -= written;
  }
  return 0;
}

// Some consoles report a size outside 1..100 (wine reports 0); such a cursor
// is given back in a common size.
unsigned char UsablePercent(DWORD size) {
  return size >= 1 && size <= 100 ? static_cast<unsigned char>(size) : kFallbackPercent;
}

}  // namespace

std::optional<std::string> AnsiWordCharset::ToCp437(std::string_view word) const {
  if (word.empty()) return std::string();
  const int size = static_cast<int>(word.size());
  std::wstring wide(word.size(), L' ');
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, word.data(), size, wide.data(), size);
  if (n <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), ' ');
  BOOL defaulted = FALSE;
  const int m =
      WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, wide.data(), n, out.data(), n, nullptr, &defaulted);
  if (m <= 0 || defaulted) return std::nullopt;
  out.resize(static_cast<std::size_t>(m));
  return out;
}

TextBytes AnsiWordCharset::Bytes() const { return GetACP() == CP_UTF8 ? TextBytes::kUtf8 : TextBytes::kEightBit; }

WindowsConsole::WindowsConsole() {
  // The run's output lines end in "\n" alone, as on every other platform:
  // neither channel of the C library may turn it into CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  DWORD mode = 0;
  stdout_on_screen_ = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  lines_handle_ = STD_OUTPUT_HANDLE;
  lines_on_screen_ = stdout_on_screen_;
  screen_ = OpenConsole("CONOUT$");
  if (screen_ == nullptr) return;
  keys_ = OpenConsole("CONIN$");
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(screen_, &info)) {
    saved_attributes_ = info.wAttributes;
    columns_ = info.dwSize.X;
  }
  SetConsoleTextAttribute(screen_, kTextAttribute);
  CONSOLE_CURSOR_INFO cursor{};
  if (GetConsoleCursorInfo(screen_, &cursor)) startup_percent_ = UsablePercent(cursor.dwSize);
  const UINT code_page = GetConsoleOutputCP();
  if (code_page != kCodePage437) {
    if (SetConsoleOutputCP(kCodePage437)) {
      saved_code_page_ = code_page;
      RegisterCodePage(code_page);
    } else {
      convert_ = true;
    }
  }
}

WindowsConsole::~WindowsConsole() {
  RestoreCursor();
  if (screen_ != nullptr) {
    SetConsoleTextAttribute(screen_, saved_attributes_);
    if (saved_code_page_ != 0) SetConsoleOutputCP(saved_code_page_);
    RegisterCodePage(0);
    CloseHandle(screen_);
  }
  if (keys_ != nullptr) CloseHandle(keys_);
}

void WindowsConsole::RestoreCursor() {
  if (cursor_hidden_) {
    CursorShape shape;
    shape.percent = startup_percent_;
    SetCursorShape(shape);
  }
}

void WindowsConsole::ToConsole(void* handle, std::string_view text) {
  if (!convert_) {
    WriteAll(handle, text.data(), text.size());
    return;
  }
  // The console kept a code page of its own: the code page 437 text goes
  // out as Unicode, which every console shows in its own characters.
  if (text.empty()) return;
  std::wstring wide(text.size(), L' ');
  const int n = MultiByteToWideChar(kCodePage437, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  DWORD written = 0;
  if (n > 0) WriteConsoleW(handle, wide.data(), static_cast<DWORD>(n), &written, nullptr);
}

int WindowsConsole::OutputColumns() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!lines_on_screen_ || !GetConsoleScreenBufferInfo(GetStdHandle(lines_handle_), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

// The console shows code page 437, or the same characters through Unicode;
// redirected, the bytes go out as they are, for whatever reads them.
bool WindowsConsole::OutputShows(unsigned char c) const { return c < 0x80 || lines_on_screen_; }

// A process has one console: a stream that writes to a console writes to
// this one.
bool WindowsConsole::ShowsOnScreen(std::FILE* stream) const { return screen_ != nullptr && IsTerminal(stream); }

std::size_t WindowsConsole::Room() const {
  if (columns_ <= 1) return std::string_view::npos;
  const int column = CursorColumn();
  return column < columns_ ? static_cast<std::size_t>(columns_ - column) : 0;
}

void WindowsConsole::NoteLineEnd() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen_ != nullptr && GetConsoleScreenBufferInfo(screen_, &info) &&
      info.dwCursorPosition.Y >= info.dwSize.Y - 1) {
    ++scrolled_;
  }
}

void WindowsConsole::LinesToStandardError() {
  lines_handle_ = STD_ERROR_HANDLE;
  DWORD mode = 0;
  lines_on_screen_ = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void WindowsConsole::WriteConsoleLine(std::string_view text) {
  const HANDLE out = GetStdHandle(lines_handle_);
  if (!lines_on_screen_) {
    std::string line(text);
    line.push_back('\n');
    const int error = WriteAll(out, line.data(), line.size());
    if (output_error_ == 0 && lines_handle_ == STD_OUTPUT_HANDLE) output_error_ = error;
    return;
  }
  std::string line(text.substr(0, Room()));
  line.push_back('\n');
  NoteLineEnd();
  ToConsole(out, line);
  ++row_;
  column_ = 1;
}

void WindowsConsole::WriteUtf8Line(std::string_view text) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string line(text);
  line.push_back('\n');
  if (!stdout_on_screen_) {
    const int error = WriteAll(out, line.data(), line.size());
    if (output_error_ == 0) output_error_ = error;
    return;
  }
  // On the console the characters go out as Unicode, whatever its code page.
  NoteLineEnd();
  std::wstring wide(line.size(), L' ');
  const int n = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  DWORD written = 0;
  if (n > 0) WriteConsoleW(out, wide.data(), static_cast<DWORD>(n), &written, nullptr);
  ++row_;
  column_ = 1;
}

void WindowsConsole::ClearScreen() {
  // A redirected run leaves the console's contents alone.
  if (!lines_on_screen_) return;
  column_ = row_ = 1;
  scrolled_ = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen_ == nullptr || !GetConsoleScreenBufferInfo(screen_, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  SetConsoleTextAttribute(screen_, kTextAttribute);
  FillConsoleOutputCharacterA(screen_, ' ', cells, COORD{0, 0}, &done);
  FillConsoleOutputAttribute(screen_, kTextAttribute, cells, COORD{0, 0}, &done);
  SetConsoleCursorPosition(screen_, COORD{0, 0});
}

void WindowsConsole::MoveCursorTo(int column, int row) {
  column_ = std::max(column, 1);
  row_ = std::max(row, 1);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen_ == nullptr || !GetConsoleScreenBufferInfo(screen_, &info)) return;
  const int x = std::min(column_ - 1, info.dwSize.X - 1);
  const int y = std::clamp(row_ - 1 - scrolled_, 0, info.dwSize.Y - 1);
  SetConsoleCursorPosition(screen_, COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)});
}

int WindowsConsole::CursorColumn() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen_ == nullptr || !GetConsoleScreenBufferInfo(screen_, &info)) return column_;
  return info.dwCursorPosition.X + 1;
}

int WindowsConsole::CursorRow() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen_ == nullptr || !GetConsoleScreenBufferInfo(screen_, &info)) return row_;
  return info.dwCursorPosition.Y + 1 + scrolled_;
}

void WindowsConsole::ClearToEndOfLine() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen_ == nullptr || !GetConsoleScreenBufferInfo(screen_, &info)) return;
  const DWORD cells = static_cast<DWORD>(std::max(info.dwSize.X - info.dwCursorPosition.X, 0));
  DWORD done = 0;
  FillConsoleOutputCharacterA(screen_, ' ', cells, info.dwCursorPosition, &done);
  FillConsoleOutputAttribute(screen_, kTextAttribute, cells, info.dwCursorPosition, &done);
}

void WindowsConsole::Write(std::string_view text) {
  if (screen_ == nullptr) return;
  text = text.substr(0, Room());
  ToConsole(screen_, text);
  column_ += static_cast<int>(text.size());
}

void WindowsConsole::NewLine() {
  if (screen_ != nullptr) {
    NoteLineEnd();
    WriteAll(screen_, "\r\n", 2);
  }
  ++row_;
  column_ = 1;
}

std::optional<char> WindowsConsole::ReadKey() {
  if (keys_ == nullptr) return std::nullopt;
  DWORD saved = 0;
  if (!GetConsoleMode(keys_, &saved)) return std::nullopt;
  // One key, no echo; Ctrl-C still goes to the break handler.
  const DWORD one_key = (saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) | ENABLE_PROCESSED_INPUT;
  RegisterKeyMode(keys_, saved);
  SetConsoleMode(keys_, one_key);
  char key = 0;
  DWORD n = 0;
  const BOOL read = ReadConsoleA(keys_, &key, 1, &n, nullptr);
  SetConsoleMode(keys_, saved);
  ClearKeyMode();
  if (!read || n != 1) return std::nullopt;
  return key;
}

void WindowsConsole::DiscardTypedAhead() {
  if (keys_ != nullptr) FlushConsoleInputBuffer(keys_);
}

CursorShape WindowsConsole::ReadCursorShape() {
  CursorShape shape;
  CONSOLE_CURSOR_INFO cursor{};
  shape.percent =
      screen_ != nullptr && GetConsoleCursorInfo(screen_, &cursor) ? UsablePercent(cursor.dwSize) : startup_percent_;
  return shape;
}

void WindowsConsole::HideCursor() {
  if (screen_ == nullptr) return;
  CONSOLE_CURSOR_INFO cursor{};
  if (!GetConsoleCursorInfo(screen_, &cursor)) cursor.dwSize = startup_percent_;
  const unsigned char percent = UsablePercent(cursor.dwSize);
  cursor.dwSize = percent;
  cursor.bVisible = FALSE;
  SetConsoleCursorInfo(screen_, &cursor);
  cursor_hidden_ = true;
  NoteCursorHidden(screen_, true, percent);
}

void WindowsConsole::SetCursorShape(CursorShape shape) {
  if (screen_ == nullptr) return;
  CONSOLE_CURSOR_INFO cursor{UsablePercent(shape.percent), TRUE};
  SetConsoleCursorInfo(screen_, &cursor);
  cursor_hidden_ = false;
  NoteCursorHidden(screen_, false, static_cast<unsigned char>(cursor.dwSize));
}

void WindowsConsole::Sound(int frequency, int milliseconds) {
  // Beep returns at once where there is no speaker to wait for (as under
  // wine); the run waits the tone's length all the same.
  const auto start = std::chrono::steady_clock::now();
  Beep(static_cast<DWORD>(frequency), static_cast<DWORD>(milliseconds));
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (elapsed < milliseconds) Sleep(static_cast<DWORD>(milliseconds - elapsed));
}

}  // namespace talsift
