// The built talsift binary on a pseudo-terminal: what reaches the screen,
// the cursor controls, the confirmation key and the keyboard break.
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "process.h"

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
// The banner takes rows 1 to 4, the empty screen line row 5 and the nine
// summary lines rows 6 to 14, so the prompt and then the reading row are
// row 15 and the writing row is row 16.
constexpr std::string_view kPromptRow = "\x1b[15;1H";
constexpr std::string_view kReadingCounter = "\x1b[15;31H";
constexpr std::string_view kWritingCounter = "\x1b[16;31H";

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

// One talsift run with the slave side of a fresh pseudo-terminal (80x25
// unless told) as its controlling terminal, standard input, output and
// error. Everything the child writes is collected from the master side.
class PtyChild {
 public:
  PtyChild(const std::string& directory, const std::vector<std::string>& args, const std::string& locale = "C",
           unsigned short columns = 80)
      : deadline_(SteadyClock::now() + kPatience) {
    const std::vector<std::string> env = {"LC_ALL=" + locale, "TZ=UTC", "TERM=xterm", "PATH=/usr/bin:/bin", "HOME=/"};
    std::vector<char*> argv = {const_cast<char*>(TALSIFT_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    winsize size{};
    size.ws_row = 25;
    size.ws_col = columns;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(directory.c_str()) != 0) _exit(121);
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

  bool started() const { return pid_ > 0; }
  const std::string& output() const { return output_; }
  const termios& initial_mode() const { return initial_mode_; }
  const termios& key_mode() const { return key_mode_; }
  const termios& final_mode() const { return final_mode_; }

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

// One record line in the export's fixed columns: callsign 1-12, name 14-34,
// QTH 36-113, last connect 116-126.
std::string RecordLine(std::string_view call, std::string_view name, std::string_view qth, std::string_view date) {
  std::string line(126, ' ');
  line.replace(0, call.size(), call);
  line.replace(13, name.size(), name);
  line.replace(35, qth.size(), qth);
  line.replace(115, date.size(), date);
  return line;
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

TEST(PtyRun, AutoModeShowsBannerCountersAndCursorOnTheTerminal) {
  static constexpr struct {
    const char* locale;
    std::string_view banner_line;
  } kCases[] = {
      {"C", "          \xB3 TALSIFT (V1.09) -29-07-92 -by QQ9ZZ \xB3 \r\n"},
      {"C.UTF-8", "          \xE2\x94\x82 TALSIFT (V1.09) -29-07-92 -by QQ9ZZ \xE2\x94\x82 \r\n"},
  };
  const SmallExport e = MakeSmallExport();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.locale);
    if (!LocaleAvailable(c.locale)) {
      std::printf("locale %s not installed, case left out\n", c.locale);
      continue;
    }
    TempDir dir;
    WriteFile(dir / "OPER.ASC", e.asc);
    PtyChild child(dir.path, {"/A"}, c.locale);
    ASSERT_TRUE(child.started());
    const ChildEnd end = child.Finish();
    const std::string& out = child.output();
    ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << out;
    EXPECT_EQ(end.exit_code, 0);

    EXPECT_NE(out.find(c.banner_line), std::string::npos) << out;
    const std::size_t reading = out.find(kReadingLabel);
    ASSERT_NE(reading, std::string::npos) << out;
    EXPECT_NE(out.find(kWritingLabel, reading), std::string::npos) << out;
    EXPECT_NE(out.find(Cat(kReadingCounter, "    3"), reading), std::string::npos) << out;
    const std::size_t last_counter = out.rfind(Cat(kWritingCounter, "    3"));
    ASSERT_NE(last_counter, std::string::npos) << out;
    EXPECT_NE(out.find("Processed Records = 3\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Saved Records     = 3\r\n"), std::string::npos) << out;

    // Hidden by the options step, before the counters; shown by the end of
    // the run, after them.
    EXPECT_EQ(CursorEvents(out), "lh");
    EXPECT_LT(out.find(kHide), reading);
    EXPECT_GT(out.rfind(kShow), last_counter);

    EXPECT_EQ(ReadFile(dir / "OPER.NEW"), e.oper_new);
    EXPECT_FALSE(Exists(dir / "OPER.BIN"));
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
  } kCases[] = {
      {"C", 80, 35, "#"},
      {"C", 120, 75, "#"},
      {"C.UTF-8", 100, 55, "\xE2\x96\x88"},
      {"C.UTF-8", 30, 10, "\xE2\x96\x88"},  // never fewer than 10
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
    PtyChild child(dir.path, {"--preview"}, c.locale, c.columns);
    ASSERT_TRUE(child.started());
    const ChildEnd end = child.Finish();
    const std::string& out = child.output();
    ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << out;
    EXPECT_EQ(end.exit_code, 0);
    std::string bar;
    for (std::size_t i = 0; i < c.bar; ++i) bar += c.block;
    const std::string want = "\r\n       0-29 days  " + bar + "         3  <- Max_Age 20\r\n";
    EXPECT_TRUE(out.ends_with(want)) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no screen control: " << out;
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path)->path().filename(), "OPER.ASC");
  }
}

