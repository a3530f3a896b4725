// The real console on a Unix terminal.
#include "console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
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

#include "cp437.h"
#include "signals.h"

namespace talsift {

namespace {

// A write may take only part of the bytes, so the rest is offered again until none is left. Any
// error but an interruption drops what remains.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the console has no error report of its own
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool LocaleIsUtf8() {
  // The empty name takes the character set from the environment; without this call the program
  // stays in the "C" locale and nl_langinfo would not report the user's.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

void Wait(int milliseconds) {
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  // nanosleep stores the unslept time back in left, so a signal does not restart the whole wait.
  // 1500 ms begins as 1 s and 500000000 ns.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

TerminalConsole::TerminalConsole() {
  utf8_ = LocaleIsUtf8();
  stdout_on_screen_ = isatty(STDOUT_FILENO) != 0;
  tty_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty_ < 0) return;
  winsize size{};
  // A terminal that reports no rows leaves rows_ as it was: the clamp in GotoXY needs an upper
  // bound of at least 1.
  if (ioctl(tty_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) rows_ = size.ws_row;
  const char* term = std::getenv("TERM");
  linux_console_ = term != nullptr && std::strcmp(term, "linux") == 0;
}

TerminalConsole::~TerminalConsole() {
  // Before the close, because showing the cursor again writes to tty_.
  RestoreCursor();
  if (tty_ >= 0) close(tty_);
}

void TerminalConsole::RestoreCursor() {
  if (cursor_hidden_) SetCursorShape(CursorShape{});
}

void TerminalConsole::Convert(std::string_view text, std::string& out) const {
  if (utf8_) {
    AppendCp437AsUtf8(text, out);
  } else {
    out.append(text);
  }
}

void TerminalConsole::ToScreen(std::string_view bytes) {
  if (tty_ >= 0) WriteAll(tty_, bytes);
}

void TerminalConsole::WriteConsoleLine(std::string_view text) {
  std::string line;
  Convert(text, line);
  line.push_back('\n');
  WriteAll(STDOUT_FILENO, line);
  if (stdout_on_screen_) {
    // On the last row the screen scrolls and the cursor stays there: with 25 rows, row 25 remains
    // 25.
    row_ = std::min(row_ + 1, rows_);
    column_ = 1;
  }
}

int TerminalConsole::OutputColumns() const {
  winsize size{};
  if (!stdout_on_screen_ || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void TerminalConsole::ClearScreen() {
  ToScreen("\x1b[0m\x1b[H\x1b[2J");
  column_ = row_ = 1;
}

void TerminalConsole::GotoXY(int column, int row) {
  column_ = std::max(column, 1);
  row_ = std::clamp(row, 1, rows_);
  char control[32];
  // The sequence takes the row first: GotoXY(0, 30) on 25 rows sends "25;1".
  std::snprintf(control, sizeof control, "\x1b[%d;%dH", row_, column_);
  ToScreen(control);
}

void TerminalConsole::ClearToEndOfLine() { ToScreen("\x1b[K"); }

void TerminalConsole::Write(std::string_view text) {
  if (tty_ < 0) return;
  std::string out;
  Convert(text, out);
  ToScreen(out);
  // Counted on text, not on out: a code page 437 byte fills one column, though its UTF-8 form may
  // be up to three bytes long.
  column_ += static_cast<int>(text.size());
}

void TerminalConsole::NewLine() {
  ToScreen("\r\n");
  row_ = std::min(row_ + 1, rows_);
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
  // Registered before the mode changes and cleared only after it is put back, so the changed mode
  // is never in force unregistered.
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

CursorShape TerminalConsole::ReadCursorShape() { return CursorShape{}; }

void TerminalConsole::HideCursor() {
  ToScreen("\x1b[?25l");
  // Without a terminal nothing was hidden, and RestoreCursor then has nothing to do.
  cursor_hidden_ = tty_ >= 0;
  NoteCursorHidden(tty_, cursor_hidden_);
}

// The shape is ignored; whatever is passed, the cursor is shown.
void TerminalConsole::SetCursorShape(CursorShape) {
  ToScreen("\x1b[?25h");
  cursor_hidden_ = false;
  NoteCursorHidden(tty_, false);
}

void TerminalConsole::Sound(int frequency, int milliseconds) {
  if (tty_ >= 0) {
    if (linux_console_) {
      char control[48];
      // Pitch in hertz and length in milliseconds, set before the bell that uses them.
      std::snprintf(control, sizeof control, "\x1b[10;%d]\x1b[11;%d]", frequency, milliseconds);
      ToScreen(control);
    }
    ToScreen("\a");
  }
  // The bell does not hold up the program, so the wait spans the tone; it also runs without a
  // terminal, which keeps the timing the same.
  Wait(milliseconds);
  // The console's own bell goes back to its defaults.
  if (tty_ >= 0 && linux_console_) ToScreen("\x1b[10]\x1b[11]");
}

}  // namespace talsift
