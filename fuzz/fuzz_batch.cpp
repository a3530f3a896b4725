// The whole run, in a private temporary directory. The input is up to five
// parts separated by "#~#":
//
//   option words #~# OPER.ASC #~# LOCKOUT.LST #~# old OPER.NEW #~# old OPER.RPT
//
// A part that is not there is a file that is not there; there is never a
// KEEP.LST, so --keep always finds none. The run gets a console that answers
// no key and a fixed clock (22 Dec 2026, 14:05:09). The files it leaves are
// held against what the option words and the rules of the export format
// (rules.h) say they must be:
//   - the exit code is 0, 1 after the help screen, 64 without a terminal to
//     answer the prompt, for a long word given wrongly (which touches
//     nothing and says so) or for a /D that /A does not take (which touches
//     nothing either), 65 for an export that looks UTF-8, one without a
//     column-title line, one whose title line holds a CR that does not end
//     it, or a run over its --max-drop limit (against its own drops or the
//     records of the OPER.NEW that stands), 66 without OPER.ASC; a
//     --preview changes no file at all; standard error ends in the hints of
//     an unattended run (no terminal, no OPER.ASC), the stop on a refused
//     export or the drop guard's reason, after lines about option words
//     (every word that is no option among them), what /E says of
//     LOCKOUT.LST and what --keep says of KEEP.LST, and holds nothing for a
//     stop in the options;
//   - a run that stops at the prompt leaves OPER.RPT as it was and makes no
//     OPER.LST;
//   - no OPER.BIN, no temporary file, no file that the options did not
//     ask for; a run that stops before the record loop, on a refused export
//     or at the drop guard leaves OPER.NEW alone;
//   - the processed count is the number of lines after the column-title
//     line, and equals the saved records plus the dropped ones;
//   - OPER.NEW is the title line and exactly the saved records, CR LF each,
//     in input order, every one of them acceptable by the rules; with the
//     cleaning off they are exactly the records the rules keep, and then the
//     drop guard stops exactly the runs it must;
//   - OPER.LST holds their callsigns; OPER.RPT has its fixed frame, and
//     every entry but the parameter line has at most 77 characters;
//   - with --backup (alone, or =N from 1 to 99), a run whose new OPER.NEW
//     took its name keeps the old OPER.NEW, byte for byte, as
//     OPER.NEW.~1~, and every other run keeps nothing.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "platform/console.h"
#include "rules.h"
#include "support/clock.h"

namespace {

using talsift_fuzz::Require;

constexpr std::string_view kSeparator = "#~#";
constexpr std::size_t kMaxWords = 32;
constexpr talsift::LocalTime kNow{2026, 12, 22, 14, 5, 9};
constexpr std::string_view kHour = "14";
constexpr std::string_view kHeaderStart = "TALSIFT (V1.09) -processing: OPER.ASC -12/22/26 -14:05:09";
constexpr std::string_view kNoTerminal =
    "talsift: no terminal to answer the confirmation prompt; use /A to run without it\n";
constexpr std::string_view kMissingExport = "-File OPER.ASC not found -program halted!";
// Without a terminal the missing-export message also goes to standard error.
constexpr std::string_view kMissingExportError = "talsift: -File OPER.ASC not found -program halted!\n";
constexpr std::string_view kWrongTimeSlice = "Cannot complete process -wrong time slice";
constexpr std::string_view kNoTitleLine = "-File OPER.ASC has no title line -program halted!";
constexpr std::string_view kCrAlone = "-File OPER.ASC has lines ending in CR alone -program halted!";
constexpr std::string_view kUtf8Export = "-File OPER.ASC is encoded in UTF-8, not code page 437 -program halted!";
// The command that converts such an export, after the stop's own line; a
// byte-order mark is cut off first.
constexpr std::string_view kConvertUtf8 =
    "talsift: convert it with: iconv -f UTF-8 -t CP437 OPER.ASC >OPER.437 && mv OPER.437 OPER.ASC\n";
constexpr std::string_view kConvertUtf8WithMark =
    "talsift: convert it with: tail -c +4 OPER.ASC | iconv -f UTF-8 -t CP437 >OPER.437 && mv OPER.437 OPER.ASC\n";
constexpr std::string_view kConvertCrAlone =
    "talsift: convert it with: LC_ALL=C awk 'BEGIN { RS = \"\\r\"; ORS = \"\\r\\n\" } 1' OPER.ASC >OPER.CRLF && mv "
    "OPER.CRLF OPER.ASC\n";
constexpr std::string_view kNoKeepList = "talsift: --keep: KEEP.LST not found; no station is kept\n";

// Standard output is kept line by line; the screen console is kept as one
// text; there is no terminal, so no key is ever there to be read.
class QuietConsole final : public talsift::Console {
 public:
  void WriteConsoleLine(std::string_view text) override {
    lines.emplace_back(text);
    ++row_;
    column_ = 1;
  }
  // The JSON of a real run, or of --why, apart from the screens' lines.
  void WriteUtf8Line(std::string_view text) override {
    utf8_lines.emplace_back(text);
    ++row_;
    column_ = 1;
  }
  void LinesToStandardError() override { lines_to_standard_error = true; }
  void ClearScreen() override { column_ = row_ = 1; }
  void MoveCursorTo(int column, int row) override {
    column_ = column;
    row_ = row;
  }
  int CursorColumn() const override { return column_; }
  int CursorRow() const override { return row_; }
  void ClearToEndOfLine() override {}
  void Write(std::string_view text) override {
    screen.append(text);
    column_ += static_cast<int>(text.size());
  }
  void NewLine() override {
    screen.push_back('\n');
    ++row_;
    column_ = 1;
  }
  // As in an unattended run: what goes to the screen reaches nobody.
  bool HasScreen() const override { return false; }
  std::optional<char> ReadKey() override { return std::nullopt; }
  talsift::CursorShape ReadCursorShape() override { return {}; }
  void HideCursor() override {}
  void SetCursorShape(talsift::CursorShape) override {}
  void Sound(int, int) override {}

  std::vector<std::string> lines;  // wherever they go
  std::vector<std::string> utf8_lines;
  bool lines_to_standard_error = false;
  std::string screen;

 private:
  int column_ = 1, row_ = 1;
};

// --- the input ----------------------------------------------------------

struct Case {
  std::vector<std::string> words;
  std::map<std::string, std::string> files;  // name -> content, before the run
};

Case ParseInput(std::string_view input) {
  std::vector<std::string_view> parts;
  while (parts.size() < 4) {
    const std::size_t at = input.find(kSeparator);
    if (at == std::string_view::npos) break;
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + kSeparator.size());
  }
  parts.push_back(input);

  Case c;
  std::string word;
  for (const char ch : parts[0]) {
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
      if (!word.empty() && c.words.size() < kMaxWords) c.words.push_back(word);
      word.clear();
    } else {
      word.push_back(ch);
    }
  }
  if (!word.empty() && c.words.size() < kMaxWords) c.words.push_back(word);
  static constexpr const char* kNames[] = {nullptr, "OPER.ASC", "LOCKOUT.LST", "OPER.NEW", "OPER.RPT"};
  for (std::size_t i = 1; i < parts.size(); ++i) c.files[kNames[i]] = std::string(parts[i]);
  return c;
}

// --- what the option words ask for --------------------------------------

