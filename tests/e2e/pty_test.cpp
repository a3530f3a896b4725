// The built talsift binary on a pseudo-terminal: what the terminal shows
// (through a small model of a VT100-like screen), the cursor controls, the
// confirmation key and the keyboard break.
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/process.h"

namespace talsift::testing {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Generous, so that a loaded machine running a sanitised build never fails a
// test that would pass; a hang still ends in a failure, not a blocked suite.
constexpr auto kPatience = std::chrono::seconds(60);

constexpr std::string_view kHide = "\x1b[?25l";
constexpr std::string_view kShow = "\x1b[?25h";
constexpr std::string_view kClearToEnd = "\x1b[K";
constexpr std::string_view kPrompt = "   Press 'Y' if parameters Ok or 'N' to end program > ";
constexpr std::string_view kReadingLabel = "                     Reading : ";
constexpr std::string_view kWritingLabel = "                     Writing : ";

std::string Cat(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string s(a);
  s += b;
  s += c;
  return s;
}

struct TempDir {
  std::string path = MakeTempDir();
  TempDir() = default;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() { RemoveTree(path); }
  std::string operator/(std::string_view name) const { return path + "/" + std::string(name); }
};

struct ChildEnd {
  int exit_code = -1;  // -1 when the child died by a signal or was never reaped
  int signal = 0;
  bool timed_out = false;
};

// The pseudo-terminal a child runs on, and its environment.
struct Terminal {
  const char* locale = "C";
  const char* term = "xterm";
  unsigned short columns = 80, rows = 25;
};

// What else a PtyChild does besides running talsift on the terminal.
struct PtyExtras {
  // Standard output goes to this file instead of the terminal.
  std::string stdout_file;
  // A shell command that runs on the same terminal once talsift has ended.
  std::string then;
  // "YYYY-MM-DD hh:mm:ss": the clock talsift sees, frozen (libfaketime).
  std::string fake_time;
};

// One talsift run with the slave side of a fresh pseudo-terminal as its
// controlling terminal, standard input, output and error. Everything the
// child writes is collected from the master side.
class PtyChild {
 public:
  // With stderr_file, standard error goes to that file (or device) instead
  // of the terminal.
  PtyChild(const std::string& directory, const std::vector<std::string>& args, const Terminal& terminal = {},
           const PtyExtras& extras = {}, const std::string& stderr_file = "")
      : deadline_(SteadyClock::now() + kPatience) {
    std::vector<std::string> env = {std::string("LC_ALL=") + terminal.locale, "TZ=UTC",
                                    std::string("TERM=") + terminal.term, "PATH=/usr/bin:/bin", "HOME=/"};
    if (!extras.fake_time.empty()) {
      // The sanitizer runtime wants to come first; libfaketime comes before it.
      env.insert(env.end(), {"LD_PRELOAD=" + FakeTimeLibrary(), "FAKETIME=" + extras.fake_time,
                             "FAKETIME_DONT_FAKE_MONOTONIC=1", "ASAN_OPTIONS=verify_asan_link_order=0"});
    }
    // With a command after the run, a shell runs talsift and then it:
    // sh -c '"$0" "$@"; then' talsift args...
    const std::string script = "\"$0\" \"$@\"; " + extras.then;
    std::vector<char*> argv;
    if (!extras.then.empty()) {
      argv = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str())};
    }
    argv.push_back(const_cast<char*>(TALSIFT_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    winsize size{};
    size.ws_row = terminal.rows;
    size.ws_col = terminal.columns;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(directory.c_str()) != 0) _exit(121);
      if (!extras.stdout_file.empty()) {
        const int out = open(extras.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(122);
        close(out);
      }
      if (!stderr_file.empty()) {
        const int err = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(124);
        close(err);
      }
      execve(argv[0], argv.data(), envp.data());
      _exit(123);
    }
    if (pid_ < 0) {
      ADD_FAILURE() << "forkpty failed: " << std::strerror(errno);
      return;
    }
    // The child touches the terminal mode only at the prompt, long after this.
    if (tcgetattr(master_, &initial_mode_) != 0) ADD_FAILURE() << "tcgetattr failed: " << std::strerror(errno);
  }

  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) close(master_);
  }

  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  bool Started() const { return pid_ > 0; }
  const std::string& Output() const { return output_; }
  const termios& InitialMode() const { return initial_mode_; }
  const termios& KeyMode() const { return key_mode_; }
  const termios& FinalMode() const { return final_mode_; }

  // Reads on until `needle` has arrived at or after `from`; false when the
  // child ends or the patience runs out first.
  bool WaitFor(std::string_view needle, std::size_t from = 0) {
    while (output_.find(needle, from) == std::string::npos) {
      if (eof_ || SteadyClock::now() >= deadline_) return false;
      ReadSome(50);
    }
    return true;
  }

  // Waits until the terminal leaves canonical mode, which the child does
  // just before it reads a key, and keeps that mode in key_mode().
  bool WaitForKeyMode() {
    while (true) {
      termios mode{};
      if (tcgetattr(master_, &mode) == 0 && (mode.c_lflag & ICANON) == 0) {
        key_mode_ = mode;
        return true;
      }
      if (eof_ || SteadyClock::now() >= deadline_) return false;
      ReadSome(5);
    }
  }

  void Type(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t n = write(master_, keys.data(), keys.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        ADD_FAILURE() << "write to the pty failed: " << std::strerror(errno);
        return;
      }
      keys.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void Signal(int sig) { kill(pid_, sig); }

  // Reads to the end of the child's output and reaps it; a child that is
  // still running when the patience runs out is killed.
  ChildEnd Finish() {
    ChildEnd end;
    while (!eof_ && SteadyClock::now() < deadline_) ReadSome(50);
    if (!eof_) {
      end.timed_out = true;
      kill(pid_, SIGKILL);
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    tcgetattr(master_, &final_mode_);
    return end;
  }

 private:
  void ReadSome(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms);
    if (ready <= 0) return;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      eof_ = true;  // EIO: the last holder of the slave side has closed it
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool eof_ = false;
  bool reaped_ = false;
  SteadyClock::time_point deadline_;
  std::string output_;
  termios initial_mode_{}, key_mode_{}, final_mode_{};
};

// The cursor controls in the order they reached the terminal: 'l' for a
// hide, 'h' for a show.
std::string CursorEvents(const std::string& output) {
  std::string events;
  for (std::size_t i = output.find("\x1b[?25"); i != std::string::npos; i = output.find("\x1b[?25", i + 1)) {
    if (output.compare(i, kHide.size(), kHide) == 0) events += 'l';
    if (output.compare(i, kShow.size(), kShow) == 0) events += 'h';
  }
  return events;
}

std::size_t Occurrences(const std::string& haystack, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t i = haystack.find(needle); i != std::string::npos; i = haystack.find(needle, i + 1)) ++n;
  return n;
}

// What a terminal shows: a grid of character cells that the output is
// played on, as a VT100-like terminal with automatic margins plays it. A
// character written at the last column leaves the cursor there; only the
// next one wraps to a new row, and the model counts every such wrap, the
// sign of a line written past the window's edge. The few controls the
// console uses are understood; any other is kept in `unknown`.
class ScreenModel {
 public:
  ScreenModel(int columns, int rows) : columns_(columns), rows_(rows), cells_(rows, BlankRow()) {}

  void Feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        i = Control(bytes, i);
        continue;
      }
      ++i;
      switch (c) {
        case '\r':
          column_ = 0;
          wrap_pending_ = false;
          continue;
        case '\n':
          LineFeed();
          continue;
        case '\a':
          ++bells;
          continue;
        default:
          break;
      }
      if (c < 0x20 || c == 0x7f) {
        unknown.push_back(std::string(1, static_cast<char>(c)));
        continue;
      }
      // A UTF-8 sequence fills one cell.
      std::size_t length = 1;
      while (c >= 0xC0 && i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80 && length < 4) {
        ++i;
        ++length;
      }
      Put(std::string(bytes.substr(i - length, length)));
    }
  }

  // Every row, without the spaces at its end.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const auto& cells : cells_) {
      std::string row;
      for (const std::string& cell : cells) row += cell;
      row.erase(row.find_last_not_of(' ') + 1);
      rows.push_back(row);
    }
    return rows;
  }

  int Row() const { return row_; }
  int Column() const { return column_; }
  bool CursorVisible() const { return cursor_visible_; }

  int wraps = 0;  // characters written past the right edge
  int bells = 0;
  std::vector<std::string> unknown;

 private:
  std::vector<std::string> BlankRow() const { return std::vector<std::string>(columns_, " "); }

  void Put(std::string cell) {
    if (wrap_pending_) {
      ++wraps;
      column_ = 0;
      LineFeed();
    }
    cells_[row_][column_] = std::move(cell);
    if (column_ == columns_ - 1) {
      wrap_pending_ = true;
    } else {
      ++column_;
    }
  }

  void LineFeed() {
    wrap_pending_ = false;
    if (row_ < rows_ - 1) {
      ++row_;
      return;
    }
    cells_.erase(cells_.begin());
    cells_.push_back(BlankRow());
  }

  // ESC [ parameters final: gives the position after it.
  std::size_t Control(std::string_view bytes, std::size_t at) {
    std::size_t i = at + 1;
    if (i >= bytes.size() || bytes[i] != '[') {
      unknown.push_back(std::string(bytes.substr(at, 2)));
      return at + 2;
    }
    ++i;
    const bool private_mode = i < bytes.size() && bytes[i] == '?';
    if (private_mode) ++i;
    std::vector<int> parameters{0};
    while (i < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == ';')) {
      if (bytes[i] == ';') {
        parameters.push_back(0);
      } else {
        parameters.back() = parameters.back() * 10 + (bytes[i] - '0');
      }
      ++i;
    }
    if (i >= bytes.size()) {
      unknown.push_back(std::string(bytes.substr(at)));
      return i;
    }
    const char final_byte = bytes[i++];
    const std::string whole(bytes.substr(at, i - at));
    const int n = std::max(parameters[0], 1);
    wrap_pending_ = false;
    if (private_mode) {
      if (parameters[0] == 25 && (final_byte == 'h' || final_byte == 'l')) {
        cursor_visible_ = final_byte == 'h';
      } else {
        unknown.push_back(whole);
      }
      return i;
    }
    switch (final_byte) {
      case 'A':
        row_ = std::max(row_ - n, 0);
        break;
      case 'B':
        row_ = std::min(row_ + n, rows_ - 1);
        break;
      case 'C':
        column_ = std::min(column_ + n, columns_ - 1);
        break;
      case 'H':
        row_ = std::clamp(n, 1, rows_) - 1;
        column_ = parameters.size() > 1 ? std::clamp(parameters[1], 1, columns_) - 1 : 0;
        break;
      case 'J':
        if (parameters[0] != 2) unknown.push_back(whole);
        cells_.assign(rows_, BlankRow());
        break;
      case 'K':
        if (parameters[0] != 0) unknown.push_back(whole);
        std::fill(cells_[row_].begin() + column_, cells_[row_].end(), " ");
        break;
      case 'm':
        break;
      default:
        unknown.push_back(whole);
    }
    return i;
  }

  int columns_, rows_;
  std::vector<std::vector<std::string>> cells_;
  int row_ = 0, column_ = 0;
  bool wrap_pending_ = false;
  bool cursor_visible_ = true;
};

