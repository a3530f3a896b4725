// The two console channels: standard output, a whole line at a time, and the
// screen console, written at the cursor. Both share one cursor; the screen
// console also owns the cursor shape, the tone and the key read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/word_charset.h"
#ifndef _WIN32
#include "platform/console_charset.h"
#endif

namespace talsift {

// The cursor as the operator had it. A terminal knows only "visible"; a
// Windows console has a size, the part of the character cell it fills, in
// percent from 1 to 100.
struct CursorShape {
  unsigned char start = 6, end = 7;
  unsigned char percent = 25;
};

class Console {
 public:
  // Standard output: the text and a line end, flushed at once.
  virtual void WriteConsoleLine(std::string_view text) = 0;
  // Standard output: text that is UTF-8 already (JSON), unchanged on a file
  // or a pipe, and a line end, flushed at once. A terminal gets it whole,
  // however many rows it takes.
  virtual void WriteUtf8Line(std::string_view text) = 0;
  // Standard output: lines, each ended by '\n', as the two above write them
  // one by one; a console may write them all at once.
  virtual void WriteConsoleLines(std::string_view lines) {
    ForEachLine(lines, [this](std::string_view line) { WriteConsoleLine(line); });
  }
  virtual void WriteUtf8Lines(std::string_view lines) {
    ForEachLine(lines, [this](std::string_view line) { WriteUtf8Line(line); });
  }
  // The error number of the first line that could not be written to
  // standard output, 0 while every line got out.
  virtual int OutputError() const { return 0; }
  // Leaves standard output to the UTF-8 lines (JSON) alone: from now on the
  // other lines (WriteConsoleLine, WriteConsoleLines) go to standard error,
  // converted and cut as they would be on standard output, and
  // OutputColumns, OutputShows and ClearScreen go by standard error. A line
  // that standard error does not take is no OutputError.
  virtual void LinesToStandardError() = 0;

  // Screen console: 1-based columns and rows. A row keeps its number when
  // the screen scrolls, so it may be greater than the window's height; rows
  // above the window can no longer be reached. Text is cut at the window's
  // right edge, so that every line takes one row.
  // Clears the screen when standard output shows on it too; a run whose
  // standard output is redirected leaves the terminal's contents alone.
  virtual void ClearScreen() = 0;
  virtual void MoveCursorTo(int column, int row) = 0;
  virtual int CursorColumn() const = 0;
  virtual int CursorRow() const = 0;
  virtual void ClearToEndOfLine() = 0;
  virtual void Write(std::string_view text) = 0;
  virtual void NewLine() = 0;
  // False when screen output goes nowhere (no terminal).
  virtual bool HasScreen() const = 0;
  // The width of the screen console's window; 0 when it is not known, and
  // nothing is cut.
  virtual int ScreenColumns() const { return 0; }
  // False on a terminal that cannot move its cursor (TERM=dumb): the screen
  // console then writes plain lines, one below the other, and its callers
  // never go back to draw over what stands.
  virtual bool CanMoveCursor() const { return true; }
  // A line of `characters` went to the screen past the console (on standard
  // error), and the cursor now stands at column 1 below it. A console that
  // reads the cursor's place from the screen has nothing to note.
  virtual void LineWrittenPast(std::size_t characters) { (void)characters; }
  // True when what is written to `stream` shows on the screen this console
  // writes on: the same terminal, told by its device, not merely some
  // terminal. A console without a screen shows nothing.
  virtual bool ShowsOnScreen(std::FILE* stream) const {
    (void)stream;
    return false;
  }
  // The width of the terminal that standard output shows on; 0 when it goes
  // to a file or a pipe, or the width cannot be told.
  virtual int OutputColumns() const { return 0; }
  // True when standard output shows code page 437 character c as itself,
  // not as a stand-in.
  virtual bool OutputShows(unsigned char c) const { return c < 0x80; }
  // The characters of the command line's words, as the system that ran the
  // program wrote them.
  virtual const WordCharset& Words() const { return BytesAsGiven(); }

  // One key without echo; nothing when there is no terminal to read from or
  // the read gives end of input.
  virtual std::optional<char> ReadKey() = 0;
  // Drops what was typed after the key read last, so that it never reaches
  // the program that reads the terminal next (the shell).
  virtual void DiscardTypedAhead() {}

  virtual CursorShape ReadCursorShape() = 0;
  virtual void HideCursor() = 0;
  virtual void SetCursorShape(CursorShape shape) = 0;

  // Sounds the tone and waits until it has ended.
  virtual void Sound(int frequency, int milliseconds) = 0;

 protected:
  ~Console() = default;