enum class Outcome {
  kVersion,
  kHelp,
  kWrongTimeSlice,
  kUsage,
  kAgeNotTaken,
  kPreview,
  kNoTerminal,
  kMissingExport,
  kRefusedExport,
  kOldFileRefused,
  kRecordPass
};

struct Expectation {
  Outcome outcome = Outcome::kRecordPass;
  // Every word joined, cut to 255 characters, in capitals: the report's
  // "Parameters: " entry.
  std::string parameter_text;
  // The other words without the long ones, joined, cut and in capitals, as
  // the lines about them name them; the long words as they were given.
  std::string slash_text;
  std::vector<std::string> long_words;
  bool auto_mode = false, report = false, large = false, exclude = false, list = false;
  bool name = false, qth = false;
  int max_age = 20;
  // --keep, which never finds a KEEP.LST here.
  bool keep = false;
  // --max-drop=PCT, the last one given.
  std::optional<int> max_drop;
  // --backup or --backup=N: the OPER.NEW a run replaces is kept.
  bool backup = false;
  // --json on a real run: the run's result on standard output.
  bool json = false;
  // --changes, and the FILE of the last --changes=FILE unless a --changes
  // alone came after it.
  bool changes = false;
  std::optional<std::string> changes_file;
  // Words that match no option: each must be said on standard error.
  std::vector<std::string> stray_words;
};

// A whole number of digits from low to high.
std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  if (text.empty()) return std::nullopt;
  long n = 0;
  for (const char c : text) {
    if (!talsift_fuzz::Digit(talsift_fuzz::Byte(c))) return std::nullopt;
    n = std::min(n * 10 + (c - '0'), 1000L);
  }
  if (n < low || n > high) return std::nullopt;
  return static_cast<int>(n);
}

// A long word in any case: "--" and its name, alone or with "=" and a value.
struct LongWordRead {
  std::string name;  // in small letters, without the value
  bool has_value = false;
  std::string value;
};