// The rows a window of `rows` shows when `lines` were written from its top,
// one to a row, the last being the cursor's: all of them below empty rows,
// or, when they do not fit, the last ones after the window has scrolled.
std::vector<std::string> Window(std::vector<std::string> lines, int rows) {
  if (lines.size() > static_cast<std::size_t>(rows)) lines.erase(lines.begin(), lines.end() - rows);
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  lines.resize(static_cast<std::size_t>(rows));
  return lines;
}

// The banner and the summary as the program holds them, in code page 437.
const std::string kBox = std::string(37, '\xC4');
const std::vector<std::string> kBanner = {" ", "          \xDA" + kBox + "\xBF ",
                                          "          \xB3 TALSIFT (V1.09) -29-07-92 -by QQ9ZZ \xB3 ",
                                          "          \xC0" + kBox + "\xD9 "};

std::vector<std::string> Summary(bool auto_mode, bool list, bool exclude = false, bool small_report = false) {
  return {
      small_report ? "Report_Mode  = ON  -Writing a small report for debugging purposes"
                   : "Report_Mode  = OFF -Not writing any report",
      auto_mode ? "Auto_Mode    = ON  -No Stops, no keyboard action required"
                : "Auto_Mode    = OFF -Stops which may require keyboard action",
      "Beep         = OFF -No tone signals",
      exclude ? "Exclude_Mode = ON  -Excluding LOCKOUT.LST calls from OPER.ASC"
              : "Exclude_Mode = OFF -Not excluding any calls",
      list ? "Make_Liste   = ON  -Built List accepted Calls" : "Make_Liste   = OFF -Not building List of valid Calls",
      "Name_Check   = OFF -Operator Names left as found in OPER.ASC",
      "QTH_Check    = OFF -QTH not checked or changed",
      "Max_Age      = 20  -Max. Number of 'No-Connect-Days'",
      " "};
}

// The closing lines as standard output gives them to a file or a pipe
// (columns 0), or to a terminal of `columns`, 20 or from 40 on: there each
// line that does not fit short of the last column broken at a space, whole.
std::vector<std::string> Statistics(int processed, int saved, std::size_t columns = 0) {
  std::vector<std::string> lines = {"                Processed Records = " + std::to_string(processed),
                                    "                Saved Records     = " + std::to_string(saved)};
  if (columns == 0 || columns >= 52) {
    lines.push_back("       Now execute RELOAD OPER OPER.NEW TALSIFT.DAT");
  } else if (columns >= 40) {
    lines.insert(lines.end(), {"       Now execute RELOAD OPER OPER.NEW", "       TALSIFT.DAT"});
  } else {
    // At 20 columns every line is broken, its indent cut to what leaves
    // room for its longest word.
    EXPECT_EQ(columns, 20u) << "no closing lines written down for this terminal";
    EXPECT_LT(processed, 10);
    EXPECT_LT(saved, 10);
    lines = {"          Processed", "          Records =", "          " + std::to_string(processed),
             "            Saved",   "            Records", "            = " + std::to_string(saved),
             "       Now execute",  "       RELOAD OPER",  "       OPER.NEW",
             "       TALSIFT.DAT"};
  }
  return lines;
}

// A label with its count at column 31.
std::string CounterRow(std::string_view label, int count) {
  char field[8];
  std::snprintf(field, sizeof field, "%5d", count);
  return std::string(label.substr(0, 30)) + field;
}

// Code page 437 text cut to `columns` characters, as a terminal in `locale`
// shows it: the box lines in UTF-8 or, in the C locale, in ASCII.
std::string Shown(std::string_view cp437, std::string_view locale, std::size_t columns = std::string::npos) {
  struct Form {
    char cp437;
    const char* ascii;
    const char* utf8;
  };
  static constexpr Form kForms[] = {{'\xDA', "+", "\u250C"}, {'\xC4', "-", "\u2500"}, {'\xBF', "+", "\u2510"},
                                    {'\xB3', "|", "\u2502"}, {'\xC0', "+", "\u2514"}, {'\xD9', "+", "\u2518"}};
  std::string shown;
  for (char c : cp437.substr(0, columns)) {
    const auto form = std::find_if(std::begin(kForms), std::end(kForms), [c](const Form& f) { return f.cp437 == c; });
    if (form == std::end(kForms)) {
      shown.push_back(c);
    } else {
      shown += locale == "C" ? form->ascii : form->utf8;
    }
  }
  return shown;
}

std::vector<std::string> Shown(const std::vector<std::string>& lines, std::string_view locale,
                               std::size_t columns = std::string::npos) {
  std::vector<std::string> shown;
  for (const std::string& line : lines) shown.push_back(Shown(line, locale, columns));
  return shown;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
  to.insert(to.end(), lines.begin(), lines.end());
}

// A line that is not cut, as the terminal wraps it into rows.
std::vector<std::string> Wrapped(std::string_view line, std::size_t columns) {
  std::vector<std::string> rows;
  do {
    rows.emplace_back(line.substr(0, columns));
    line.remove_prefix(std::min(columns, line.size()));
  } while (!line.empty());
  return rows;
}

bool AllAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Names in `directory` beginning with "OPER.NEW": the result and any
// temporary file it is written to.
std::vector<std::string> NewFilesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("OPER.NEW")) names.push_back(name);
  }
  return names;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Today as the export writes a last connect, dd-Mon-yyyy; the child runs in
// UTC, and a day's difference at midnight stays well inside the default age.
std::string TodayText() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%s-%04d", t.tm_mday, kMonths[t.tm_mon], t.tm_year + 1900);
  return text;
}

constexpr std::string_view kTitleLine = "Call         Name                  QTH";

struct SmallExport {
  std::string asc;       // OPER.ASC
  std::string oper_new;  // the OPER.NEW it gives: every record passes
  std::string oper_lst;  // the OPER.LST it gives with /L
};

SmallExport MakeSmallExport() {
  const std::string today = TodayText();
  const std::string records[] = {RecordLine("DL1ABC", "Hans", "Berlin", today),
                                 RecordLine("G4XYZ", "John", "London", today),
                                 RecordLine("OE3KLM", "Sepp", "Wien", today)};
  SmallExport e;
  e.asc = "UNLOAD OPER of the host\r\n";
  e.asc += Cat(kTitleLine, "\r\n");
  e.oper_new = Cat(kTitleLine, "\r\n");
  for (const std::string& r : records) {
    e.asc += r + "\r\n";
    e.oper_new += r + "\r\n";
  }
  e.oper_lst = "DL1ABC\r\nG4XYZ\r\nOE3KLM\r\n";
  return e;
}

// An export large enough that the run is still busy long after its first
// counter has been drawn.
void WriteLargeExport(const std::string& path, int records) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  const std::string line = RecordLine("DL0AAA", "Hans", "Berlin", TodayText()) + "\r\n";
  std::string chunk = Cat(kTitleLine, "\r\n");
  for (int i = 0; i < records; ++i) {
    const std::size_t at = chunk.size();
    chunk += line;
    chunk[at + 2] = static_cast<char>('0' + i % 10);
    chunk[at + 3] = static_cast<char>('A' + i / 10 % 26);
    chunk[at + 4] = static_cast<char>('A' + i / 260 % 26);
    chunk[at + 5] = static_cast<char>('A' + i / 6760 % 26);
    if (chunk.size() >= (1u << 20)) {
      ASSERT_EQ(std::fwrite(chunk.data(), 1, chunk.size(), f), chunk.size());
      chunk.clear();
    }
  }
  ASSERT_EQ(std::fwrite(chunk.data(), 1, chunk.size(), f), chunk.size());
  ASSERT_EQ(std::fclose(f), 0);
}

bool LocaleAvailable(const char* name) {
  const locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
  if (l == static_cast<locale_t>(nullptr)) return false;
  freelocale(l);
  return true;
}

// The four flag words of `actual` equal those of `expected`, with the local
// flags `lflag_cleared` taken out.
void ExpectSameFlags(const char* what, const termios& actual, const termios& expected, tcflag_t lflag_cleared) {
  EXPECT_EQ(actual.c_iflag, expected.c_iflag) << what;
  EXPECT_EQ(actual.c_oflag, expected.c_oflag) << what;
  EXPECT_EQ(actual.c_cflag, expected.c_cflag) << what;
  EXPECT_EQ(actual.c_lflag, expected.c_lflag & ~lflag_cleared) << what;
}