// Lines on standard error reach the same terminal and move its cursor down
// a row each: the counters must still land on the rows of their labels, one
// row lower for each line above them, and not on the summary.
TEST(PtyRun, WarningsOnTheTerminalMoveTheCountersDown) {
  SmallExport e = MakeSmallExport();
  e.asc = "UNLOAD OPER of the host in M\xC3\xBCnchen\r\n" + e.asc;  // a UTF-8 preamble line
  TempDir dir;
  WriteFile(dir / "OPER.ASC", e.asc);
  PtyChild child(dir.path, {"/A", "/X"});
  ASSERT_TRUE(child.started());
  const ChildEnd end = child.Finish();
  const std::string& out = child.output();
  ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << out;
  EXPECT_EQ(end.exit_code, 0);

  // Row 5 is the empty screen line, row 6 the option warning, rows 7 to 15
  // the summary, row 16 the encoding warning: the labels are rows 17 and 18.
  const std::size_t option = out.find("talsift: /X: not an option, ignored\r\n");
  const std::size_t summary = out.find("Report_Mode  = OFF");
  const std::size_t encoding = out.find("talsift: OPER.ASC looks UTF-8 encoded");
  const std::size_t reading = out.find(kReadingLabel);
  ASSERT_NE(option, std::string::npos) << out;
  ASSERT_NE(encoding, std::string::npos) << out;
  EXPECT_LT(option, summary);
  EXPECT_LT(summary, encoding);
  EXPECT_LT(encoding, reading);
  EXPECT_NE(out.find(Cat("\x1b[17;31H", "    3"), reading), std::string::npos) << out;
  EXPECT_NE(out.find(Cat("\x1b[18;31H", "    3"), reading), std::string::npos) << out;
  EXPECT_EQ(out.find(kReadingCounter), std::string::npos) << out;
  EXPECT_EQ(out.find(kWritingCounter), std::string::npos) << out;
  EXPECT_EQ(ReadFile(dir / "OPER.NEW"), e.oper_new);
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
    ASSERT_TRUE(child.started());
    const bool counting =
        child.WaitFor(kReadingLabel) && child.WaitFor(kReadingCounter, child.output().find(kReadingLabel));
    if (counting) child.Signal(c.signal);
    const ChildEnd end = child.Finish();
    const std::string& out = child.output();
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
  } kCases[] = {
      {"lower-case y goes on", "y", 0, true, "lhlh"},
      {"a wrong key rewrites the prompt and rings, then Y goes on", "xY", 0, true, "lhlh"},
      {"lower-case n stops the run", "n", 0, false, "lhh"},
      {"Ctrl-C at the prompt breaks the run", "\x03", 255, false, "lh"},
  };
  const SmallExport e = MakeSmallExport();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "OPER.ASC", e.asc);
    PtyChild child(dir.path, {"/L"});
    ASSERT_TRUE(child.started());

    std::size_t prompt_at = 0;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      // The first prompt follows the cursor being shown; every rewrite starts
      // at the prompt's own position and is followed by the tone.
      const std::string expected = i == 0 ? Cat(kShow, kPrompt) : Cat(kPromptRow, kPrompt, "\a");
      ASSERT_TRUE(child.WaitFor(expected, prompt_at)) << "prompt " << i + 1 << " missing; got:\n" << child.output();
      prompt_at = child.output().find(expected, prompt_at) + expected.size();
      ASSERT_TRUE(child.WaitForKeyMode()) << "the terminal never left canonical mode";
      // One key without echo, and nothing else changed: Ctrl-C still breaks.
      ExpectSameFlags("key mode", child.key_mode(), child.initial_mode(), ICANON | ECHO);
      EXPECT_NE(child.key_mode().c_lflag & ISIG, 0u) << "Ctrl-C must still raise SIGINT";
      child.Type(c.keys.substr(i, 1));
    }
    const ChildEnd end = child.Finish();
    const std::string& out = child.output();
    ASSERT_FALSE(end.timed_out) << "talsift did not end; it wrote:\n" << out;
    EXPECT_EQ(end.exit_code, c.exit_code);
    EXPECT_EQ(end.signal, 0);

    // Given back on every path, the break included.
    ExpectSameFlags("mode after the run", child.final_mode(), child.initial_mode(), 0);
    EXPECT_EQ(std::memcmp(child.final_mode().c_cc, child.initial_mode().c_cc, sizeof child.final_mode().c_cc), 0)
        << "control characters after the run";

    EXPECT_EQ(Occurrences(out, kPrompt), c.keys.size()) << out;
    EXPECT_EQ(CursorEvents(out), c.cursor_events);
    if (c.runs_on) {
      // Hidden again at once, and the prompt row cleared for the counters.
      EXPECT_NE(out.find(Cat(kHide, kPromptRow, kClearToEnd), prompt_at), std::string::npos) << out;
      EXPECT_EQ(ReadFile(dir / "OPER.NEW"), e.oper_new);
      EXPECT_EQ(ReadFile(dir / "OPER.LST"), e.oper_lst);
    } else {
      EXPECT_TRUE(NewFilesIn(dir.path).empty());
    }
    if (c.exit_code == 0 && !c.runs_on) {
      EXPECT_NE(out.find(Cat(kPromptRow, kClearToEnd), prompt_at), std::string::npos) << out;
      ASSERT_TRUE(Exists(dir / "OPER.LST"));
      EXPECT_EQ(ReadFile(dir / "OPER.LST"), "");
      EXPECT_FALSE(Exists(dir / "OPER.BIN"));
      EXPECT_EQ(out.find(kReadingLabel), std::string::npos);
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
  WriteFile(dir / "LOCKOUT.LST", "; not welcome\r\nDK9XY\r\n");
  PtyChild child(dir.path, {"/E"});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.WaitFor(Cat(kShow, kPrompt))) << child.output();
  ASSERT_TRUE(child.WaitForKeyMode());
  child.Type("y");
  const ChildEnd end = child.Finish();
  const std::string& out = child.output();
  ASSERT_FALSE(end.timed_out) << out;
  EXPECT_EQ(end.exit_code, 0);

  const std::size_t warning = out.find("talsift: LOCKOUT.LST line 1: not a callsign, skipped\r\n");
  ASSERT_NE(warning, std::string::npos) << out;
  EXPECT_LT(out.find("          \xB3 TALSIFT"), warning) << out;
  EXPECT_LT(warning, out.find("Report_Mode")) << out;
  // One row lower than without the warning: the prompt row is 16, the
  // counters' rows 16 and 17; row 15, the summary's last, is left alone.
  const std::size_t prompt = out.find(kPrompt);
  EXPECT_NE(out.find(Cat(kHide, "\x1b[16;1H", kClearToEnd), prompt), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[16;31H", prompt), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[17;31H", prompt), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b[15;", prompt), std::string::npos) << out;
  EXPECT_EQ(ReadFile(dir / "OPER.NEW"), e.oper_new);
}

}  // namespace

}  // namespace talsift::testing