LongWordRead ReadLong(std::string_view word) {
  LongWordRead w;
  const std::size_t equals = word.find('=');
  for (const char c : word.substr(0, equals)) {
    w.name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  w.has_value = equals != std::string_view::npos;
  if (w.has_value) w.value = std::string(word.substr(equals + 1));
  return w;
}

// A /D word gives the Max_Age it says: at most 3 characters after the "/D",
// kept by the rule below, all digits.
bool AgeWordTaken(std::string_view word) {
  const std::string_view value = talsift_fuzz::Column(word, 3, 3);
  return word.size() <= 5 && std::string_view("14") <= value && value < std::string_view("99") &&
         value.find_first_not_of("0123456789") == std::string_view::npos;
}

// The value of a /D word: its 1 to 3 characters after "/D", kept when they
// lie from "14" up to, not including, "99" as texts, read as a number.
int MaxAgeOf(std::string_view word) {
  std::string_view value = talsift_fuzz::Column(word, 3, 3);
  if (value < std::string_view("14") || !(value < std::string_view("99"))) value = "20";
  int n = 0;
  for (const char c : value) {
    if (!talsift_fuzz::Digit(talsift_fuzz::Byte(c))) return 20;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The export looks UTF-8: it begins with a byte-order mark, or its first
// 64 KiB hold at least one whole multi-byte sequence and no byte that breaks
// UTF-8 (a sequence cut off by the end of those bytes breaks nothing). The
// lead bytes and the range of the byte after each are those of the
// well-formed sequences of Unicode: no overlong form, no surrogate, nothing
// past U+10FFFF.
bool LooksUtf8(std::string_view file) {
  if (talsift_fuzz::StartsWith(file, "\xEF\xBB\xBF")) return true;
  const std::string_view sample = file.substr(0, 64 * 1024);
  bool whole_sequence = false;
  std::size_t i = 0;
  while (i < sample.size()) {
    const unsigned char lead = talsift_fuzz::Byte(sample[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t following = 0;
    unsigned char low = 0x80, high = 0xBF;  // of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
      following = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      following = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      following = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= following; ++k) {
      if (i + k == sample.size()) return whole_sequence;
      const unsigned char c = talsift_fuzz::Byte(sample[i + k]);
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
    }
    whole_sequence = true;
    i += 1 + following;
  }
  return whole_sequence;
}

// An export that gives no OPER.NEW: the line the screen and the report
// show, and all that standard error ends in.
struct Refusal {
  std::string_view message;
  std::string errors;
};

// True when a column-title line ends in a CR that neither an LF nor the end
// of the file (line ends and Ctrl-Z padding) follows, before the first LF
// of the export's first 64 KiB.
bool TitleEndsInCrAlone(std::string_view asc) {
  asc = asc.substr(0, 64 * 1024);
  std::size_t end = asc.size();
  while (end > 0 && (asc[end - 1] == '\x1A' || asc[end - 1] == '\r' || asc[end - 1] == '\n')) --end;
  const std::size_t first_lf = asc.find('\n');
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < end && i < first_lf; ++i) {
    if (asc[i] != '\r') continue;
    if (i + 1 < end && asc[i + 1] != '\n' && talsift_fuzz::IsColumnTitle(asc.substr(line_start, i - line_start))) {
      return true;
    }
    line_start = i + 1;
  }
  return false;
}

// Looked for in this order: UTF-8 and a title line in CR alone, both at the
// start of the file and with the command that converts it, then the title
// line, then a CR inside it (the line reader has taken off the CR of its
// line end).
std::optional<Refusal> RefusalOf(std::string_view asc) {
  const auto said = [](std::string_view message) { return "talsift: " + std::string(message) + "\n"; };
  if (LooksUtf8(asc)) {
    const bool mark = talsift_fuzz::StartsWith(asc, "\xEF\xBB\xBF");
    return Refusal{kUtf8Export, said(kUtf8Export) + std::string(mark ? kConvertUtf8WithMark : kConvertUtf8)};
  }
  if (TitleEndsInCrAlone(asc)) return Refusal{kCrAlone, said(kCrAlone) + std::string(kConvertCrAlone)};
  for (std::string_view line : talsift_fuzz::SplitLines(asc)) {
    if (!talsift_fuzz::IsColumnTitle(line)) continue;
    if (line.find('\r') != std::string_view::npos) return Refusal{kCrAlone, said(kCrAlone)};
    return std::nullopt;
  }
  return Refusal{kNoTitleLine, said(kNoTitleLine)};
}

// The callsigns of --why=CALLS: every one between the commas gives a key
// once it is in capitals.
bool CallsignsTaken(std::string_view value) {
  for (;;) {
    const std::size_t comma = value.find(',');
    if (talsift_fuzz::CallsignKeyOf(talsift_fuzz::Upper(value.substr(0, comma))).empty()) return false;
    if (comma == std::string_view::npos) return true;
    value.remove_prefix(comma + 1);
  }
}

// What --changes compares with can be read: the OPER.NEW that stands, or
// none; the file given, when it is one of the case's (all regular files).
// A name with a directory in it names none of them here.
std::string OldFileName(const Expectation& e) {
  std::string_view name = e.changes_file ? std::string_view(*e.changes_file) : "OPER.NEW";
  while (talsift_fuzz::StartsWith(name, "./")) name.remove_prefix(2);
  return std::string(name);
}

// A real run makes OPER.BIN, and with /R OPER.RPT, before it reads the
// file.
bool OldFileReadable(const Case& c, const Expectation& e, bool record_pass) {
  if (!e.changes || !e.changes_file) return true;
  const std::string name = OldFileName(e);
  if (record_pass && (name == "OPER.BIN" || (e.report && name == "OPER.RPT"))) return true;
  return c.files.count(name) != 0;
}

// The line on standard error of a file --changes cannot read.
constexpr std::string_view kNoChangesToList = "; no changes to list\n";

Expectation Expect(const Case& c) {
  Expectation e;
  // --version, in any case, answers alone.
  for (const std::string& w : c.words) {
    if (talsift_fuzz::StartsWith(w, "--") && ReadLong(w).name == "--version" && !ReadLong(w).has_value) {
      e.outcome = Outcome::kVersion;
      return e;
    }
  }
  std::string joined;
  for (const std::string& w : c.words) joined += w + " ";
  e.parameter_text = talsift_fuzz::Upper(talsift_fuzz::Trim(std::string_view(joined).substr(0, 255)));
  // The long words are read whole, wherever they stand; the others are
  // joined without them and cut to 255 characters.
  std::string slash_joined;
  bool preview = false;
  for (const std::string& w : c.words) {
    if (!talsift_fuzz::StartsWith(w, "--")) {
      slash_joined += w + " ";
    } else if (const LongWordRead r = ReadLong(w); r.name == "--preview" && !r.has_value) {
      preview = true;  // it counts wherever it stands; /T then never stops the run
    }
  }
  e.slash_text = talsift_fuzz::Upper(talsift_fuzz::Trim(std::string_view(slash_joined).substr(0, 255)));
  const std::string_view text = e.slash_text;
  const std::vector<std::string_view> slash_words = talsift_fuzz::Words(text);
  bool usage = false, json = false, why = false, help = false, wrong_hour = false, only_threads = true;
  std::string last_age_word;
  // A one-character word right behind the first /T, when that /T stands
  // alone, is the hour itself ("/T 5").
  const std::size_t first_t = text.find("/T");
  std::string_view previous;
  std::size_t next_slash = 0;
  // One slash word, in the order of all words; false when it ends the
  // reading (the help screen, a wrong hour).
  const auto slash_word = [&](std::string_view word) {
    const bool is_hour =
        word.size() == 1 && previous == "/T" && static_cast<std::size_t>(previous.data() - text.data()) == first_t;
    previous = word;
    const std::string_view head = word.substr(0, 2);
    if (head == "/A") {
      e.auto_mode = true;
    } else if (head == "/R") {
      e.report = true;
      if (word == "/RL") e.large = true;
    } else if (head == "/B") {
    } else if (head == "/E") {
      e.exclude = true;
    } else if (head == "/L") {
      e.list = true;
    } else if (head == "/N") {
      e.name = true;
    } else if (head == "/Q") {
      e.qth = true;
    } else if (head == "/H" || head == "/?" || word == "-H" || word == "-?" || word == "-HELP") {
      help = true;
      return false;
    } else if (head == "/T") {
      // The hour stands after the first "/T" of the whole text.
      const std::size_t p = text.find("/T");
      if (!preview && talsift_fuzz::TwoLeft(talsift_fuzz::Trim(talsift_fuzz::Column(text, p + 3, 2))) != kHour) {
        wrong_hour = true;
        return false;
      }
    } else if (head == "/D") {
      e.max_age = MaxAgeOf(word);
      last_age_word = std::string(word);
    } else if (!is_hour) {
      e.stray_words.emplace_back(word);
    }
    return true;
  };
  bool reading = true;  // until the help screen or a wrong hour
  for (const std::string& w : c.words) {
    if (!talsift_fuzz::StartsWith(w, "--")) {
      // A word of the text, or one past its cut, which is not read.
      if (next_slash < slash_words.size() && reading) reading = slash_word(slash_words[next_slash]);
      ++next_slash;
      only_threads = false;
      continue;
    }
    e.long_words.push_back(w);
    const LongWordRead r = ReadLong(w);
    only_threads = only_threads && r.name == "--threads";
    if (r.name == "--preview" || r.name == "--json" || r.name == "--help" || r.name == "--keep") {
      if (r.has_value) usage = true;
      if (r.name == "--json" && !r.has_value) json = true;
      if (r.name == "--keep" && !r.has_value) e.keep = true;
      if (r.name == "--help" && !r.has_value && reading) {
        help = true;
        reading = false;
      }
    } else if (r.name == "--changes") {
      e.changes = true;
      if (r.has_value && r.value.empty()) usage = true;
      e.changes_file = r.has_value ? std::optional<std::string>(r.value) : std::nullopt;
    } else if (r.name == "--why") {
      why = true;
      if (r.has_value && !CallsignsTaken(r.value)) usage = true;
    } else if (r.name == "--backup") {
      if (r.has_value && !WholeNumber(r.value, 1, 99)) usage = true;
      e.backup = true;
    } else if (r.name == "--max-drop" || r.name == "--threads") {
      const bool threads = r.name == "--threads";
      const std::optional<int> n =
          r.has_value ? WholeNumber(r.value, threads ? 1 : 0, threads ? 16 : 100) : std::nullopt;
      if (!n) usage = true;
      if (!threads) e.max_drop = n;
    } else {
      usage = true;
    }
  }
  if (help) {
    e.outcome = Outcome::kHelp;
    return e;
  }
  if (usage || (why && !preview) || (why && e.changes)) {
    e.outcome = Outcome::kUsage;
    return e;
  }
  e.json = json && !preview;
  if (wrong_hour) {
    e.outcome = Outcome::kWrongTimeSlice;
    return e;
  }
  if (preview) {
    e.outcome = Outcome::kPreview;
    return e;
  }
  // No word at all, or --threads alone: nothing asked.
  if (only_threads) {
    e.outcome = Outcome::kHelp;
    return e;
  }
  if (e.auto_mode && !last_age_word.empty() && !AgeWordTaken(last_age_word)) {
    e.outcome = Outcome::kAgeNotTaken;
    return e;
  }
  if (!e.auto_mode) {
    e.outcome = Outcome::kNoTerminal;
  } else if (!c.files.count("OPER.ASC")) {
    e.outcome = Outcome::kMissingExport;
  } else if (RefusalOf(c.files.at("OPER.ASC"))) {
    e.outcome = Outcome::kRefusedExport;
  } else if (!OldFileReadable(c, e, true)) {
    e.outcome = Outcome::kOldFileRefused;
  }
  return e;
}

// --- files --------------------------------------------------------------

// One directory per process, under TMPDIR, else /dev/shm (fsync costs
// nothing there), else /tmp; removed at exit when empty.
const std::string& WorkRoot() {
  static char path[4096];
  static const std::string root = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern = base != nullptr && *base ? base : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/talsift-fuzz-XXXXXX";
    Require(pattern.size() < sizeof path && mkdtemp(pattern.data()) != nullptr, "cannot make the work directory",
            pattern);
    pattern.copy(path, pattern.size());
    std::atexit([] { rmdir(path); });
    return pattern;
  }();
  return root;
}

void WriteFile(const std::string& path, std::string_view content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Require(fd >= 0, "cannot create an input file", path);
  while (!content.empty()) {
    const ssize_t n = write(fd, content.data(), content.size());
    Require(n > 0, "cannot write an input file", path);
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  close(fd);
}

std::string ReadFile(const std::string& path) {
  std::string content;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Require(fd >= 0, "cannot read a file the run left", path);
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return content;
}

// Every file of the directory with its content; the directory is emptied.
std::map<std::string, std::string> TakeFiles(const std::string& dir) {
  std::map<std::string, std::string> files;
  DIR* d = opendir(dir.c_str());
  Require(d != nullptr, "cannot list the run directory", dir);
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st {};
    Require(lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode), "not a plain file in the run directory", name);
    files[name] = ReadFile(path);
    unlink(path.c_str());
  }
  closedir(d);
  return files;
}

// --- checking the files -------------------------------------------------

// The CR LF lines of an output file, which must end in CR LF when not empty.
std::vector<std::string_view> CrLfLines(std::string_view file, const char* what) {
  std::vector<std::string_view> lines;
  Require(file.empty() || (file.size() >= 2 && file.substr(file.size() - 2) == "\r\n"),
          "output file does not end in CR LF", what);
  while (!file.empty()) {
    const std::size_t lf = file.find('\n');
    Require(lf != std::string_view::npos && lf > 0 && file[lf - 1] == '\r', "LF without CR in an output file", what);
    lines.push_back(file.substr(0, lf - 1));
    file.remove_prefix(lf + 1);
  }
  return lines;
}

std::string Header(bool large) { return std::string(kHeaderStart) + (large ? " [L]" : " [S]"); }

std::string ParameterEntry(const Expectation& e) {
  return std::string(talsift_fuzz::Trim(std::string_view("Parameters: " + e.parameter_text).substr(0, 255)));
}

// The settled lockout list: the calls that take part, or none when the list
// switches Exclude_Mode off.
std::vector<std::string> LockoutOf(const Case& c, const Expectation& e) {
  if (!e.exclude || !c.files.count("LOCKOUT.LST")) return {};
  return talsift_fuzz::LockoutCalls(c.files.at("LOCKOUT.LST"));
}

// The five lines every report of a run past the options begins with.
void CheckReportFrame(const std::vector<std::string_view>& lines, const Expectation& e, bool exclude_on,
                      std::string_view file) {
  Require(lines.size() >= 5, "report without its opening lines", file);
  Require(lines[0] == Header(e.large), "report header", lines[0]);
  Require(lines[1] == ParameterEntry(e), "report parameter entry", lines[1]);
  Require(lines[2] == " ", "no line of one space after the first entry", file);
  Require(lines[3] == (exclude_on ? "-Exclude-Mode=ON" : "-Exclude-Mode OFF"), "exclude entry", lines[3]);
  Require(lines[4] == " ", "no line of one space after the exclude entry", file);
}

bool IsRejectionEntry(std::string_view entry) {
  for (std::string_view p : talsift_fuzz::kRejectionPrefixes) {
    if (talsift_fuzz::StartsWith(entry, p)) return true;
  }
  return false;
}

std::uint64_t CountAfter(const std::vector<std::string>& lines, std::string_view label, const char* what) {
  for (const std::string& l : lines) {
    if (!talsift_fuzz::StartsWith(l, label)) continue;
    const std::string digits = l.substr(label.size());
    Require(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos, what, l);
    return std::stoull(digits);
  }
  talsift_fuzz::Broken(what, label);
}

// A saved line matches a record line when the check chain could have made
// it from it: the same length and the same bytes outside Name and QTH (the
// whole line the same when the cleaning is off).
bool CouldComeFrom(std::string_view saved, std::string_view record, const Expectation& e) {
  if (!e.name && !e.qth) return saved == record;
  if (saved.size() != record.size()) return false;
  const std::size_t head = std::min(saved.size(), talsift_fuzz::kMaxLine);
  if (saved.substr(head) != record.substr(head)) return false;
  const std::string_view a = saved.substr(0, head), b = record.substr(0, head);
  if (talsift_fuzz::FixedColumnsDiffer(a, b)) return false;
  if (!e.name && talsift_fuzz::Column(a, 14, 21) != talsift_fuzz::Column(b, 14, 21)) return false;
  if (!e.qth && talsift_fuzz::Column(a, 36, 78) != talsift_fuzz::Column(b, 36, 78)) return false;
  return true;
}

// The lines after the column-title line are the records; without the
// cleaning the rules alone say which of them stay, unless a date lies 32768
// days or more away or the lockout list is past its room.
struct RulesVerdict {
  std::optional<std::string_view> title;
  std::vector<std::string_view> records;
  std::optional<std::vector<std::string_view>> kept;
  std::size_t empty_lines = 0;
  std::vector<std::string> every_lockout_call;  // with /E and a list in force
};

std::int64_t Today() {
  static const std::int64_t today = [] {
    std::int64_t day = 0;
    talsift_fuzz::ValidDateKey("20261222", day);
    return day;
  }();
  return today;
}

RulesVerdict JudgeByRules(const Case& c, const Expectation& e) {
  RulesVerdict v;
  for (std::string_view line : talsift_fuzz::SplitLines(c.files.at("OPER.ASC"))) {
    if (v.title) {
      v.records.push_back(line);
    } else if (talsift_fuzz::IsColumnTitle(line)) {
      v.title = line;
    }
  }
  const std::vector<std::string> lockout = LockoutOf(c, e);
  const bool exclude_on = !lockout.empty();
  if (exclude_on) v.every_lockout_call = talsift_fuzz::LockoutCalls(c.files.at("LOCKOUT.LST"), SIZE_MAX);
  bool complete = !e.name && !e.qth && !(exclude_on && v.every_lockout_call.size() >= 499);
  std::vector<std::string_view> kept;
  std::set<std::string, std::less<>> keys;
  for (std::string_view record : v.records) {
    v.empty_lines += record.empty();
    const std::string_view head = record.substr(0, talsift_fuzz::kMaxLine);
    const talsift_fuzz::Age age = talsift_fuzz::AgeOf(head, Today(), e.max_age);
    if (age == talsift_fuzz::Age::kOpen) complete = false;
    if (age != talsift_fuzz::Age::kYoung) continue;
    const std::string_view key = talsift_fuzz::CallsignKeyOf(head);
    if (!talsift_fuzz::PlausibleCallsign(key) || talsift_fuzz::Contains(lockout, key)) continue;
    if (!keys.insert(std::string(key)).second) continue;
    kept.push_back(record);
  }
  if (complete) v.kept = std::move(kept);
  return v;
}

// The records of the OPER.NEW that stands: its lines after the first, a
// last one without its line end among them; none without a first line end.
std::optional<std::uint64_t> StandingRecords(const Case& c) {
  const auto file = c.files.find("OPER.NEW");
  if (file == c.files.end()) return std::nullopt;
  const std::string_view text = file->second;
  const std::size_t first_end = text.find('\n');
  if (first_end == std::string_view::npos) return 0;
  const std::string_view rest = text.substr(first_end + 1);
  return static_cast<std::uint64_t>(std::count(rest.begin(), rest.end(), '\n')) +
         (!rest.empty() && rest.back() != '\n');
}

// What the drop guard says when a run of these counts stops (empty when it
// goes on): first its own drops against the limit, then the records the new
// OPER.NEW would hold against the OPER.NEW that stands. Both limits are
// exact; the share of the drops is rounded up to a whole percent.
std::string GuardReason(std::uint64_t processed, std::uint64_t saved, std::optional<std::uint64_t> standing,
                        int max_drop) {
  const std::uint64_t dropped = processed - saved, limit = static_cast<std::uint64_t>(max_drop);
  const std::string tail = "; OPER.NEW left as it was";
  if (dropped * 100 > limit * processed) {
    return std::to_string((dropped * 100 + processed - 1) / processed) +
           " % of the records would be dropped, more than --max-drop=" + std::to_string(max_drop) + tail;
  }
  const std::uint64_t share = 100 - limit;
  if (!standing || saved * 100 >= share * *standing) return {};
  const auto records = [](std::uint64_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); };
  return "the new OPER.NEW would hold " + records(saved) + ", fewer than " + std::to_string(share) + " % of the " +
         records(*standing) + " it holds now (--max-drop=" + std::to_string(max_drop) + ")" + tail;
}