// What the terminal shows of a run on the small export: while it counts,
// `above` and below it the two counter rows with their final counts; at the
// end the reading row cleared, from the writing row on the lines `after`
// the counters and the statistics (when standard output is the terminal)
// and the cursor at the start of the row below, where the shell's prompt
// comes. The counters as they stood when the run finished are what the
// output shows up to where the two rows are cleared, at the last two
// clear-to-end controls.
void ExpectCountersThenStatistics(const std::string& out, const Terminal& terminal,
                                  const std::vector<std::string>& above, bool statistics_on_screen,
                                  const std::vector<std::string>& after = {}) {
  const int columns = terminal.columns, rows = terminal.rows;
  std::vector<std::string> counting = above;
  Append(counting, {CounterRow(kReadingLabel, 3), CounterRow(kWritingLabel, 3)});
  std::vector<std::string> at_the_end = above;
  at_the_end.push_back("");
  Append(at_the_end, after);
  if (statistics_on_screen) Append(at_the_end, Shown(Statistics(3, 3, terminal.columns), terminal.locale));
  at_the_end.push_back("");

  const std::size_t last_clear = out.rfind(kClearToEnd);
  ASSERT_NE(last_clear, std::string::npos) << out;
  const std::size_t rows_cleared = out.rfind(kClearToEnd, last_clear - 1);
  ASSERT_NE(rows_cleared, std::string::npos) << out;
  ScreenModel while_counting(columns, rows);
  while_counting.Feed(std::string_view(out).substr(0, rows_cleared));
  EXPECT_EQ(while_counting.Rows(), Window(counting, rows)) << "while counting";

  ScreenModel screen(columns, rows);
  screen.Feed(out);
  EXPECT_EQ(screen.Rows(), Window(at_the_end, rows)) << "at the end";
  EXPECT_EQ(screen.Row(), std::min(static_cast<int>(at_the_end.size()), rows) - 1);
  EXPECT_EQ(screen.Column(), 0);
  EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
}

// The prompt's row: the banner takes rows 1 to 4, the empty screen line
// row 5 and the nine summary lines rows 6 to 14, so the prompt stands in
// row 15 (14 counted from 0), where the reading row follows it.
constexpr int kPromptRow = 14;

std::string TrimmedRight(std::string_view text) {
  std::string s(text);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST(PtyRun, AutoModeShowsBannerCountersAndCursorOnTheTerminal) {
  static constexpr struct {
    const char* what;
    Terminal terminal;
    bool stdout_to_file;
  } kCases[] = {
      {"80x25, the C locale: the box in ASCII", {"C", "xterm", 80, 25}, false},
      {"80x25, UTF-8", {"C.UTF-8", "xterm", 80, 25}, false},
      {"40x25: every line but the closing ones cut at the window's edge", {"C", "xterm", 40, 25}, false},
      {"40x12: the screen scrolls and the counters follow their rows", {"C", "xterm", 40, 12}, false},
      {"40x12 in UTF-8", {"C.UTF-8", "xterm", 40, 12}, false},
      {"standard output to a file: the screen is not cleared", {"C", "xterm", 40, 12}, true},
  };
  const SmallExport e = MakeSmallExport();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (!LocaleAvailable(c.terminal.locale)) {
      std::printf("locale %s not installed, case left out\n", c.terminal.locale);
      continue;
    }
    TempDir dir, elsewhere;
    WriteFile(dir / "OPER.ASC", e.asc);
    PtyExtras extras;
    if (c.stdout_to_file) extras.stdout_file = elsewhere / "stdout";
    PtyChild child(dir.path, {"/A"}, c.terminal, extras);
    ASSERT_TRUE(child.Started());
    const ChildEnd end = child.Finish();
    const std::string& out = child.Output();
    ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << out;
    EXPECT_EQ(end.exit_code, 0);

    const std::string_view locale = c.terminal.locale;
    const std::size_t columns = c.terminal.columns;
    const int rows = c.terminal.rows;
    const bool on_screen = !c.stdout_to_file;
    // Each line takes one row.
    std::vector<std::string> above;
    if (on_screen) Append(above, Shown(kBanner, locale, columns));
    above.push_back("");  // the screen console's empty line after the banner
    if (on_screen) Append(above, Shown(Summary(true, false), locale, columns));
    ExpectCountersThenStatistics(out, c.terminal, above, on_screen);

    ScreenModel screen(static_cast<int>(columns), rows);
    screen.Feed(out);
    EXPECT_EQ(screen.wraps, 0) << "a line went past the window's edge";
    EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
    EXPECT_TRUE(screen.CursorVisible());
    if (locale == "C") {
      EXPECT_TRUE(AllAscii(out)) << "code page 437 bytes on an ASCII terminal";
    }
    if (c.stdout_to_file) {
      EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << "the screen was cleared";
      // Whole lines in the locale's codeset, whatever the window's width.
      std::string expected;
      for (const auto& lines : {kBanner, Summary(true, false), Statistics(3, 3)}) {
        for (const std::string& line : lines) expected += Shown(line, locale) + "\n";
      }
      EXPECT_EQ(ReadFile(elsewhere / "stdout"), expected);
    }

    // Hidden by the options step, before the counters; shown by the end of
    // the run, after them.
    EXPECT_EQ(CursorEvents(out), "lh");
    EXPECT_LT(out.find(kHide), out.find(kReadingLabel));
    EXPECT_GT(out.rfind(kShow), out.rfind(kClearToEnd));

    EXPECT_EQ(ReadFile(dir / "OPER.NEW"), e.oper_new);
    EXPECT_FALSE(Exists(dir / "OPER.BIN"));
  }
}

TEST(PtyRun, PlainLinesOnADumbTerminal) {
  static constexpr struct {
    const char* what;
    unsigned short columns;
    bool auto_mode;
    std::string_view keys;
  } kCases[] = {
      {"/A at 80 columns", 80, true, ""},
      {"a wrong key, then y, at 40 columns", 40, false, "xy"},
  };
  const SmallExport e = MakeSmallExport();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "OPER.ASC", e.asc);
    PtyChild child(dir.path, {c.auto_mode ? "/A" : "/L"}, Terminal{"C", "dumb", c.columns, 25});
    ASSERT_TRUE(child.Started());
    // The screen console's CR LF, whose LF the terminal turns into CR LF.
    constexpr std::string_view kScreenLineEnd = "\r\r\n";
    // At 40 columns broken at a space, short of the last column.
    const std::string prompt =
        c.columns == 80 ? std::string(kPrompt)
                        : Cat("   Press 'Y' if parameters Ok or 'N' to", kScreenLineEnd, "   end program > ");
    std::size_t prompt_at = 0;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      const std::string expected = i == 0 ? prompt : Cat(prompt, "\a");
      ASSERT_TRUE(child.WaitFor(expected, prompt_at)) << "prompt " << i + 1 << " missing; got:\n" << child.Output();
      prompt_at = child.Output().find(expected, prompt_at) + expected.size();
      ASSERT_TRUE(child.WaitForKeyMode()) << "the terminal never left canonical mode";
      child.Type(c.keys.substr(i, 1));
    }
    const ChildEnd end = child.Finish();
    const std::string& out = child.Output();
    ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << out;
    EXPECT_EQ(end.exit_code, 0);

    // No control but the line ends and the tone: the lines one below the
    // other, the counters once with their final counts.
    std::string expected;
    const auto standard_output = [&](const std::vector<std::string>& lines) {
      for (const std::string& line : lines) expected += Shown(line, "C", c.columns) + "\r\n";
    };
    standard_output(kBanner);
    expected += kScreenLineEnd;
    standard_output(Summary(c.auto_mode, !c.auto_mode));
    if (!c.keys.empty()) {
      expected += prompt;
      for (std::size_t i = 1; i < c.keys.size(); ++i) expected += Cat(kScreenLineEnd, prompt, "\a");
      expected += kScreenLineEnd;
    }
    for (const std::string& row : {CounterRow(kReadingLabel, 3), CounterRow(kWritingLabel, 3)}) {
      expected += Shown(row, "C", c.columns);
      expected += kScreenLineEnd;
    }
    standard_output(Statistics(3, 3, c.columns));
    EXPECT_EQ(out, expected);
    EXPECT_EQ(ReadFile(dir / "OPER.NEW"), e.oper_new);
  }
}

// The preview on a terminal: its lines only, no screen control; the age
// chart's bars take the width the terminal has, drawn in blocks where the
// locale has them and in '#' where it does not.
TEST(PtyPreview, ChartFillsTheTerminalsWidthInTheLocalesCharacters) {
  static constexpr struct {
    const char* locale;
    unsigned short columns;
    std::size_t bar;  // the columns left for the longest bar
    std::string_view block;
    std::string_view end;  // of the bar's line
  } kCases[] = {
      {"C", 80, 51, "#", "     3  <- Max_Age"},
      {"C", 120, 91, "#", "     3  <- Max_Age"},
      {"C.UTF-8", 100, 71, "\xE2\x96\x88", "     3  <- Max_Age"},
      // The narrowest screen that holds the chart: never fewer than 8.
      {"C.UTF-8", 37, 8, "\xE2\x96\x88", "     3  <- Max_Age"},
  };
  const SmallExport e = MakeSmallExport();
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.columns));
    if (!LocaleAvailable(c.locale)) {
      std::printf("locale %s not installed, case left out\n", c.locale);
      continue;
    }
    TempDir dir;
    WriteFile(dir / "OPER.ASC", e.asc);
    PtyChild child(dir.path, {"--preview"}, Terminal{c.locale, "xterm", c.columns, 25});
    ASSERT_TRUE(child.Started());
    const ChildEnd end = child.Finish();
    const std::string& out = child.Output();
    ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << out;
    EXPECT_EQ(end.exit_code, 0);
    std::string bar;
    for (std::size_t i = 0; i < c.bar; ++i) bar += c.block;
    const std::string want = "\r\n     0-29 " + bar + std::string(c.end) + "\r\n";
    EXPECT_TRUE(out.ends_with(want)) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no screen control: " << out;
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path)->path().filename(), "OPER.ASC");
  }
}