  // Each line of `lines`, each ended by '\n', without its end.
  template <typename Take>
  static void ForEachLine(std::string_view lines, Take take) {
    while (!lines.empty()) {
      const std::size_t end = std::min(lines.find('\n'), lines.size());
      take(lines.substr(0, end));
      lines.remove_prefix(std::min(end + 1, lines.size()));
    }
  }
};

// The one tone the program sounds: at the end of a run with /B, and at a
// wrong key at the prompt.
inline constexpr int kToneFrequency = 1000;  // Hz
inline constexpr int kToneMilliseconds = 500;

inline void BeepIf(Console& console, bool enabled) {
  if (enabled) console.Sound(kToneFrequency, kToneMilliseconds);
}

#ifdef _WIN32

// The command line's words on Windows, which the C runtime hands to main in
// the ANSI code page: converted through Unicode, with no best fit, so that
// a character code page 437 lacks makes the word one no key can match.
class AnsiWordCharset final : public WordCharset {
 public:
  std::optional<std::string> ToCp437(std::string_view word) const override;
  TextBytes Bytes() const override;
};

// The real console on Windows: standard output, and the console screen
// buffer (CONOUT$) and input (CONIN$) driven through the console API.
// Without a console, screen output is dropped. The console's output code
// page is 437 for the run, so the text goes out unchanged; where it cannot
// be switched, the text is converted for the console.
class WindowsConsole final : public Console {
 public:
  WindowsConsole();
  ~WindowsConsole();
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  void WriteConsoleLine(std::string_view text) override;
  void WriteUtf8Line(std::string_view text) override;
  int OutputError() const override { return output_error_; }
  void LinesToStandardError() override;
  void ClearScreen() override;
  void MoveCursorTo(int column, int row) override;
  int CursorColumn() const override;
  int CursorRow() const override;
  void ClearToEndOfLine() override;
  void Write(std::string_view text) override;
  void NewLine() override;
  bool HasScreen() const override { return screen_ != nullptr; }
  bool ShowsOnScreen(std::FILE* stream) const override;
  int ScreenColumns() const override { return columns_; }
  int OutputColumns() const override;
  bool OutputShows(unsigned char c) const override;
  const WordCharset& Words() const override { return words_; }
  std::optional<char> ReadKey() override;
  void DiscardTypedAhead() override;
  CursorShape ReadCursorShape() override;
  void HideCursor() override;
  void SetCursorShape(CursorShape shape) override;
  void Sound(int frequency, int milliseconds) override;

 private:
  // Shows the cursor again if the run ends with it hidden.
  void RestoreCursor();
  void ToConsole(void* handle, std::string_view text);
  // The columns left on the cursor's row, short of the last one.
  std::size_t Room() const;
  // Counts the scroll that a line end on the buffer's last row causes.
  void NoteLineEnd();

  void* screen_ = nullptr;  // CONOUT$, or none
  void* keys_ = nullptr;    // CONIN$, or none
  bool stdout_on_screen_ = false;
  // Where WriteConsoleLine writes: standard output, or standard error.
  unsigned long lines_handle_ = 0;
  bool lines_on_screen_ = false;
  int output_error_ = 0;
  bool convert_ = false;          // the code page stayed as it was
  unsigned saved_code_page_ = 0;  // 0: nothing to give back
  unsigned short saved_attributes_ = 7;
  bool cursor_hidden_ = false;
  unsigned char startup_percent_ = 25;
  int columns_ = 0;   // the buffer's width; 0: not known, nothing is cut
  int scrolled_ = 0;  // rows the buffer has scrolled up by
  int column_ = 1, row_ = 1;
  AnsiWordCharset words_;
};

using SystemConsole = WindowsConsole;

#else

// The real console: standard output, and the controlling terminal (/dev/tty)
// driven with ANSI controls, which move the cursor relative to where it is,
// so that a screen that was not cleared or has scrolled is drawn on all the
// same. Without a terminal, screen output is dropped. TERM=dumb or unknown,
// or no TERM, gets no controls at all. Text for either channel goes from
// code page 437 to the locale's codeset.
class TerminalConsole final : public Console {
 public:
  TerminalConsole();
  ~TerminalConsole();
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void WriteConsoleLine(std::string_view text) override;
  void WriteUtf8Line(std::string_view text) override;
  void WriteConsoleLines(std::string_view lines) override;
  void WriteUtf8Lines(std::string_view lines) override;
  int OutputError() const override { return output_error_; }
  void LinesToStandardError() override;
  void ClearScreen() override;
  void MoveCursorTo(int column, int row) override;
  int CursorColumn() const override { return column_; }
  int CursorRow() const override { return row_; }
  void ClearToEndOfLine() override;
  void Write(std::string_view text) override;
  void NewLine() override;
  bool HasScreen() const override { return tty_ >= 0; }
  int ScreenColumns() const override { return columns_; }
  bool CanMoveCursor() const override { return !plain_; }
  void LineWrittenPast(std::size_t characters) override;
  bool ShowsOnScreen(std::FILE* stream) const override;
  int OutputColumns() const override;
  bool OutputShows(unsigned char c) const override { return charset_.Shows(c); }
  const WordCharset& Words() const override { return words_; }
  std::optional<char> ReadKey() override;
  void DiscardTypedAhead() override;
  CursorShape ReadCursorShape() override;
  void HideCursor() override;
  void SetCursorShape(CursorShape shape) override;
  void Sound(int frequency, int milliseconds) override;

 private:
  // Shows the cursor again if the run ends with it hidden.
  void RestoreCursor();
  void ToScreen(std::string_view bytes);
  // The columns left on the cursor's row.
  std::size_t Room() const;

  ConsoleCharset charset_;
  LocaleWordCharset words_;
  int tty_ = -1;
  bool stdout_on_screen_ = false;
  // Where WriteConsoleLine writes: standard output, or standard error.
  int lines_fd_ = 1;
  bool lines_on_screen_ = false;
  int output_error_ = 0;
  bool plain_ = false;
  bool linux_console_ = false;
  bool cursor_hidden_ = false;
  int columns_ = 0;  // 0: the width is not known, nothing is cut
  int column_ = 1, row_ = 1;
};

using SystemConsole = TerminalConsole;

#endif

}  // namespace talsift