// The listing of --changes after a run: its heading, and the counts of its
// end, whose new, changed and unchanged stations are those of the new
// OPER.NEW (its callsign columns as written, each once), and whose gone,
// changed and unchanged ones are no more than the old file's lines. With
// --json the stations are JSON lines on standard output, their counts in
// the summary line before the run's result.
void CheckChanges(const Case& c, const Expectation& e, const std::vector<std::string_view>& kept,
                  const std::vector<std::string>& listing, const std::vector<std::string>& json_lines) {
  const bool none = !e.changes_file && !c.files.count("OPER.NEW");
  unsigned long long added = 0, gone = 0, changed = 0, unchanged = 0;
  std::string counts;
  if (e.json) {
    const auto summary = std::find_if(json_lines.begin(), json_lines.end(), [](const std::string& l) {
      return talsift_fuzz::StartsWith(l, "{\"summary\":");
    });
    Require(summary != json_lines.end(), "no summary line of --changes --json", "");
    counts = *summary;
    Require(std::sscanf(counts.c_str(), "{\"summary\":{\"new\":%llu,\"gone\":%llu,\"changed\":%llu,\"unchanged\":%llu",
                        &added, &gone, &changed, &unchanged) == 4,
            "counts of --changes --json", counts);
  } else {
    // The name as given, its controls as '?'.
    std::string shown = e.changes_file.value_or("OPER.NEW");
    for (char& ch : shown) {
      if (talsift_fuzz::Byte(ch) < 32 || ch == 127) ch = '?';
    }
    Require(!listing.empty() && listing[0] == (none ? std::string("No OPER.NEW stands: every station is new.")
                                                    : "Changes against " + shown + ", station by station:"),
            "no heading of --changes", listing.empty() ? "" : listing[0]);
    const auto line = std::find_if(listing.begin(), listing.end(),
                                   [](const std::string& l) { return talsift_fuzz::StartsWith(l, "Stations: "); });
    Require(line != listing.end(), "no counts at the end of --changes", "");
    counts = *line;
    Require(std::sscanf(counts.c_str(), "Stations: %llu new, %llu gone, %llu changed, %llu unchanged", &added, &gone,
                        &changed, &unchanged) == 4,
            "counts of --changes", counts);
  }
  std::set<std::string, std::less<>> stations;
  for (std::string_view line : kept) stations.emplace(talsift_fuzz::Trim(talsift_fuzz::Column(line, 1, 12)));
  Require(added + changed + unchanged == stations.size(), "--changes counts other stations than OPER.NEW's", counts);
  const auto old = c.files.find(OldFileName(e));
  if (!none && old != c.files.end()) {
    Require(gone + changed + unchanged <=
                static_cast<std::size_t>(std::count(old->second.begin(), old->second.end(), '\n')) + 1,
            "--changes counts more old stations than the old file has lines", counts);
  }
  if (none) Require(gone + changed + unchanged == 0, "--changes without an old file finds old stations", counts);
}