// The preview of the golden case's export, every reason in it, on a
// screen of 40 columns.
std::vector<std::string> PreviewAtForty() {
  return {
      "TALSIFT preview of OPER.ASC on",
      "22-Dec-2026: nothing is written",
      "Max_Age 20 days, Name_Check ON,",
      "QTH_Check ON, Exclude_Mode ON",
      "",
      "Records by the check that drops them:",
      "  empty line               1    5.6 %",
      "  too old                  5   27.8 %",
      "  unreadable date          3   16.7 %",
      "  short name               1    5.6 %",
      "  junk name                1    5.6 %",
      "  junk QTH                 1    5.6 %",
      "  implausible callsign     1    5.6 %",
      "  locked out               1    5.6 %",
      "  duplicate                1    5.6 %",
      "  kept                     3   16.7 %",
      "  Processed Records       18  100.0 %",
      "",
      "Max_Age  kept  % dropped",
      "  /D7       2     88.9 %",
      "  /D14      3     83.3 %",
      "  /D20      3     83.3 %  <- in force",
      "  /D30      4     77.8 %",
      "  /D60      5     72.2 %",
      "  /D90      5     72.2 %",
      "  /D180     5     72.2 %",
      "  /D365     5     72.2 %",
      "",
      "  OPER.NEW now: none",
      "",
      "Last connects by age, 30 days to a bar:",
      "     0-29 ###########    10  <- Max_Age",
      "    30-59 ##              1",
      "    60-89 ##              1",
      "   90-539                 0",
      "  540-569 ##              1",
      "  570-719                 0",
      "    older ##              1",
  };
}

// The golden case's export previewed on `terminal`: standard output is
// `text` to the byte, in the locale's characters, and the screen shows its
// lines one to a row, none written past the window's edge, the shell's row
// below them.
void ExpectPreviewOnTerminal(const Terminal& terminal, const std::vector<std::string>& text) {
  const std::filesystem::path golden = std::filesystem::path(TALSIFT_E2E_CASES) / "preview-counts-by-reason";
  TempDir dir;
  for (const char* name : {"OPER.ASC", "LOCKOUT.LST"}) WriteFile(dir / name, ReadFile(golden / "in" / name));
  PtyChild child(dir.path, {"--preview", "/N", "/Q", "/E", "/D20"}, terminal,
                 PtyExtras{.stdout_file = "", .then = "", .fake_time = "2026-12-22 10:00:00"});
  ASSERT_TRUE(child.Started());
  const ChildEnd end = child.Finish();
  const std::string& out = child.Output();
  ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << out;
  EXPECT_EQ(end.exit_code, 0);

  // The bars in the locale's characters; '#' stands nowhere else.
  std::vector<std::string> lines;
  std::string expected;
  for (const std::string& line : text) {
    std::string shown;
    for (const char ch : line)
      shown += ch == '#' && std::string_view(terminal.locale) != "C" ? "\u2588" : std::string(1, ch);
    expected += shown + "\r\n";
    lines.push_back(shown);
  }
  EXPECT_EQ(out, expected);
  lines.emplace_back();  // the cursor's row
  ScreenModel screen(terminal.columns, terminal.rows);
  screen.Feed(out);
  EXPECT_EQ(screen.Rows(), Window(lines, terminal.rows));
  EXPECT_EQ(screen.wraps, 0) << "a line went past the window's edge";
  EXPECT_EQ(screen.Column(), 0);
  EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
}

// The golden case's preview on a small screen and on one of 80x25: every
// line whole, none written past the window's edge; at 80 columns the same
// text as a file gets, all of it on the screen at once with the shell's row
// below it.
TEST(PtyPreview, FitsFortyColumnsAndOneScreenAtEighty) {
  const std::filesystem::path golden = std::filesystem::path(TALSIFT_E2E_CASES) / "preview-counts-by-reason";
  std::vector<std::string> eighty_columns;
  {
    const std::string text = ReadFile(golden / "stdout");
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      eighty_columns.push_back(text.substr(at, end - at));
    }
  }
  ASSERT_EQ(eighty_columns.size(), 24u) << "one row is left for the shell's prompt";
  static constexpr struct {
    Terminal terminal;
    bool forty;  // the text for 40 columns, else the one for 80
  } kCases[] = {
      {{"C.UTF-8", "xterm", 40, 12}, true},
      {{"C", "xterm", 80, 25}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.terminal.locale) + " " + std::to_string(c.terminal.columns) + "x" +
                 std::to_string(c.terminal.rows));
    if (!LocaleAvailable(c.terminal.locale)) {
      std::printf("locale %s not installed, case left out\n", c.terminal.locale);
      continue;
    }
    ExpectPreviewOnTerminal(c.terminal, c.forty ? PreviewAtForty() : eighty_columns);
  }
}

// The lines of a golden case's file, without their ends.
std::vector<std::string> LinesOf(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  const std::string text = ReadFile(file);
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// --why on a terminal, its lines written a chunk of records at a time: each
// line of the text cut at the window's edge, as one line written on its own
// is, the rows following one another; each JSON line whole, however many
// rows it takes. The golden cases give the lines.
TEST(PtyPreview, WhyListingCutAtTheWindowsEdgeAndItsJsonLinesWhole) {
  static constexpr struct {
    const char* golden;
    bool json;
  } kCases[] = {{"why-every-dropped-record", false}, {"why-json-lines", true}};
  constexpr unsigned short kColumns = 40;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.golden);
    const std::filesystem::path golden = std::filesystem::path(TALSIFT_E2E_CASES) / c.golden;
    TempDir dir;
    const std::filesystem::path input = std::filesystem::path(TALSIFT_E2E_INPUTS) / LinesOf(golden / "input").at(0);
    for (const auto& file : std::filesystem::directory_iterator(input)) {
      WriteFile(dir / file.path().filename().string(), ReadFile(file.path()));
    }
    // Standard error, which holds a warning, goes to a file.
    PtyChild child(dir.path, LinesOf(golden / "args"), Terminal{"C", "xterm", kColumns, 25},
                   PtyExtras{.stdout_file = "", .then = "", .fake_time = LinesOf(golden / "faketime").at(0)},
                   dir / "stderr");
    ASSERT_TRUE(child.Started());
    const ChildEnd end = child.Finish();
    const std::string& out = child.Output();
    ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << out;
    EXPECT_EQ(end.exit_code, 0);
    std::string expected;
    std::vector<std::string> rows;
    std::size_t cut = 0;
    for (const std::string& line : LinesOf(golden / "stdout")) {
      if (line.size() > kColumns) ++cut;
      expected += (c.json ? line : line.substr(0, kColumns)) + "\r\n";
      Append(rows, c.json ? Wrapped(line, kColumns) : std::vector<std::string>{line.substr(0, kColumns)});
    }
    ASSERT_GT(cut, 1u) << "lines the window holds show nothing of their cutting";
    EXPECT_EQ(out, expected);
    rows.emplace_back();  // the cursor's row
    ScreenModel screen(kColumns, 25);
    screen.Feed(out);
    EXPECT_EQ(screen.Rows(), Window(rows, 25));
    EXPECT_EQ(screen.wraps > 0, c.json);
    EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
  }
}

// Lines on standard error reach the same terminal and move its cursor down,
// a row for each line and more for one that wraps at the window's edge: the
// counters must still land on the rows of their labels, below the lines,
// and never on the summary or a warning.
TEST(PtyRun, WarningsOnTheTerminalMoveTheCountersDown) {
  static constexpr Terminal kTerminals[] = {{"C", "xterm", 80, 25}, {"C", "xterm", 40, 12}};
  const SmallExport e = MakeSmallExport();
  for (const Terminal& terminal : kTerminals) {
    SCOPED_TRACE(std::to_string(terminal.columns) + "x" + std::to_string(terminal.rows));
    TempDir dir;
    WriteFile(dir / "OPER.ASC", e.asc);
    // An OPER.NEW whose records cannot be counted for --max-drop: counted
    // beside the records, named once the counters are finished, then
    // replaced.
    ASSERT_EQ(mkfifo((dir / "OPER.NEW").c_str(), 0644), 0);
    PtyChild child(dir.path, {"/A", "/X", "--max-drop=100"}, terminal);
    ASSERT_TRUE(child.Started());
    const ChildEnd end = child.Finish();
    const std::string& out = child.Output();
    ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << out;
    EXPECT_EQ(end.exit_code, 0);

    // The option warning below the empty screen line, before the summary;
    // the one on OPER.NEW in the writing row the counters left empty,
    // before the statistics.
    const std::size_t columns = terminal.columns;
    std::vector<std::string> above = Shown(kBanner, "C", columns);
    above.push_back("");
    Append(above, Wrapped("talsift: /X: not an option, ignored", columns));
    Append(above, Shown(Summary(true, false), "C", columns));
    ExpectCountersThenStatistics(
        out, terminal, above, true,
        Wrapped("talsift: OPER.NEW: Is a FIFO, not a regular file; cannot be read, not compared", columns));
    EXPECT_EQ(ReadFile(dir / "OPER.NEW"), e.oper_new);
  }
}

