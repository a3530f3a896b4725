// The real console on a Unix terminal.
#include "platform/console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/signals.h"

namespace talsift {

namespace {

// 0, or the error number of the write that failed.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

const char* LocaleCodeset() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr ? codeset : "ANSI_X3.4-1968";
}

// A terminal known to understand no controls, or one that does not say what
// it is.
bool PlainTerminal(const char* term) {
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0 || std::strcmp(term, "unknown") == 0;
}

int WindowColumns(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// The controls that move the cursor by `count` rows or columns.
void AppendMove(std::string& out, int count, char direction) {
  char control[16];
  std::snprintf(control, sizeof control, "\x1b[%d%c", count, direction);
  out += control;
}

void Wait(int milliseconds) {
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

TerminalConsole::TerminalConsole() : charset_(LocaleCodeset()), words_(LocaleCodeset()) {
  stdout_on_screen_ = isatty(STDOUT_FILENO) != 0;
  lines_fd_ = STDOUT_FILENO;
  lines_on_screen_ = stdout_on_screen_;
  const char* term = std::getenv("TERM");
  plain_ = PlainTerminal(term);
  linux_console_ = term != nullptr && std::strcmp(term, "linux") == 0;
  tty_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  columns_ = WindowColumns(tty_ >= 0 ? tty_ : STDOUT_FILENO);
}

TerminalConsole::~TerminalConsole() {
  RestoreCursor();
  if (tty_ >= 0) close(tty_);
}

void TerminalConsole::RestoreCursor() {
  if (cursor_hidden_) SetCursorShape(CursorShape{});
}

void TerminalConsole::ToScreen(std::string_view bytes) {
  if (tty_ >= 0) WriteAll(tty_, bytes);
}

std::size_t TerminalConsole::Room() const {
  if (columns_ <= 0) return std::string_view::npos;
  return column_ <= columns_ ? static_cast<std::size_t>(columns_ - column_ + 1) : 0;
}

void TerminalConsole::LinesToStandardError() {
  lines_fd_ = STDERR_FILENO;
  lines_on_screen_ = isatty(STDERR_FILENO) != 0;
}

void TerminalConsole::WriteConsoleLine(std::string_view text) {
  std::string line;
  // A redirected line is kept whole; on the screen it ends at the window's
  // edge, and the line end takes the cursor to the next row even from the
  // last column.
  charset_.Append(text, lines_on_screen_ ? Room() : std::string_view::npos, line);
  line.push_back('\n');
  const int error = WriteAll(lines_fd_, line);
  if (output_error_ == 0 && lines_fd_ == STDOUT_FILENO) output_error_ = error;
  if (lines_on_screen_) {
    ++row_;
    column_ = 1;
  }
}

void TerminalConsole::WriteUtf8Line(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  const int error = WriteAll(STDOUT_FILENO, line);
  if (output_error_ == 0) output_error_ = error;
  if (stdout_on_screen_) {
    ++row_;
    column_ = 1;
  }
}

void TerminalConsole::WriteConsoleLines(std::string_view lines) {
  std::string out;
  out.reserve(lines.size());
  ForEachLine(lines, [this, &out](std::string_view text) {
    // Each line as WriteConsoleLine has it.
    charset_.Append(text, lines_on_screen_ ? Room() : std::string_view::npos, out);
    out.push_back('\n');
    if (lines_on_screen_) {
      ++row_;
      column_ = 1;
    }
  });
  const int error = WriteAll(lines_fd_, out);
  if (output_error_ == 0 && lines_fd_ == STDOUT_FILENO) output_error_ = error;
}

void TerminalConsole::WriteUtf8Lines(std::string_view lines) {
  const int error = WriteAll(STDOUT_FILENO, lines);
  if (output_error_ == 0) output_error_ = error;
  if (stdout_on_screen_) {
    row_ += static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
    column_ = 1;
  }
}

int TerminalConsole::OutputColumns() const {
  winsize size{};
  if (!lines_on_screen_ || ioctl(lines_fd_, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void TerminalConsole::ClearScreen() {
  if (!lines_on_screen_ || plain_) return;
  ToScreen("\x1b[0m\x1b[H\x1b[2J");
  column_ = row_ = 1;
}

void TerminalConsole::MoveCursorTo(int column, int row) {
  column = std::max(column, 1);
  row = std::max(row, 1);
  if (plain_) return;
  std::string controls;
  if (row < row_) AppendMove(controls, row_ - row, 'A');
  if (row > row_) AppendMove(controls, row - row_, 'B');
  controls.push_back('\r');
  if (column > 1) AppendMove(controls, column - 1, 'C');
  ToScreen(controls);
  column_ = column;
  row_ = row;
}

void TerminalConsole::ClearToEndOfLine() {
  if (!plain_) ToScreen("\x1b[K");
}

void TerminalConsole::Write(std::string_view text) {
  if (tty_ < 0) return;
  std::string out;
  column_ += static_cast<int>(charset_.Append(text, Room(), out));
  ToScreen(out);
}

void TerminalConsole::LineWrittenPast(std::size_t characters) {
  // The line wrapped at the window's edge into as many rows as it needed.
  const auto width = static_cast<std::size_t>(columns_);
  row_ += width > 0 && characters > width ? static_cast<int>((characters + width - 1) / width) : 1;
  column_ = 1;
}

// The screen is the controlling terminal, opened as /dev/tty, whose own
// device that name hides. A stream is on it when it is /dev/tty itself
// (the same file), or the very device behind it (Linux tells it); where that
// cannot be asked, when it is the controlling terminal of this process.
bool TerminalConsole::ShowsOnScreen(std::FILE* stream) const {
  if (tty_ < 0) return false;
  const int fd = fileno(stream);
  struct stat theirs {};
  struct stat ours {};
  if (fd < 0 || fstat(fd, &theirs) != 0 || !S_ISCHR(theirs.st_mode) || fstat(tty_, &ours) != 0) return false;
  if (theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino) return true;
#ifdef TIOCGDEV
  unsigned int device = 0;
  if (ioctl(tty_, TIOCGDEV, &device) == 0) {
    // The kernel's encoding of a device number: the minor's low byte, the
    // major, the rest of the minor.
    const unsigned int major_number = (device & 0xFFF00u) >> 8;
    const unsigned int minor_number = (device & 0xFFu) | ((device >> 12) & 0xFFF00u);
    return theirs.st_rdev == makedev(major_number, minor_number);
  }
#endif
  return tcgetsid(fd) != -1;
}

void TerminalConsole::NewLine() {
  ToScreen("\r\n");
  ++row_;
  column_ = 1;
}

std::optional<char> TerminalConsole::ReadKey() {
  if (tty_ < 0) return std::nullopt;
  termios saved{};
  if (tcgetattr(tty_, &saved) != 0) return std::nullopt;
  termios one_key = saved;
  // One key, no echo; signals and output processing stay as they are, so
  // Ctrl-C still breaks the run.
  one_key.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  one_key.c_cc[VMIN] = 1;
  one_key.c_cc[VTIME] = 0;
  RegisterKeyMode(tty_, saved);
  tcsetattr(tty_, TCSANOW, &one_key);
  char key = 0;
  ssize_t n;
  do {
    n = read(tty_, &key, 1);
  } while (n < 0 && errno == EINTR);
  tcsetattr(tty_, TCSANOW, &saved);
  ClearKeyMode();
  if (n != 1) return std::nullopt;
  return key;
}

void TerminalConsole::DiscardTypedAhead() {
  if (tty_ >= 0) tcflush(tty_, TCIFLUSH);
}

CursorShape TerminalConsole::ReadCursorShape() { return CursorShape{}; }

void TerminalConsole::HideCursor() {
  if (plain_) return;
  ToScreen("\x1b[?25l");
  cursor_hidden_ = tty_ >= 0;
  NoteCursorHidden(tty_, cursor_hidden_);
}

void TerminalConsole::SetCursorShape(CursorShape) {
  if (plain_) return;
  ToScreen("\x1b[?25h");
  cursor_hidden_ = false;
  NoteCursorHidden(tty_, false);
}

void TerminalConsole::Sound(int frequency, int milliseconds) {
  if (tty_ >= 0) {
    if (linux_console_) {
      char control[48];
      std::snprintf(control, sizeof control, "\x1b[10;%d]\x1b[11;%d]", frequency, milliseconds);
      ToScreen(control);
    }
    ToScreen("\a");
  }
  Wait(milliseconds);
  // The console's own bell goes back to its defaults.
  if (tty_ >= 0 && linux_console_) ToScreen("\x1b[10]\x1b[11]");
}

}  // namespace talsift