void CheckRecordPass(const Case& c, const Expectation& e, const std::map<std::string, std::string>& after,
                     const QuietConsole& console) {
  const std::vector<std::string> lockout = LockoutOf(c, e);
  const bool exclude_on = !lockout.empty();
  const RulesVerdict rules = JudgeByRules(c, e);
  const std::optional<std::string_view>& title = rules.title;
  const std::vector<std::string_view>& records = rules.records;

  const std::uint64_t processed = CountAfter(console.lines, "                Processed Records = ", "processed count");
  const std::uint64_t saved = CountAfter(console.lines, "                Saved Records     = ", "saved count");
  // The reload hint ends the run's screens; with --changes, the listing
  // follows them.
  const auto hint =
      std::find(console.lines.begin(), console.lines.end(), "       Now execute RELOAD OPER OPER.NEW TALSIFT.DAT");
  Require(hint != console.lines.end() && (e.changes || hint + 1 == console.lines.end()), "no reload hint at the end",
          c.files.at("OPER.ASC"));
  Require(processed == records.size(), "processed count is not the number of record lines", c.files.at("OPER.ASC"));
  // A run the drop guard let through is within both of its limits.
  if (e.max_drop) {
    Require(GuardReason(processed, saved, StandingRecords(c), *e.max_drop).empty(),
            "a run over its --max-drop limit replaced OPER.NEW", c.files.at("OPER.ASC"));
  }

  Require(after.count("OPER.NEW") == 1, "no OPER.NEW after the record loop", c.files.at("OPER.ASC"));
  const std::string& oper_new = after.at("OPER.NEW");
  const std::vector<std::string_view> new_lines = CrLfLines(oper_new, "OPER.NEW");
  Require(title.has_value(), "record loop without a column-title line", c.files.at("OPER.ASC"));
  Require(!new_lines.empty() && new_lines[0] == *title, "OPER.NEW does not begin with the title line", oper_new);
  Require(new_lines.size() == saved + 1, "OPER.NEW is not the title line and the saved records", oper_new);
  Require(saved <= processed, "more records saved than processed", oper_new);

  // Each saved line comes from a record line, in input order, and is one the
  // rules let through.
  std::vector<std::string_view> kept(new_lines.begin() + (new_lines.empty() ? 0 : 1), new_lines.end());
  std::set<std::string, std::less<>> keys;
  std::size_t next = 0;
  for (std::string_view line : kept) {
    while (next < records.size() && !CouldComeFrom(line, records[next], e)) ++next;
    Require(next < records.size(), "saved line that no record line (in order) can give", line);
    ++next;
    const std::string_view head = line.substr(0, talsift_fuzz::kMaxLine);
    const std::string_view key = talsift_fuzz::CallsignKeyOf(head);
    Require(talsift_fuzz::PlausibleCallsign(key), "saved record with an invalid callsign key", line);
    Require(keys.insert(std::string(key)).second, "callsign key saved twice", line);
    Require(!talsift_fuzz::Contains(lockout, key), "locked-out callsign saved", line);
    Require(talsift_fuzz::AgeOf(head, Today(), e.max_age) != talsift_fuzz::Age::kTooOld, "saved record too old", line);
    if (e.name) {
      if (const char* fault = talsift_fuzz::NameColumnFault(head)) talsift_fuzz::Broken(fault, line);
    }
    if (e.qth) {
      if (const char* fault = talsift_fuzz::QthColumnFault(head)) talsift_fuzz::Broken(fault, line);
    }
  }

  if (rules.kept) Require(kept == *rules.kept, "saved records are not those the rules keep", c.files.at("OPER.ASC"));
  if (e.changes) CheckChanges(c, e, kept, std::vector<std::string>(hint + 1, console.lines.end()), console.utf8_lines);
  const std::size_t empty_lines = rules.empty_lines;
  const std::vector<std::string>& every_lockout_call = rules.every_lockout_call;

  if (e.list) {
    Require(after.count("OPER.LST") == 1, "no OPER.LST with /L", c.files.at("OPER.ASC"));
    std::vector<std::string_view> calls;
    for (std::string_view line : kept) calls.push_back(talsift_fuzz::FirstWord(line.substr(0, talsift_fuzz::kMaxLine)));
    Require(CrLfLines(after.at("OPER.LST"), "OPER.LST") == calls, "OPER.LST is not the saved callsigns",
            after.at("OPER.LST"));
  }

  if (!e.report) return;
  Require(after.count("OPER.RPT") == 1, "no OPER.RPT with /R", c.files.at("OPER.ASC"));
  const std::string& report = after.at("OPER.RPT");
  const std::vector<std::string_view> entries = CrLfLines(report, "OPER.RPT");
  CheckReportFrame(entries, e, exclude_on, report);
  Require(entries.size() >= 7, "report without its count lines", report);
  Require(entries[entries.size() - 2] == "Processed Records = " + std::to_string(processed), "processed line", report);
  Require(entries.back() == "Saved Records     = " + std::to_string(saved), "saved line", report);
  std::uint64_t rejections = 0;
  for (std::size_t i = 5; i + 2 < entries.size(); ++i) {
    const std::string_view entry = entries[i];
    Require(entry.size() <= talsift_fuzz::kMaxEntry, "report entry over 77 characters", entry);
    if (IsRejectionEntry(entry)) {
      ++rejections;
      continue;
    }
    Require(talsift_fuzz::StartsWith(entry, "Datum_Greg ! "), "report entry of no known kind", entry);
    Require(i + 3 < entries.size() && talsift_fuzz::StartsWith(entries[i + 1], talsift_fuzz::kAgePrefix),
            "date entry not followed by the age entry", report);
  }
  // Dropped without an entry: empty lines, names under 2 characters, and
  // locked-out calls in the small report.
  std::uint64_t silent_at_most = empty_lines;
  for (std::string_view record : records) {
    if (record.empty()) continue;
    const std::string_view head = record.substr(0, talsift_fuzz::kMaxLine);
    const bool short_name = e.name && talsift_fuzz::Trim(talsift_fuzz::Column(head, 14, 21)).size() < 2;
    const bool locked = !e.large && talsift_fuzz::Contains(every_lockout_call, talsift_fuzz::CallsignKeyOf(head));
    silent_at_most += short_name || locked;
  }
  Require(saved + rejections <= processed, "more saved and reported records than processed", report);
  Require(processed - saved - rejections <= silent_at_most, "records dropped without a trace", report);
  if (!e.name && (e.large || !exclude_on)) {
    Require(processed == saved + rejections + empty_lines, "processed is not saved plus dropped", report);
  }
}