// --json at the console: standard output holds the run's result alone, and
// the terminal shows, through standard error, the very screen of the same
// run without it: banner, summary, prompt, counters and statistics on their
// rows, cut at the window's edge and scrolled as the screen scrolls; after
// N, "Nothing changed." in the prompt's row.
TEST(PtyRun, JsonKeepsTheScreenAndGivesTheResultAlone) {
  static constexpr struct {
    const char* key;
    Terminal terminal;
    const char* result_end;
  } kCases[] = {
      {"y", {"C", "xterm", 80, 25}, R"("kept":3}})"},
      {"y", {"C", "xterm", 40, 12}, R"("kept":3}})"},
      {"n", {"C", "xterm", 40, 12}, R"("kept":0},"stopped":"Nothing changed.","exit_code":0})"},
  };
  const SmallExport e = MakeSmallExport();
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.key) + " at " + std::to_string(c.terminal.columns) + "x" +
                 std::to_string(c.terminal.rows));
    std::vector<std::string> screens;
    std::vector<std::string> files;
    TempDir elsewhere;
    for (const bool json : {false, true}) {
      TempDir dir;
      WriteFile(dir / "OPER.ASC", e.asc);
      std::vector<std::string> args = {"/L"};
      PtyExtras extras;
      if (json) {
        args.push_back("--json");
        extras.stdout_file = elsewhere / "stdout";
      }
      PtyChild child(dir.path, args, c.terminal, extras);
      ASSERT_TRUE(child.Started());
      // The prompt's end, on a row of its own at 40 columns.
      ASSERT_TRUE(child.WaitFor("end program > ")) << child.Output();
      ASSERT_TRUE(child.WaitForKeyMode());
      child.Type(c.key);
      const ChildEnd end = child.Finish();
      ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << child.Output();
      EXPECT_EQ(end.exit_code, 0);
      ScreenModel screen(c.terminal.columns, c.terminal.rows);
      screen.Feed(child.Output());
      EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
      std::string shown;
      for (const std::string& row : screen.Rows()) shown += row + "\n";
      screens.push_back(shown + "cursor " + std::to_string(screen.Row()) + "," + std::to_string(screen.Column()));
      files.push_back(Exists(dir / "OPER.NEW") ? ReadFile(dir / "OPER.NEW") + ReadFile(dir / "OPER.LST") : "");
    }
    EXPECT_EQ(screens[1], screens[0]);
    EXPECT_EQ(files[1], files[0]);
    const std::string result = ReadFile(elsewhere / "stdout");
    EXPECT_EQ(result.find('\n'), result.size() - 1) << result;
    EXPECT_TRUE(result.starts_with(std::string(R"({"processed":)") + (*c.key == 'y' ? "3" : "0"))) << result;
    EXPECT_TRUE(result.ends_with(std::string(c.result_end) + "\n")) << result;
  }
}

TEST(PtyBreak, SignalMidRunShowsCursorAndLeavesNoNewFile) {
  static constexpr struct {
    int signal;
    const char* name;
    const char* old_new;  // an OPER.NEW from an earlier run, or none
  } kCases[] = {
      {SIGINT, "SIGINT", nullptr},
      {SIGTERM, "SIGTERM", nullptr},
      {SIGHUP, "SIGHUP", nullptr},
      {SIGINT, "SIGINT over an earlier OPER.NEW", "Call\r\nDL9OLD\r\n"},
  };
  TempDir source;
  const std::string large = source / "OPER.ASC";
  ASSERT_NO_FATAL_FAILURE(WriteLargeExport(large, 2000000));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::error_code linked;
    std::filesystem::create_hard_link(large, dir / "OPER.ASC", linked);
    if (linked) std::filesystem::copy_file(large, dir / "OPER.ASC");
    if (c.old_new != nullptr) WriteFile(dir / "OPER.NEW", c.old_new);
    PtyChild child(dir.path, {"/A"});
    ASSERT_TRUE(child.Started());
    // The first counter drawn begins with a move back to the reading row.
    const bool counting = child.WaitFor(kWritingLabel) && child.WaitFor("\x1b[", child.Output().find(kWritingLabel));
    if (counting) child.Signal(c.signal);
    const ChildEnd end = child.Finish();
    const std::string& out = child.Output();
    ASSERT_TRUE(counting) << "no counter reached the terminal; it got:\n" << out;
    ASSERT_FALSE(end.timed_out) << "talsift did not end after the signal";
    ASSERT_EQ(out.find("Processed Records"), std::string::npos)
        << "the run ended before the signal arrived; the export is too small for this machine";
    EXPECT_EQ(end.exit_code, 255);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(CursorEvents(out), "lh") << "the cursor must be shown again after the break";
    // The unfinished new file is gone; an earlier one is left as it was.
    const std::vector<std::string> expected_files =
        c.old_new == nullptr ? std::vector<std::string>{} : std::vector<std::string>{"OPER.NEW"};
    EXPECT_EQ(NewFilesIn(dir.path), expected_files);
    if (c.old_new != nullptr) {
      EXPECT_EQ(ReadFile(dir / "OPER.NEW"), c.old_new);
    }
    // A break skips the orderly end, which alone erases OPER.BIN.
    EXPECT_TRUE(Exists(dir / "OPER.BIN"));
  }
}

TEST(PtyPrompt, KeysAtTheConfirmationPrompt) {
  static constexpr struct {
    const char* what;
    std::string_view keys;
    int exit_code;
    bool runs_on;
    const char* cursor_events;
    int cursor_row;  // where the shell's prompt comes, at column 1
  } kCases[] = {
      {"lower-case y goes on", "y", 0, true, "lhlh", kPromptRow + 4},
      {"a wrong key rewrites the prompt and rings, then Y goes on", "xY", 0, true, "lhlh", kPromptRow + 4},
      {"lower-case n stops the run", "n", 0, false, "lhh", kPromptRow + 1},
      {"Ctrl-C at the prompt breaks the run and ends the line", "\x03", 255, false, "lh", kPromptRow + 1},
  };
  const SmallExport e = MakeSmallExport();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "OPER.ASC", e.asc);
    PtyChild child(dir.path, {"/L"});
    ASSERT_TRUE(child.Started());

    std::size_t prompt_at = 0;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      // The first prompt follows the cursor being shown; every rewrite is
      // followed by the tone.
      const std::string expected = i == 0 ? Cat(kShow, kPrompt) : Cat(kPrompt, "\a");
      ASSERT_TRUE(child.WaitFor(expected, prompt_at)) << "prompt " << i + 1 << " missing; got:\n" << child.Output();
      prompt_at = child.Output().find(expected, prompt_at) + expected.size();
      // Each prompt stands alone in its row, the cursor behind it.
      ScreenModel screen(80, 25);
      screen.Feed(std::string_view(child.Output()).substr(0, prompt_at));
      EXPECT_EQ(screen.Rows().at(kPromptRow), TrimmedRight(kPrompt)) << "prompt " << i + 1;
      EXPECT_EQ(screen.Row(), kPromptRow);
      EXPECT_EQ(screen.Column(), static_cast<int>(kPrompt.size()));
      ASSERT_TRUE(child.WaitForKeyMode()) << "the terminal never left canonical mode";
      // One key without echo, and nothing else changed: Ctrl-C still breaks.
      ExpectSameFlags("key mode", child.KeyMode(), child.InitialMode(), ICANON | ECHO);
      EXPECT_NE(child.KeyMode().c_lflag & ISIG, 0u) << "Ctrl-C must still raise SIGINT";
      child.Type(c.keys.substr(i, 1));
    }
    const ChildEnd end = child.Finish();
    const std::string& out = child.Output();
    ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << out;
    EXPECT_EQ(end.exit_code, c.exit_code);
    EXPECT_EQ(end.signal, 0);

    // Given back on every path, the break included.
    ExpectSameFlags("mode after the run", child.FinalMode(), child.InitialMode(), 0);
    EXPECT_EQ(std::memcmp(child.FinalMode().c_cc, child.InitialMode().c_cc, sizeof child.FinalMode().c_cc), 0)
        << "control characters after the run";

    EXPECT_EQ(Occurrences(out, kPrompt), c.keys.size()) << out;
    EXPECT_EQ(CursorEvents(out), c.cursor_events);
    ScreenModel screen(80, 25);
    screen.Feed(out);
    EXPECT_EQ(screen.Row(), c.cursor_row);
    EXPECT_EQ(screen.Column(), 0) << "the shell's prompt must begin a line of its own";
    EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
    const std::vector<std::string> rows = screen.Rows();
    if (c.runs_on) {
      // Hidden again at once, and the prompt row cleared for the counters.
      ScreenModel before_counters(80, 25);
      const std::size_t labels = out.find(kReadingLabel, prompt_at);
      ASSERT_NE(labels, std::string::npos) << out;
      before_counters.Feed(std::string_view(out).substr(0, labels));
      EXPECT_FALSE(before_counters.CursorVisible());
      EXPECT_EQ(before_counters.Rows().at(kPromptRow), "");
      EXPECT_EQ(before_counters.Row(), kPromptRow);
      EXPECT_EQ(before_counters.Column(), 0);
      EXPECT_EQ(rows.at(kPromptRow), "");
      EXPECT_EQ(rows.at(kPromptRow + 1), Statistics(3, 3).at(0));
      EXPECT_EQ(ReadFile(dir / "OPER.NEW"), e.oper_new);
      EXPECT_EQ(ReadFile(dir / "OPER.LST"), e.oper_lst);
    } else {
      EXPECT_TRUE(NewFilesIn(dir.path).empty());
    }
    if (c.exit_code == 0 && !c.runs_on) {
      EXPECT_EQ(rows.at(kPromptRow), "Nothing changed.") << "in the prompt's row, cleared";
      EXPECT_EQ(rows.at(kPromptRow + 1), "");
      EXPECT_FALSE(Exists(dir / "OPER.LST")) << "N must not create the list";
      EXPECT_FALSE(Exists(dir / "OPER.BIN"));
      EXPECT_EQ(out.find(kReadingLabel), std::string::npos);
    }
    if (c.exit_code == 255) {
      EXPECT_EQ(rows.at(kPromptRow), TrimmedRight(kPrompt)) << "the prompt stays above the shell's";
    }
  }
}