// The drop guard's line at the end of standard error, when it is there: the
// reason of a run whose record loop saved some number of the records (the
// number the rules give, when they can say), with the program's name before
// it. Empty when standard error does not end in one.
std::string GuardLine(const Case& c, const Expectation& e, std::string_view errors) {
  if (e.outcome != Outcome::kRecordPass || !e.max_drop) return {};
  const RulesVerdict rules = JudgeByRules(c, e);
  const std::uint64_t processed = rules.records.size();
  const std::optional<std::uint64_t> standing = StandingRecords(c);
  std::uint64_t saved = rules.kept ? rules.kept->size() : 0;
  const std::uint64_t last = rules.kept ? saved : processed;
  for (; saved <= last; ++saved) {
    const std::string reason = GuardReason(processed, saved, standing, *e.max_drop);
    if (reason.empty()) continue;
    const std::string line = "talsift: " + reason + "\n";
    if (errors.ends_with(line)) return line;
  }
  return {};
}

// Standard error: what the outcome says, after lines about the option
// words, what /E says of LOCKOUT.LST and what --keep says of KEEP.LST;
// nothing at all for a stop in the options.
// The last line of standard error when it is the one on a file --changes
// cannot read (its name and the system's cause in it), or nothing.
std::string OldFileLine(std::string_view errors) {
  if (!errors.ends_with(kNoChangesToList)) return {};
  const std::size_t start = errors.rfind('\n', errors.size() - 2);
  const std::string_view line = errors.substr(start == std::string_view::npos ? 0 : start + 1);
  return talsift_fuzz::StartsWith(line, "talsift: ") ? std::string(line) : std::string();
}

void CheckErrors(const Case& c, const Expectation& e, std::string_view errors) {
  switch (e.outcome) {
    case Outcome::kVersion:
    case Outcome::kHelp:
    case Outcome::kWrongTimeSlice:
      Require(errors.empty(), "standard error of a stop in the options", errors);
      return;
    case Outcome::kUsage:
      // One line, about a long word, and nothing else.
      Require(talsift_fuzz::StartsWith(errors, "talsift: --") && errors.find('\n') == errors.size() - 1,
              "standard error of a long word given wrongly", errors);
      return;
    case Outcome::kAgeNotTaken:
      // One line, about the /D word, and nothing else.
      Require(talsift_fuzz::StartsWith(errors, "talsift: /D") && errors.find('\n') == errors.size() - 1 &&
                  errors.ends_with("; nothing done\n"),
              "standard error of a /D that /A does not take", errors);
      return;
    case Outcome::kPreview:
    case Outcome::kNoTerminal:
    case Outcome::kMissingExport:
    case Outcome::kRefusedExport:
    case Outcome::kOldFileRefused:
    case Outcome::kRecordPass:
      break;
  }
  const bool has_export = c.files.count("OPER.ASC") != 0;
  const std::optional<Refusal> refusal = has_export ? RefusalOf(c.files.at("OPER.ASC")) : std::nullopt;
  std::string tail;
  switch (e.outcome) {
    case Outcome::kNoTerminal:
      tail = kNoTerminal;
      break;
    case Outcome::kMissingExport:
      tail = kMissingExportError;
      break;
    case Outcome::kPreview:
      tail = !has_export ? std::string(kMissingExportError) : refusal ? refusal->errors : std::string();
      if (tail.empty() && !OldFileReadable(c, e, false)) tail = OldFileLine(errors);
      break;
    case Outcome::kOldFileRefused:
      tail = OldFileLine(errors);
      break;
    case Outcome::kRefusedExport:
      tail = refusal->errors;
      break;
    default:
      tail = GuardLine(c, e, errors);
      break;
  }
  Require(errors.ends_with(tail), "standard error does not end as the outcome says", errors);
  std::string_view said = errors.substr(0, errors.size() - tail.size());
  // Before it, with --keep, that there is no KEEP.LST.
  if (e.keep) {
    Require(said.ends_with(kNoKeepList), "standard error does not say that KEEP.LST is missing", errors);
    said.remove_suffix(kNoKeepList.size());
  }
  // Before that, with /E, what the run made of LOCKOUT.LST.
  if (e.exclude) {
    const auto list = c.files.find("LOCKOUT.LST");
    const std::string lockout = talsift_fuzz::LockoutWarnings(list == c.files.end() ? nullptr : &list->second);
    Require(said.ends_with(lockout), "standard error does not hold what /E says of LOCKOUT.LST", errors);
    said.remove_suffix(lockout.size());
  }
  // Every other line is about a word of ParameterText (or its cut), and
  // every word that matches no option has its line.
  std::vector<std::string_view> lines;
  while (!said.empty()) {
    const std::size_t lf = said.find('\n');
    Require(lf != std::string_view::npos, "standard error without a line end", errors);
    const std::string_view line = said.substr(0, lf);
    said.remove_prefix(lf + 1);
    Require(talsift_fuzz::StartsWith(line, "talsift: "), "standard error line without the program's name", line);
    lines.push_back(line.substr(9));
  }
  // A line repeats a word with its control characters as '?': the bytes 0
  // to 31, 127 and 128 to 159, as the fuzz console takes the words.
  const auto shown = [](std::string_view word) {
    std::string text(word);
    for (char& ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) ch = '?';
    }
    return text;
  };
  std::vector<std::string> words;
  for (std::string_view w : talsift_fuzz::Words(e.slash_text)) words.push_back(shown(w));
  for (std::string_view w : e.long_words) words.push_back(shown(w));
  for (std::string_view line : lines) {
    if (line == "the words other than the long ones (--) are longer than 255 characters; the rest is ignored") continue;
    const bool about_a_word = std::any_of(words.begin(), words.end(), [&](std::string_view w) {
      return line.size() > w.size() + 2 && talsift_fuzz::StartsWith(line, w) && line.substr(w.size(), 2) == ": ";
    });
    Require(about_a_word, "standard error line about no word of the command line", line);
  }
  for (const std::string& word : e.stray_words) {
    // A word right behind a bare /T lends its first characters to the hour
    // of /T, and its line says so instead.
    const std::string said_line = shown(word) + ": not an option, ignored";
    const std::string lent_line = shown(word) + ": only ";
    const bool found = std::any_of(lines.begin(), lines.end(), [&](std::string_view line) {
      return talsift_fuzz::StartsWith(line, said_line) || talsift_fuzz::StartsWith(line, lent_line);
    });
    Require(found, "a word that is no option not said", word);
  }
}