// N at the prompt changes nothing: the report and the list of the last run,
// and its OPER.NEW, stay byte for byte; only OPER.BIN goes, as at every end.
TEST(PtyPrompt, AnswerNLeavesEveryFileAsItWas) {
  const SmallExport e = MakeSmallExport();
  TempDir dir;
  const Files before = {
      {"OPER.ASC", e.asc},
      {"LOCKOUT.LST", "G4XYZ\r\n"},
      {"OPER.NEW", "Call\r\nDL9OLD       Otto\r\n"},
      {"OPER.LST", "DL9OLD\r\n"},
      {"OPER.RPT",
       "TALSIFT (V1.09) -processing: OPER.ASC -12/21/26 -02:05:00 [S]\r\nParameters: /A /RS /L\r\n \r\n"
       "-Exclude-Mode OFF\r\n \r\nProcessed Records = 1\r\nSaved Records     = 1\r\n"},
  };
  for (const auto& [name, bytes] : before) WriteFile(dir / name, bytes);
  WriteFile(dir / "OPER.BIN", "");
  PtyChild child(dir.path, {"/RS", "/L", "/E"});
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitFor(kPrompt)) << child.Output();
  ASSERT_TRUE(child.WaitForKeyMode());
  child.Type("n");
  const ChildEnd end = child.Finish();
  ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << child.Output();
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), before), "");
}

// At the console a run that has no export to work on says so at once,
// without asking first: the same screen, files and exit code as the same run
// under /A (the report begun anew, OPER.LST and OPER.BIN gone, OPER.NEW
// kept). OPER.ASC is looked at as the record loop looks at it: a FIFO there
// is never opened, so nothing waits for a writer.
TEST(PtyPrompt, NoExportStopsBeforeThePromptAsUnderA) {
  static constexpr struct {
    const char* what;
    bool fifo;
    const char* cause;  // standard error's line before the message, or ""
  } kCases[] = {
      {"missing", false, ""},
      {"a FIFO", true, "talsift: OPER.ASC: Is a FIFO, not a regular file"},
  };
  const Files before = {
      {"OPER.NEW", "Call\r\nDL9OLD       Otto\r\n"},
      {"OPER.LST", "DL9OLD\r\n"},
      {"OPER.RPT", "an earlier report\r\n"},
      {"OPER.BIN", ""},
  };
  constexpr std::string_view kMissing = "-File OPER.ASC not found -program halted!";
  for (const auto& c : kCases) {
    for (const bool auto_mode : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (auto_mode ? ", /A" : ", at the console"));
      TempDir dir;
      for (const auto& [name, bytes] : before) WriteFile(dir / name, bytes);
      if (c.fifo) {
        ASSERT_EQ(mkfifo((dir / "OPER.ASC").c_str(), 0644), 0);
      }
      const std::vector<std::string> args =
          auto_mode ? std::vector<std::string>{"/A", "/L", "/RS"} : std::vector<std::string>{"/L", "/RS"};
      PtyExtras frozen;
      frozen.fake_time = "2026-12-22 10:00:00";
      PtyChild child(dir.path, args, Terminal{}, frozen);
      ASSERT_TRUE(child.Started());
      const ChildEnd end = child.Finish();
      const std::string& out = child.Output();
      ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << out;
      EXPECT_EQ(end.exit_code, 66);
      EXPECT_EQ(Occurrences(out, kPrompt), 0u) << out;
      EXPECT_EQ(CursorEvents(out), "lh") << "the cursor is never shown for a prompt";

      // The message below an empty row, and the shell's prompt below it.
      std::vector<std::string> lines = Shown(kBanner, "C");
      lines.push_back("");
      Append(lines, Summary(auto_mode, true, false, true));
      if (*c.cause != '\0') lines.push_back(c.cause);
      Append(lines, {"", std::string(kMissing), ""});
      ScreenModel screen(80, 25);
      screen.Feed(out);
      EXPECT_EQ(screen.Rows(), Window(lines, 25));
      EXPECT_EQ(screen.Row(), static_cast<int>(lines.size()) - 1);
      EXPECT_EQ(screen.Column(), 0);
      EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();

      if (c.fifo) {
        struct stat st {};
        EXPECT_EQ(lstat((dir / "OPER.ASC").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        std::filesystem::remove(dir / "OPER.ASC");
      }
      std::string parameters = "Parameters:";
      for (const std::string& a : args) parameters += " " + a;
      const Files expected = {
          {"OPER.NEW", before.at("OPER.NEW")},
          {"OPER.RPT", "TALSIFT (V1.09) -processing: OPER.ASC -12/22/26 -10:00:00 [S]\r\n" + parameters +
                           "\r\n \r\n-Exclude-Mode OFF\r\n \r\n" + std::string(kMissing) + "\r\n"}};
      EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
    }
  }
}

TEST(PtyPrompt, TypedAheadAnswerLeavesNothingForTheShell) {
  static constexpr struct {
    const char* what;
    std::string_view keys;
    bool runs_on;
  } kCases[] = {
      {"yes and Enter", "yes\r", true},
      {"no and Enter", "no\r", false},
  };
  // After the run, the shell takes what is left in the terminal's input
  // without waiting for more, between angle brackets.
  const PtyExtras extras{
      .stdout_file = "", .then = "stty -icanon min 0 time 0; printf '<'; cat; printf '>'", .fake_time = ""};
  const SmallExport e = MakeSmallExport();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "OPER.ASC", e.asc);
    PtyChild child(dir.path, {"/L"}, Terminal{}, extras);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor(kPrompt)) << child.Output();
    ASSERT_TRUE(child.WaitForKeyMode()) << "the terminal never left canonical mode";
    child.Type(c.keys);
    const ChildEnd end = child.Finish();
    const std::string& out = child.Output();
    ASSERT_FALSE(end.timed_out) << "the run did not end; it wrote:\n" << out;
    EXPECT_TRUE(out.ends_with("<>")) << "left for the shell: " << out.substr(out.rfind('<'));
    if (c.runs_on) {
      EXPECT_EQ(ReadFile(dir / "OPER.NEW"), e.oper_new);
    } else {
      EXPECT_TRUE(NewFilesIn(dir.path).empty());
    }
  }
}

// What /E says of LOCKOUT.LST reaches the terminal below the banner, before
// the summary; the summary, the prompt and the counters move down past it
// instead of overwriting it or being overwritten.
TEST(PtyPrompt, LockoutWarningsStandAboveTheSummary) {
  const SmallExport e = MakeSmallExport();
  TempDir dir;
  WriteFile(dir / "OPER.ASC", e.asc);
  WriteFile(dir / "LOCKOUT.LST", "; not welcome\r\nXYZ\r\nDK9XY\r\n");
  const Terminal terminal;
  PtyChild child(dir.path, {"/E"}, terminal);
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitFor(Cat(kShow, kPrompt))) << child.Output();
  ASSERT_TRUE(child.WaitForKeyMode());

  std::vector<std::string> above = Shown(kBanner, "C");
  above.push_back("");
  above.push_back("talsift: LOCKOUT.LST line 2: not a callsign, skipped");
  Append(above, Summary(false, false, true));
  // The prompt one row lower than without the warning, the summary's last
  // row left alone above it.
  ScreenModel at_the_prompt(terminal.columns, terminal.rows);
  at_the_prompt.Feed(child.Output());
  std::vector<std::string> prompting = above;
  prompting.push_back(std::string(kPrompt));
  EXPECT_EQ(at_the_prompt.Rows(), Window(prompting, terminal.rows));
  EXPECT_EQ(at_the_prompt.Row(), kPromptRow + 1);

  child.Type("y");
  const ChildEnd end = child.Finish();
  const std::string& out = child.Output();
  ASSERT_FALSE(end.timed_out) << out;
  EXPECT_EQ(end.exit_code, 0);
  // The prompt's row becomes the reading row.
  ExpectCountersThenStatistics(out, terminal, above, true);
  EXPECT_EQ(ReadFile(dir / "OPER.NEW"), e.oper_new);
}

// At the console a /D whose value is not taken is said above the summary,
// which shows the Max_Age in force, and the prompt decides: N changes
// nothing, Y runs with that age.
TEST(PtyPrompt, AgeWordNotTakenIsSaidAndThePromptDecides) {
  static constexpr struct {
    const char* word;
    const char* said;
    const char* summary_line;  // the summary's Max_Age line
    const char* key;
  } kCases[] = {
      {"/D120", "talsift: /D120: not taken, Max_Age is 20 days (see the /D rule in talsift(1))",
       "Max_Age      = 20  -Max. Number of 'No-Connect-Days'", "n"},
      {"/D3650", "talsift: /D3650: only /D365 read, Max_Age is 365 days; the summary shows 65",
       "Max_Age      = 65  -Max. Number of 'No-Connect-Days'", "y"},
  };
  const SmallExport e = MakeSmallExport();
  const Terminal terminal;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    const Files before = {{"OPER.ASC", e.asc}, {"OPER.NEW", "Call\r\nDL9OLD       Otto\r\n"}};
    for (const auto& [name, bytes] : before) WriteFile(dir / name, bytes);
    PtyChild child(dir.path, {"/L", c.word}, terminal);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor(Cat(kShow, kPrompt))) << child.Output();
    ASSERT_TRUE(child.WaitForKeyMode());

    std::vector<std::string> above = Shown(kBanner, "C");
    above.push_back("");
    above.push_back(c.said);
    std::vector<std::string> summary = Summary(false, true);
    summary.at(7) = c.summary_line;
    Append(above, summary);
    ScreenModel at_the_prompt(terminal.columns, terminal.rows);
    at_the_prompt.Feed(child.Output());
    std::vector<std::string> prompting = above;
    prompting.push_back(std::string(kPrompt));
    EXPECT_EQ(at_the_prompt.Rows(), Window(prompting, terminal.rows));

    child.Type(c.key);
    const ChildEnd end = child.Finish();
    ASSERT_FALSE(end.timed_out) << child.Output();
    EXPECT_EQ(end.exit_code, 0);
    if (std::string_view(c.key) == "n") {
      EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), before), "");
    } else {
      ExpectCountersThenStatistics(child.Output(), terminal, above, true);
      EXPECT_EQ(FilesDifference(DirectoryContents(dir.path),
                                {{"OPER.ASC", e.asc}, {"OPER.NEW", e.oper_new}, {"OPER.LST", e.oper_lst}}),
                "");
    }
  }
}