// Standard output of a real run: with --json its result as the last line,
// after what --changes lists, the lines of the screens moved to standard
// error; the run's counts, and the stop line with the exit code for every
// end but a run that did its job. Without --json, no JSON. A help screen
// or a word not taken is no run.
void CheckResult(const Case& c, const Expectation& e, int code, const QuietConsole& console,
                 const std::string& guard_line) {
  const bool run = e.outcome != Outcome::kVersion && e.outcome != Outcome::kHelp && e.outcome != Outcome::kUsage &&
                   e.outcome != Outcome::kAgeNotTaken && e.outcome != Outcome::kPreview;
  if (!run) return;
  if (!e.json) {
    Require(console.utf8_lines.empty() && !console.lines_to_standard_error, "JSON from a run without --json", "");
    return;
  }
  Require(console.lines_to_standard_error, "the screens of a run with --json on standard output", "");
  Require(!console.utf8_lines.empty(), "no result line from a run with --json", "");
  // Before it, nothing but what --changes lists: its stations and their
  // summary.
  for (std::size_t i = 0; i + 1 < console.utf8_lines.size(); ++i) {
    const std::string& line = console.utf8_lines[i];
    Require(line.starts_with("{\"change\":") || line.starts_with("{\"summary\":"),
            "a line before the result of a run with --json", line);
  }
  const std::string& result = console.utf8_lines.back();
  std::string stopped;
  switch (e.outcome) {
    case Outcome::kWrongTimeSlice:
      stopped = kWrongTimeSlice;
      break;
    case Outcome::kNoTerminal:
      stopped = kNoTerminal.substr(9, kNoTerminal.size() - 10);
      break;
    case Outcome::kMissingExport:
      stopped = kMissingExport;
      break;
    case Outcome::kRefusedExport:
      stopped = RefusalOf(c.files.at("OPER.ASC"))->message;
      break;
    default:
      if (!guard_line.empty()) stopped = guard_line.substr(9, guard_line.size() - 10);
      break;
  }
  std::string counts = "{\"processed\":0,\"saved\":0,";
  if (e.outcome == Outcome::kRecordPass && guard_line.empty()) {
    counts = "{\"processed\":" +
             std::to_string(CountAfter(console.lines, "                Processed Records = ", "processed count")) +
             ",\"saved\":" +
             std::to_string(CountAfter(console.lines, "                Saved Records     = ", "saved count")) + ",";
  } else if (!guard_line.empty()) {
    counts = "{\"processed\":" + std::to_string(JudgeByRules(c, e).records.size()) + ",";
  }
  Require(result.starts_with(counts), "the counts of the run's result", result);
  Require(result.find(",\"reasons\":{\"empty_line\":") != std::string::npos, "no counts by reason in the result",
          result);
  Require((result.find("\"kept_by_list\":") != std::string::npos) == e.keep, "kept_by_list in the result", result);
  if (stopped.empty()) {
    Require(code == 0 && result.find("\"stopped\"") == std::string::npos,
            "a stop in the result of a run that did its job", result);
  } else {
    Require(result.ends_with(",\"stopped\":\"" + stopped + "\",\"exit_code\":" + std::to_string(code) + "}"),
            "the stop of the run's result", result);
  }
}

void CheckRun(const Case& c, const Expectation& e, int code, const std::map<std::string, std::string>& after,
              const QuietConsole& console, std::string_view errors) {
  const auto unchanged = [&](const char* name) {
    const auto before = c.files.find(name);
    const auto now = after.find(name);
    if (before == c.files.end()) return now == after.end();
    return now != after.end() && now->second == before->second;
  };
  const bool has_export = c.files.count("OPER.ASC") != 0;
  const std::string guard_line = GuardLine(c, e, errors);
  const bool guarded = !guard_line.empty();
  const int expected_code = e.outcome == Outcome::kHelp             ? 1
                            : e.outcome == Outcome::kNoTerminal     ? 64
                            : e.outcome == Outcome::kUsage          ? 64
                            : e.outcome == Outcome::kAgeNotTaken    ? 64
                            : e.outcome == Outcome::kRefusedExport  ? 65
                            : e.outcome == Outcome::kMissingExport  ? 66
                            : e.outcome == Outcome::kOldFileRefused ? 66
                            : e.outcome == Outcome::kPreview        ? (!has_export                         ? 66
                                                                       : RefusalOf(c.files.at("OPER.ASC")) ? 65
                                                                       : !OldFileReadable(c, e, false)     ? 66
                                                                                                           : 0)
                            : guarded                               ? 65
                                                                    : 0;
  Require(code == expected_code, "exit code", std::to_string(code));
  CheckErrors(c, e, errors);
  // The one generation there can be: no other stands before the run.
  const bool kept = e.backup && e.outcome == Outcome::kRecordPass && !guarded && c.files.count("OPER.NEW") != 0;
  CheckResult(c, e, code, console, guard_line);
  for (const auto& [name, content] : after) {
    Require(name == "OPER.ASC" || name == "LOCKOUT.LST" || name == "OPER.NEW" || name == "OPER.LST" ||
                name == "OPER.RPT" || (kept && name == "OPER.NEW.~1~"),
            "stray file after the run", name);
  }
  if (kept) {
    Require(after.count("OPER.NEW.~1~") && after.at("OPER.NEW.~1~") == c.files.at("OPER.NEW"),
            "the replaced OPER.NEW not kept as OPER.NEW.~1~", "");
  }
  Require(unchanged("OPER.ASC") && unchanged("LOCKOUT.LST"), "an input file changed",
          c.files.count("OPER.ASC") ? c.files.at("OPER.ASC") : "");
  if (e.outcome != Outcome::kRecordPass) Require(unchanged("OPER.NEW"), "OPER.NEW changed by a run that stopped", "");

  if (e.outcome == Outcome::kUsage || e.outcome == Outcome::kPreview || e.outcome == Outcome::kAgeNotTaken) {
    Require(after == c.files, "a preview, a wrong long word or a /D not taken changed the directory", "");
    // A long word given wrongly stops before anything is shown, a /D that /A
    // does not take below the banner, before the summary of the settings.
    if (e.outcome == Outcome::kUsage) {
      Require(console.lines.empty() && console.screen.empty(), "the screen of a long word given wrongly",
              console.screen);
    }
    if (e.outcome == Outcome::kAgeNotTaken) {
      const bool summary = std::any_of(console.lines.begin(), console.lines.end(), [](const std::string& line) {
        return talsift_fuzz::StartsWith(line, "Auto_Mode") || talsift_fuzz::StartsWith(line, "Max_Age");
      });
      Require(!console.lines.empty() && !summary, "the screen of a /D that /A does not take", console.screen);
    }
    return;
  }
  if (guarded) {
    // The old OPER.NEW, no list, and the reason in place of the counts.
    Require(unchanged("OPER.NEW") && !after.count("OPER.LST"), "files after a run over its --max-drop limit", "");
    Require(console.lines.empty() || console.lines.back() != "       Now execute RELOAD OPER OPER.NEW TALSIFT.DAT",
            "reload hint after a run over its --max-drop limit", "");
    if (e.report) {
      const std::vector<std::string_view> entries = CrLfLines(after.at("OPER.RPT"), "OPER.RPT");
      const std::string reason = guard_line.substr(9);
      Require(!entries.empty() && std::string(entries.back()) + "\n" == reason, "report of the drop guard",
              after.at("OPER.RPT"));
    }
    return;
  }
  switch (e.outcome) {
    case Outcome::kUsage:
    case Outcome::kAgeNotTaken:
    case Outcome::kPreview:
      return;
    case Outcome::kVersion:
    case Outcome::kHelp:
      Require(unchanged("OPER.RPT") && !after.count("OPER.LST"), "files touched by a run that only informs", "");
      return;
    case Outcome::kWrongTimeSlice: {
      Require(!after.count("OPER.LST"), "OPER.LST after a wrong time slice", "");
      if (!e.report) {
        Require(unchanged("OPER.RPT"), "OPER.RPT changed without /R", "");
        return;
      }
      const std::string line = std::string(kWrongTimeSlice) + "\r\n";
      const std::string expected =
          c.files.count("OPER.RPT") ? c.files.at("OPER.RPT") + line : Header(e.large) + "\r\n" + line + " \r\n";
      Require(after.count("OPER.RPT") && after.at("OPER.RPT") == expected, "report of a wrong time slice",
              after.count("OPER.RPT") ? after.at("OPER.RPT") : "");
      return;
    }
    case Outcome::kNoTerminal:
    case Outcome::kMissingExport:
    case Outcome::kRefusedExport:
    case Outcome::kOldFileRefused:
    case Outcome::kRecordPass:
      break;
  }
  const bool exclude_on = !LockoutOf(c, e).empty();
  if (!e.report) Require(unchanged("OPER.RPT"), "OPER.RPT changed without /R", "");
  if (e.outcome == Outcome::kNoTerminal) {
    Require(!after.count("OPER.LST"), "OPER.LST after a stop at the prompt", "");
    Require(unchanged("OPER.RPT"), "OPER.RPT changed by a stop at the prompt", "");
    return;
  }
  if (e.outcome == Outcome::kRefusedExport) {
    const std::string_view message = RefusalOf(c.files.at("OPER.ASC"))->message;
    Require(!after.count("OPER.LST"), "OPER.LST left after a refused export", std::string(message));
    Require(console.screen.find(message) != std::string::npos, "no message on a refused export", console.screen);
    Require(console.lines.empty() || console.lines.back() != "       Now execute RELOAD OPER OPER.NEW TALSIFT.DAT",
            "reload hint after a refused export", c.files.at("OPER.ASC"));
    if (e.report) {
      const std::vector<std::string_view> entries = CrLfLines(after.at("OPER.RPT"), "OPER.RPT");
      CheckReportFrame(entries, e, exclude_on, after.at("OPER.RPT"));
      Require(entries.size() == 6 && entries[5] == message, "report of a refused export", after.at("OPER.RPT"));
    }
    return;
  }
  if (e.outcome == Outcome::kOldFileRefused) {
    Require(!after.count("OPER.LST"), "OPER.LST left when --changes has no file to read", "");
    Require(console.screen.find(kNoChangesToList.substr(0, kNoChangesToList.size() - 1)) != std::string::npos,
            "no message when --changes has no file to read", console.screen);
    Require(console.lines.empty() || console.lines.back() != "       Now execute RELOAD OPER OPER.NEW TALSIFT.DAT",
            "reload hint when --changes has no file to read", "");
    if (e.report) {
      const std::vector<std::string_view> entries = CrLfLines(after.at("OPER.RPT"), "OPER.RPT");
      CheckReportFrame(entries, e, exclude_on, after.at("OPER.RPT"));
      Require(entries.size() == 6 && entries[5].ends_with(kNoChangesToList.substr(0, kNoChangesToList.size() - 1)),
              "report when --changes has no file to read", after.at("OPER.RPT"));
    }
    return;
  }
  if (e.outcome == Outcome::kMissingExport) {
    Require(!after.count("OPER.LST"), "OPER.LST left when OPER.ASC is missing", "");
    Require(console.screen.find(kMissingExport) != std::string::npos, "no missing-export message", console.screen);
    if (e.report) {
      const std::vector<std::string_view> entries = CrLfLines(after.at("OPER.RPT"), "OPER.RPT");
      CheckReportFrame(entries, e, exclude_on, after.at("OPER.RPT"));
      Require(entries.size() == 6 && entries[5] == kMissingExport, "report when OPER.ASC is missing",
              after.at("OPER.RPT"));
    }
    return;
  }
  Require(after.count("OPER.LST") == (e.list ? 1u : 0u), "OPER.LST present without /L", "");
  CheckRecordPass(c, e, after, console);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string home = [] {
    char cwd[4096];
    Require(getcwd(cwd, sizeof cwd) != nullptr, "cannot read the working directory", "");
    return std::string(cwd);
  }();
  const std::string dir = WorkRoot() + "/run";

  const Case c = ParseInput(std::string_view(reinterpret_cast<const char*>(data), size));
  const Expectation e = Expect(c);

  Require(mkdir(dir.c_str(), 0700) == 0, "cannot make the run directory", dir);
  for (const auto& [name, content] : c.files) WriteFile(dir + "/" + name, content);

  QuietConsole console;
  const talsift::FixedClock clock(kNow);
  char* error_text = nullptr;
  std::size_t error_size = 0;
  std::FILE* errors = open_memstream(&error_text, &error_size);
  const std::vector<std::string_view> parameters(c.words.begin(), c.words.end());
  Require(chdir(dir.c_str()) == 0, "cannot enter the run directory", dir);
  const int code = talsift::RunTalsift(parameters, console, clock, errors);
  // Back home first: a broken invariant leaves its crash file there.
  Require(chdir(home.c_str()) == 0, "cannot go back to the working directory", home);
  std::fclose(errors);
  const std::string error_copy(error_text, error_size);
  free(error_text);

  const std::map<std::string, std::string> after = TakeFiles(dir);
  rmdir(dir.c_str());
  CheckRun(c, e, code, after, console, error_copy);
  return 0;
}