// At the console, words that hold an escape (a screen clear, a cursor
// move) are repeated with it as '?' in the warnings and the summary: the
// screen stays as the run draws it, and the prompt stands where it belongs.
TEST(PtyPrompt, WordsWithControlsNeitherClearNorMoveTheScreen) {
  const SmallExport e = MakeSmallExport();
  TempDir dir;
  const Files before = {{"OPER.ASC", e.asc}, {"OPER.NEW", "Call\r\nDL9OLD       Otto\r\n"}};
  for (const auto& [name, bytes] : before) WriteFile(dir / name, bytes);
  const Terminal terminal;
  PtyChild child(dir.path, {"/L", "/X\x1b[2J", "/D9\x1b[H"}, terminal);
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitFor(Cat(kShow, kPrompt))) << child.Output();
  ASSERT_TRUE(child.WaitForKeyMode());

  std::vector<std::string> above = Shown(kBanner, "C");
  above.push_back("");
  above.push_back("talsift: /X?[2J: not an option, ignored");
  above.push_back("talsift: /D9?[H: not a number, Max_Age is 20 days; the summary shows ?[");
  std::vector<std::string> summary = Summary(false, true);
  summary.at(7) = "Max_Age      = ?[  -Max. Number of 'No-Connect-Days'";
  Append(above, summary);
  ScreenModel at_the_prompt(terminal.columns, terminal.rows);
  at_the_prompt.Feed(child.Output());
  std::vector<std::string> prompting = above;
  prompting.push_back(std::string(kPrompt));
  EXPECT_EQ(at_the_prompt.Rows(), Window(prompting, terminal.rows));

  child.Type("n");
  const ChildEnd end = child.Finish();
  ASSERT_FALSE(end.timed_out) << child.Output();
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), before), "");
}

// The golden case's preview below 40 columns, every byte: down to 20 no
// figure is lost, each row that does not fit broken into rows that do; the
// chart, where it does not fit, gives way to the line that says so. At 40
// the text stays as it is.
TEST(PtyPreview, NoFigureLostDownToTwentyColumns) {
  const std::vector<std::string> kThirtyNine = {
      "TALSIFT preview of OPER.ASC on",
      "22-Dec-2026: nothing is written",
      "Max_Age 20 days, Name_Check ON,",
      "QTH_Check ON, Exclude_Mode ON",
      "",
      "Records by the check that drops them:",
      "  empty line               1    5.6 %",
      "  too old                  5   27.8 %",
      "  unreadable date          3   16.7 %",
      "  short name               1    5.6 %",
      "  junk name                1    5.6 %",
      "  junk QTH                 1    5.6 %",
      "  implausible callsign     1    5.6 %",
      "  locked out               1    5.6 %",
      "  duplicate                1    5.6 %",
      "  kept                     3   16.7 %",
      "  Processed Records       18  100.0 %",
      "",
      "Max_Age  kept  % dropped",
      "  /D7       2     88.9 %",
      "  /D14      3     83.3 %",
      "  /D20      3     83.3 %  <- in force",
      "  /D30      4     77.8 %",
      "  /D60      5     72.2 %",
      "  /D90      5     72.2 %",
      "  /D180     5     72.2 %",
      "  /D365     5     72.2 %",
      "",
      "  OPER.NEW now: none",
      "",
      "Last connects by age, 30 days to a",
      "bar:",
      "     0-29 ##########    10  <- Max_Age",
      "    30-59 #              1",
      "    60-89 #              1",
      "   90-539                0",
      "  540-569 #              1",
      "  570-719                0",
      "    older #              1",
  };
  const std::vector<std::string> kTwenty = {
      "TALSIFT preview of",
      "OPER.ASC on",
      "22-Dec-2026:",
      "nothing is written",
      "Max_Age 20 days,",
      "Name_Check ON,",
      "QTH_Check ON,",
      "Exclude_Mode ON",
      "",
      "Records by the",
      "check that drops",
      "them:",
      "  empty line",
      "        1    5.6 %",
      "  too old",
      "        5   27.8 %",
      "  unreadable date",
      "        3   16.7 %",
      "  short name",
      "        1    5.6 %",
      "  junk name",
      "        1    5.6 %",
      "  junk QTH",
      "        1    5.6 %",
      "  implausible",
      "  callsign",
      "        1    5.6 %",
      "  locked out",
      "        1    5.6 %",
      "  duplicate",
      "        1    5.6 %",
      "  kept",
      "        3   16.7 %",
      "  Processed Records",
      "       18  100.0 %",
      "",
      "Max_Age",
      "    kept  % dropped",
      "  /D7",
      "       2     88.9 %",
      "  /D14",
      "       3     83.3 %",
      "  /D20",
      "       3     83.3 %",
      "    ^ in force",
      "  /D30",
      "       4     77.8 %",
      "  /D60",
      "       5     72.2 %",
      "  /D90",
      "       5     72.2 %",
      "  /D180",
      "       5     72.2 %",
      "  /D365",
      "       5     72.2 %",
      "",
      "  OPER.NEW now:",
      "  none",
      "",
      "(age chart left",
      "out: the screen is",
      "narrower than 37",
      "columns)",
  };
  const struct {
    Terminal terminal;
    std::vector<std::string> text;
  } kCases[] = {
      {{"C", "xterm", 20, 25}, kTwenty},
      {{"C.UTF-8", "xterm", 39, 25}, kThirtyNine},
      {{"C", "xterm", 40, 25}, PreviewAtForty()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.terminal.locale) + " " + std::to_string(c.terminal.columns) + "x" +
                 std::to_string(c.terminal.rows));
    if (!LocaleAvailable(c.terminal.locale)) {
      std::printf("locale %s not installed, case left out\n", c.terminal.locale);
      continue;
    }
    ExpectPreviewOnTerminal(c.terminal, c.text);
  }
}

// A terminal too narrow for the prompt shows it broken at its spaces, short
// of the last column, from the prompt's row down: a wrong key rings and
// writes the same rows again over themselves; N puts "Nothing changed." in
// the prompt's first row and empties the rest; Y clears them all for the
// counters, and the closing lines come broken at a space, whole.
TEST(PtyPrompt, PromptAndClosingLinesBrokenOnANarrowTerminal) {
  const std::vector<std::string> kForty = {"   Press 'Y' if parameters Ok or 'N' to", "   end program > "};
  const std::vector<std::string> kTwenty = {"   Press 'Y' if", "   parameters Ok or", "   'N' to end", "   program > "};
  const struct {
    unsigned short columns;
    std::string_view keys;
    const std::vector<std::string>& prompt;
  } kCases[] = {{40, "xy", kForty}, {40, "n", kForty}, {20, "xy", kTwenty}, {20, "n", kTwenty}};
  const SmallExport e = MakeSmallExport();
  for (const auto& c : kCases) {
    const Terminal terminal{"C", "xterm", c.columns, 25};
    SCOPED_TRACE(std::to_string(c.columns) + " columns, keys " + std::string(c.keys));
    TempDir dir;
    WriteFile(dir / "OPER.ASC", e.asc);
    PtyChild child(dir.path, {"/L"}, terminal);
    ASSERT_TRUE(child.Started());
    const int rows = static_cast<int>(c.prompt.size());
    std::size_t prompt_at = 0;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      const std::string last = i == 0 ? c.prompt.back() : Cat(c.prompt.back(), "\a");
      ASSERT_TRUE(child.WaitFor(last, prompt_at)) << "prompt " << i + 1 << " missing; got:\n" << child.Output();
      prompt_at = child.Output().find(last, prompt_at) + last.size();
      ScreenModel screen(terminal.columns, terminal.rows);
      screen.Feed(std::string_view(child.Output()).substr(0, prompt_at));
      const std::vector<std::string> shown = screen.Rows();
      for (int r = 0; r < rows; ++r)
        EXPECT_EQ(shown.at(kPromptRow + r), TrimmedRight(c.prompt[r])) << "prompt " << i + 1;
      EXPECT_EQ(shown.at(kPromptRow + rows), "") << "a prompt written below the one before";
      EXPECT_EQ(screen.Row(), kPromptRow + rows - 1);
      EXPECT_EQ(screen.Column(), static_cast<int>(c.prompt.back().size()));
      EXPECT_EQ(screen.bells, static_cast<int>(i));
      EXPECT_EQ(screen.wraps, 0) << "a line went past the window's edge";
      ASSERT_TRUE(child.WaitForKeyMode()) << "the terminal never left canonical mode";
      child.Type(c.keys.substr(i, 1));
    }
    const ChildEnd end = child.Finish();
    const std::string& out = child.Output();
    ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << out;
    EXPECT_EQ(end.exit_code, 0);

    std::vector<std::string> at_the_end = Shown(kBanner, "C", c.columns);
    at_the_end.push_back("");
    Append(at_the_end, Shown(Summary(false, true), "C", c.columns));
    if (c.keys == "n") {
      // In the first of the prompt's rows, the others emptied, the shell's
      // prompt below it.
      at_the_end.push_back("Nothing changed.");
      at_the_end.push_back("");
      EXPECT_TRUE(NewFilesIn(dir.path).empty());
      EXPECT_FALSE(Exists(dir / "OPER.LST"));
    } else {
      // The reading row cleared; the closing lines from the writing row on.
      at_the_end.push_back("");
      Append(at_the_end, Statistics(3, 3, c.columns));
      at_the_end.push_back("");
      EXPECT_EQ(ReadFile(dir / "OPER.NEW"), e.oper_new);
      EXPECT_EQ(ReadFile(dir / "OPER.LST"), e.oper_lst);
    }
    ScreenModel screen(terminal.columns, terminal.rows);
    screen.Feed(out);
    EXPECT_EQ(screen.Rows(), Window(at_the_end, terminal.rows));
    EXPECT_EQ(screen.Row(), std::min(static_cast<int>(at_the_end.size()), static_cast<int>(terminal.rows)) - 1);
    EXPECT_EQ(screen.Column(), 0);
    EXPECT_EQ(screen.wraps, 0) << "a line went past the window's edge";
    EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
    EXPECT_EQ(Occurrences(out, c.prompt.front()), c.keys.size());
  }
}

// At the console, beside the sysop's own copies and a killed run's named
// temporary file: N changes nothing at all, the leftover included (the run
// never got past the prompt); Y removes the leftover, and only it.
TEST(PtyPrompt, OwnCopiesStayWhateverTheAnswer) {
  const SmallExport e = MakeSmallExport();
  const Files copies = {{"OPER.NEW.backup", "a copy\r\n"},
                        {"OPER.NEW.261222", "of the 22nd\r\n"},
                        {"OPER.LST.sicher", "DL9OLD\r\n"},
                        {"OPER.NEW~", "the editor's\r\n"}};
  constexpr char kLeftover[] = ".talsift-OPER.NEW.Ab12Cd";
  for (const char* key : {"n", "y"}) {
    SCOPED_TRACE(key);
    TempDir dir;
    Files before = copies;
    before["OPER.ASC"] = e.asc;
    before["OPER.NEW"] = "Call\r\nDL9OLD       Otto\r\n";
    before[kLeftover] = "Call\r\nDL9HALF";
    for (const auto& [name, bytes] : before) WriteFile(dir / name, bytes);
    PtyChild child(dir.path, {"/L"});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor(kPrompt)) << child.Output();
    ASSERT_TRUE(child.WaitForKeyMode());
    child.Type(key);
    const ChildEnd end = child.Finish();
    ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << child.Output();
    EXPECT_EQ(end.exit_code, 0);
    Files after = before;
    if (std::string_view(key) == "y") {
      after.erase(kLeftover);
      after["OPER.NEW"] = e.oper_new;
      after["OPER.LST"] = e.oper_lst;
    }
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), after), "");
  }
}

// A second pseudo-terminal, which a child may take for its standard error:
// a terminal, but not the one its screen is drawn on. Its bytes come through
// unchanged (no CR added before an LF).
struct OtherTerminal {
  OtherTerminal() = default;
  OtherTerminal(const OtherTerminal&) = delete;
  OtherTerminal& operator=(const OtherTerminal&) = delete;
  ~OtherTerminal() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  bool Open() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) return false;
    name = ptsname(master);
    // Held open, so that what the child wrote stays to be read after it ends.
    slave = open(name.c_str(), O_RDWR | O_NOCTTY);
    termios mode{};
    if (slave < 0 || tcgetattr(slave, &mode) != 0) return false;
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    return tcsetattr(slave, TCSANOW, &mode) == 0;
  }
  // What reached it, read until `size` bytes are there or the patience runs
  // out.
  std::string Read(std::size_t size) const {
    std::string got;
    const auto deadline = SteadyClock::now() + kPatience;
    while (got.size() < size && SteadyClock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  int master = -1, slave = -1;
  std::string name;
};

enum class Errors { kHere, kFile, kOtherTerminal };

// An export refused for its start (UTF-8, lines in CR alone) stops a run
// at the console before the prompt, as a missing one does: the same screen,
// files and exit code as under /A. A stop line stands once on the terminal:
// the screen's copy in its row, without standard error's when that is the
// same terminal; standard error elsewhere (a file, another terminal) gets
// every line. The advice is standard error's alone and reaches the
// terminal once.
TEST(PtyPrompt, RefusedExportStopsBeforeThePromptAndEachLineStandsOnce) {
  const std::string title(kColumnTitle);
  const std::string record = RecordLine("DL1ABC", "J\xC3\xBCrgen", "K\xC3\xB6ln", "20-Dec-2026");
  const std::string cp437_record = RecordLine("DL1ABC", "J\x81rgen", "K\x94ln", "20-Dec-2026");
  constexpr std::string_view kUtf8 = "-File OPER.ASC is encoded in UTF-8, not code page 437 -program halted!";
  constexpr std::string_view kUtf8Advice =
      "convert it with: iconv -f UTF-8 -t CP437 OPER.ASC >OPER.437 && mv OPER.437 OPER.ASC";
  constexpr std::string_view kCrAlone = "-File OPER.ASC has lines ending in CR alone -program halted!";
  constexpr std::string_view kCrAdvice =
      R"(convert it with: LC_ALL=C awk 'BEGIN { RS = "\r"; ORS = "\r\n" } 1' OPER.ASC >OPER.CRLF && mv OPER.CRLF OPER.ASC)";
  constexpr std::string_view kNoTitle = "-File OPER.ASC has no title line -program halted!";
  constexpr std::string_view kMissing = "-File OPER.ASC not found -program halted!";
  struct Case {
    const char* what;
    std::string export_bytes;  // empty: no OPER.ASC
    bool auto_mode;
    int exit_code;
    std::string_view halt, advice;
  };
  const Case kCases[] = {
      {"UTF-8 at the console", title + "\r\n" + record + "\r\n", false, 65, kUtf8, kUtf8Advice},
      {"UTF-8 under /A", title + "\r\n" + record + "\r\n", true, 65, kUtf8, kUtf8Advice},
      {"CR alone at the console", "*** UNLOAD\r" + title + "\r" + cp437_record + "\r", false, 65, kCrAlone, kCrAdvice},
      {"CR alone under /A", "*** UNLOAD\r" + title + "\r" + cp437_record + "\r", true, 65, kCrAlone, kCrAdvice},
      {"no title line under /A", "*** UNLOAD\r\n" + cp437_record + "\r\n", true, 65, kNoTitle, ""},
      {"no export at the console", "", false, 66, kMissing, ""},
  };
  const Files before = {
      {"OPER.NEW", "Call\r\nDL9OLD       Otto\r\n"},
      {"OPER.LST", "DL9OLD\r\n"},
      {"OPER.RPT", "an earlier report\r\n"},
      {"OPER.BIN", ""},
  };
  for (const Case& c : kCases) {
    for (const Errors errors : {Errors::kHere, Errors::kFile, Errors::kOtherTerminal}) {
      const bool errors_elsewhere = errors != Errors::kHere;
      SCOPED_TRACE(std::string(c.what) + (errors == Errors::kFile            ? ", standard error to a file"
                                          : errors == Errors::kOtherTerminal ? ", standard error on another terminal"
                                                                             : ""));
      TempDir dir;
      TempDir elsewhere;
      for (const auto& [name, bytes] : before) WriteFile(dir / name, bytes);
      if (!c.export_bytes.empty()) WriteFile(dir / "OPER.ASC", c.export_bytes);
      const std::vector<std::string> args =
          c.auto_mode ? std::vector<std::string>{"/A", "/L", "/RS"} : std::vector<std::string>{"/L", "/RS"};
      PtyExtras extras;
      extras.fake_time = "2026-12-22 10:00:00";
      std::string stderr_file;
      if (errors == Errors::kFile) stderr_file = elsewhere / "stderr";
      OtherTerminal other;
      if (errors == Errors::kOtherTerminal) {
        ASSERT_TRUE(other.Open());
        stderr_file = other.name;
      }
      PtyChild child(dir.path, args, Terminal{}, extras, stderr_file);
      ASSERT_TRUE(child.Started());
      const ChildEnd end = child.Finish();
      const std::string& out = child.Output();
      ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << out;
      EXPECT_EQ(end.exit_code, c.exit_code);
      EXPECT_EQ(Occurrences(out, kPrompt), 0u) << out;
      EXPECT_EQ(Occurrences(out, c.halt), 1u) << out;

      // The message below an empty row, the advice below it when standard
      // error shows here, and the shell's prompt below that.
      std::vector<std::string> lines = Shown(kBanner, "C");
      lines.push_back("");
      Append(lines, Summary(c.auto_mode, true, false, true));
      Append(lines, {"", std::string(c.halt)});
      if (!errors_elsewhere && !c.advice.empty()) Append(lines, Wrapped("talsift: " + std::string(c.advice), 80));
      lines.push_back("");
      ScreenModel screen(80, 25);
      screen.Feed(out);
      EXPECT_EQ(screen.Rows(), Window(lines, 25));
      EXPECT_EQ(screen.Row(), static_cast<int>(lines.size()) - 1);
      EXPECT_EQ(screen.Column(), 0);
      EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
      if (errors_elsewhere) {
        std::string said = "talsift: " + std::string(c.halt) + "\n";
        if (!c.advice.empty()) said += "talsift: " + std::string(c.advice) + "\n";
        EXPECT_EQ(errors == Errors::kFile ? ReadFile(elsewhere / "stderr") : other.Read(said.size()), said);
      }

      std::string parameters = "Parameters:";
      for (const std::string& a : args) parameters += " " + a;
      Files expected = {{"OPER.NEW", before.at("OPER.NEW")},
                        {"OPER.RPT", "TALSIFT (V1.09) -processing: OPER.ASC -12/22/26 -10:00:00 [S]\r\n" + parameters +
                                         "\r\n \r\n-Exclude-Mode OFF\r\n \r\n" + std::string(c.halt) + "\r\n"}};
      if (!c.export_bytes.empty()) expected["OPER.ASC"] = c.export_bytes;
      EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
    }
  }
}

}  // namespace

}  // namespace talsift::testing
