// The record rules restated on plain strings, for the fuzz targets'
// invariants. Written from the rules of the export format and the checks, not
// from the check code, so that a fault there cannot hide itself here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace talsift_fuzz {

// Prints what broke and the text it broke on (bytes outside printable ASCII
// as \xNN), then aborts so that libFuzzer keeps the input.
[[noreturn]] inline void Broken(const char* what, std::string_view text) {
  std::fprintf(stderr, "\nINVARIANT BROKEN: %s\n  text (%zu bytes): \"", what, text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 32 && c < 127 && c != '\\' && c != '"') {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02X", c);
    }
  }
  std::fprintf(stderr, "\"\n");
  std::abort();
}

inline void Require(bool holds, const char* what, std::string_view text) {
  if (!holds) Broken(what, text);
}

// --- texts --------------------------------------------------------------

inline constexpr std::size_t kMaxLine = 255;
inline constexpr std::size_t kMaxEntry = 77;

// Columns p to p+n-1 (1-based) of a line, shorter or empty past its end.
inline std::string_view Column(std::string_view line, std::size_t p, std::size_t n) {
  if (p > line.size()) return {};
  return line.substr(p - 1, n);
}

inline std::string_view Trim(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

inline unsigned char Byte(char c) { return static_cast<unsigned char>(c); }
inline bool Digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool Capital(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool Small(unsigned char c) { return c >= 'a' && c <= 'z'; }

inline std::string Upper(std::string_view t) {
  std::string r(t);
  for (char& c : r) {
    if (Small(Byte(c))) c = static_cast<char>(c - 32);
  }
  return r;
}

// The letters of code page 437 beyond A-Z and a-z: 128-154, 160-165 and ß.
inline bool Letter(unsigned char c) {
  return Capital(c) || Small(c) || (c >= 128 && c <= 154) || (c >= 160 && c <= 165) || c == 225;
}

// The capital of a small letter that has one in code page 437 (a-z and
// ü é ä å ç æ ö ñ), else the character itself.
inline unsigned char CapitalForm(unsigned char c) {
  switch (c) {
    case 129:  // ü
      return 154;
    case 130:  // é
      return 144;
    case 132:  // ä
      return 142;
    case 134:  // å
      return 143;
    case 135:  // ç
      return 128;
    case 145:  // æ
      return 146;
    case 148:  // ö
      return 153;
    case 164:  // ñ
      return 165;
    default:
      return Small(c) ? static_cast<unsigned char>(c - 32) : c;
  }
}

// A small letter that has a capital, and a capital that has a small letter.
inline bool SmallLetter(unsigned char c) { return CapitalForm(c) != c; }
inline bool CapitalLetter(unsigned char c) {
  switch (c) {
    case 128:
    case 142:
    case 143:
    case 144:
    case 146:
    case 153:
    case 154:
    case 165:
      return true;
    default:
      return Capital(c);
  }
}

inline std::vector<std::string_view> Words(std::string_view t) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && t[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < t.size() && t[i] != ' ') ++i;
    if (i > start) words.push_back(t.substr(start, i - start));
  }
  return words;
}

inline std::string_view FirstWord(std::string_view t) {
  const std::vector<std::string_view> w = Words(t);
  return w.empty() ? std::string_view() : w.front();
}

// --- the junk rules -----------------------------------------------------

// The command words: held anywhere in a word, or as a whole word.
inline constexpr std::string_view kWordsInside[] = {"BYE", "SHOW", "BUSY", "HELP", "NAME", "QUIT", "YES"};
inline constexpr std::string_view kWholeWords[] = {"SET", "LINK"};
// Texts that make a QTH junk wherever they stand in it.
inline constexpr std::string_view kQthForbidden[] = {"SHOW/", "SH/", "LINK FAILURE", "HELP", "/QT", "BYE", "SQUARE"};
// Equal characters in a row that make a column junk.
inline constexpr std::size_t kRunLength = 3;

// kRunLength equal characters in a row after upper-casing by the case
// pairs. Spaces never count, nor do digits: runs of digits are postal codes
// such as D-5000 and are kept.
inline bool HasRun(std::string_view t) {
  for (std::size_t i = 0; i + kRunLength <= t.size(); ++i) {
    const unsigned char c = CapitalForm(Byte(t[i]));
    if (c == ' ' || Digit(c)) continue;
    std::size_t same = 1;
    while (same < kRunLength && CapitalForm(Byte(t[i + same])) == c) ++same;
    if (same == kRunLength) return true;
  }
  return false;
}

// A word that is or holds a command word. The exact-word test is left out
// for the last word when that word may have been cut by the column width.
inline bool HasCommandWord(std::string_view t, bool last_word_may_be_cut) {
  const std::vector<std::string_view> words = Words(t);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string w = Upper(words[i]);
    for (std::string_view inside : kWordsInside) {
      if (w.find(inside) != std::string::npos) return true;
    }
    if (last_word_may_be_cut && i + 1 == words.size()) continue;
    for (std::string_view whole : kWholeWords) {
      if (w == whole) return true;
    }
  }
  return false;
}

// --- lines of an input file ---------------------------------------------

// LF ends a line, a CR right before it goes with it, the last line needs no
// line end (and loses a CR that ends the file). The file ends at the first
// Ctrl-Z of the run of Ctrl-Z, CR and LF bytes at its end, if that run holds
// one; every other Ctrl-Z is data.
inline std::vector<std::string_view> SplitLines(std::string_view file) {
  std::size_t run = file.size();
  while (run > 0 && (file[run - 1] == '\x1A' || file[run - 1] == '\r' || file[run - 1] == '\n')) --run;
  if (const std::size_t z = file.find('\x1A', run); z != std::string_view::npos) file = file.substr(0, z);
  std::vector<std::string_view> lines;
  while (!file.empty()) {
    const std::size_t lf = file.find('\n');
    std::string_view line = file.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    file.remove_prefix(lf + 1);
  }
  return lines;
}

inline bool IsColumnTitle(std::string_view line) { return Upper(FirstWord(line.substr(0, kMaxLine))) == "CALL"; }

// --- callsigns ----------------------------------------------------------

inline bool PlausibleCallsign(std::string_view s) {
  const std::size_t n = s.size();
  if (n < 4 || n > 12) return false;
  if (!Digit(Byte(s.front())) && !Capital(Byte(s.front()))) return false;
  if (s.back() == '/') return false;
  int capitals = 0, digits = 0;
  for (const char ch : s) {
    const unsigned char c = Byte(ch);
    if (c != '/' && !Digit(c) && !Capital(c)) return false;
    capitals += Capital(c);
    digits += Digit(c);
  }
  if (capitals < 2 || digits < 1) return false;
  if (s[0] == 'D' && Byte(s[1]) >= 'A' && Byte(s[1]) <= 'M' && Digit(Byte(s[2]))) return n >= 5;
  return true;
}

// The key of a callsign text: trimmed, cut before the first space or "-",
// its first 6 characters, one "/" at the end of those removed.
inline std::string_view KeyOfCallsign(std::string_view t) {
  t = Trim(t);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == ' ' || t[i] == '-') {
      t = t.substr(0, i);
      break;
    }
  }
  t = t.substr(0, 6);
  if (!t.empty() && t.back() == '/') t.remove_suffix(1);
  return t;
}

inline std::string_view CallsignKeyOf(std::string_view line) { return KeyOfCallsign(Column(line, 1, 12)); }

// One line of LOCKOUT.LST: its first 255 characters upper-cased, tabs and
// CRs as spaces.
inline std::string LockoutLine(std::string_view line) {
  std::string upper = Upper(line.substr(0, kMaxLine));
  for (char& c : upper) {
    if (c == '\t' || c == '\r') c = ' ';
  }
  return upper;
}

// What one line of LOCKOUT.LST gives: keyed as a callsign column is.
inline std::string LockoutCandidate(std::string_view line) { return std::string(KeyOfCallsign(LockoutLine(line))); }

// A CR with something but blanks after it: lines that end in CR alone, run
// together.
inline bool LockoutLinesRunTogether(std::string_view line) {
  const std::size_t cr = line.find('\r');
  return cr != std::string_view::npos && line.find_first_not_of(" \t\r", cr) != std::string_view::npos;
}

// Two words or more, between spaces and commas, before a comment, each a
// plausible callsign by the key rule.
inline bool LockoutLineListsSeveral(std::string upper) {
  upper = upper.substr(0, upper.find_first_of(";#"));
  for (char& c : upper) {
    if (c == ',') c = ' ';
  }
  std::size_t words = 0;
  std::size_t at = 0;
  while ((at = upper.find_first_not_of(' ', at)) != std::string::npos) {
    const std::size_t end = std::min(upper.find(' ', at), upper.size());
    if (!PlausibleCallsign(std::string(KeyOfCallsign(std::string_view(upper).substr(at, end - at))))) return false;
    ++words;
    at = end;
  }
  return words > 1;
}

// The lines of LOCKOUT.LST, a UTF-8 byte-order mark at the start skipped.
inline std::vector<std::string_view> LockoutLines(std::string_view file) {
  std::vector<std::string_view> lines = SplitLines(file);
  if (!lines.empty() && lines[0].substr(0, 3) == "\xEF\xBB\xBF") lines[0].remove_prefix(3);
  return lines;
}

// The lockout candidates that take part: valid, upper case, the first 499
// of the file (the list has room for those at least). Passing a larger cap
// gives every valid candidate.
inline std::vector<std::string> LockoutCalls(std::string_view file, std::size_t cap = 499) {
  std::vector<std::string> calls;
  for (std::string_view line : LockoutLines(file)) {
    std::string candidate = LockoutCandidate(line);
    if (PlausibleCallsign(candidate) && calls.size() < cap) calls.push_back(candidate);
  }
  return calls;
}

// What a run with /E writes to standard error while it loads the list: each
// line that is neither blank nor a comment (";" or "#" after spaces, tabs and
// CRs) and gives no callsign, each that lists several callsigns, and each
// that runs lines ended in CR alone together (a comment too), the first 10
// by number and the rest counted by kind, then a word when no callsign is
// left at all. file is null when there is no LOCKOUT.LST.
inline std::string LockoutWarnings(const std::string* file) {
  if (file == nullptr) return "talsift: /E: LOCKOUT.LST not found; no station is locked out\n";
  std::string out;
  std::size_t number = 0, named = 0, valid = 0;
  std::size_t not_a_callsign = 0, several = 0, run_together = 0;  // past the ten
  const auto name = [&](std::size_t& more, const std::string& said) {
    if (++named > 10) {
      ++more;
    } else {
      out += "talsift: LOCKOUT.LST line " + std::to_string(number) + ": " + said + "\n";
    }
  };
  for (std::string_view line : LockoutLines(*file)) {
    ++number;
    const bool together = LockoutLinesRunTogether(line);
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == ';' || line[first] == '#') {
      if (together) name(run_together, "lines end in CR alone; read as one line, no callsign taken");
      continue;
    }
    const std::string candidate = LockoutCandidate(line);
    const bool plausible = PlausibleCallsign(candidate);
    if (plausible) ++valid;
    const std::string taken = plausible ? "only " + candidate : "";
    if (together) {
      name(run_together, "lines end in CR alone; read as one line, " + (plausible ? taken : "no callsign") + " taken");
    } else if (LockoutLineListsSeveral(LockoutLine(line))) {
      name(several, "several callsigns, " + (plausible ? taken : "none") + " taken; write one callsign a line");
    } else if (!plausible) {
      name(not_a_callsign, "not a callsign, skipped");
    }
  }
  const auto more = [&](std::size_t n, const char* kind) {
    if (n > 0) {
      out += "talsift: LOCKOUT.LST: " + std::to_string(n) + (n == 1 ? " more line " : " more lines ") + kind + "\n";
    }
  };
  more(not_a_callsign, "not a callsign, skipped");
  more(several, "with several callsigns");
  more(run_together, "with lines that end in CR alone");
  if (valid == 0) out += "talsift: /E: LOCKOUT.LST holds no valid callsign; no station is locked out\n";
  return out;
}

inline bool Contains(const std::vector<std::string>& set, std::string_view key) {
  for (const std::string& s : set) {
    if (s == key) return true;
  }
  return false;
}

// --- the last-connect date ----------------------------------------------

inline std::string TwoLeft(std::string_view t) {
  if (t.size() >= 2) return std::string(t.substr(t.size() - 2));
  return std::string(2 - t.size(), '0') + std::string(t);
}

// yyyymmdd from columns 116-126, as the connect-age filter builds it.
inline std::string DateKeyOf(std::string_view line) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string_view month_text = Column(line, 119, 3);
  std::string month = TwoLeft(month_text);
  for (int m = 0; m < 12; ++m) {
    if (month_text == kMonths[m]) {
      month = TwoLeft(std::to_string(m + 1));
      break;
    }
  }
  std::string key = std::string(Column(line, 123, 4)) + month + TwoLeft(Trim(Column(line, 116, 2)));
  return key.substr(0, 8);
}

// Days since 1 January 1970 of a proleptic Gregorian date.
inline std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// True for eight digits naming a real day from 1 January 1501 on; day is set.
inline bool ValidDateKey(std::string_view key, std::int64_t& day) {
  if (key.size() != 8) return false;
  for (const char c : key) {
    if (!Digit(Byte(c))) return false;
  }
  const int y = std::stoi(std::string(key.substr(0, 4)));
  const unsigned m = static_cast<unsigned>(std::stoi(std::string(key.substr(4, 2))));
  const unsigned d = static_cast<unsigned>(std::stoi(std::string(key.substr(6, 2))));
  if (y <= 1500 || m < 1 || m > 12 || d < 1) return false;
  static constexpr unsigned kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kLengths[m - 1] + (m == 2 && leap)) return false;
  day = DaysFromCivil(y, m, d);
  return true;
}

enum class Age { kYoung, kTooOld, kOpen };

// kOpen when the dates lie 32768 or more days apart, where the 16-bit age
// is left to the implementation.
inline Age AgeOf(std::string_view line, std::int64_t today, int max_age) {
  std::int64_t day = 0;
  if (!ValidDateKey(DateKeyOf(line), day)) return Age::kTooOld;
  const std::int64_t age = day > today ? day - today : today - day;
  if (age >= 32768) return Age::kOpen;
  return age <= max_age ? Age::kYoung : Age::kTooOld;
}

// --- the cleaned columns ------------------------------------------------

// The name keeps every letter, "-" and "."; the QTH, upper-cased first,
// keeps the space, "-", ".", "/", the digits, and every letter but the small
// ones that have a capital.
inline bool InNameSet(unsigned char c) { return Letter(c) || c == '-' || c == '.'; }

inline bool InQthSet(unsigned char c) {
  return c == ' ' || c == '-' || c == '.' || c == '/' || Digit(c) || (Letter(c) && !SmallLetter(c));
}

// The words the QTH cleaning removes: one character, two digits, codes
// such as E12 (a DOK), distances and the noise keywords.
inline bool IsQthNoiseWord(std::string_view w) {
  switch (w.size()) {
    case 1:
      return true;
    case 2:
      return (Digit(Byte(w[0])) && Digit(Byte(w[1]))) || w == "KM" || w == "MI";
    case 3:
      return w == "QTH" || w == "DOK" || w == "QRV" || w == "LOC" ||
             (Capital(Byte(w[0])) && Digit(Byte(w[1])) && Digit(Byte(w[2])));
    case 4:
      return w == "TEL." || w == "TELE" || w == "LOC.";
    default:
      return false;
  }
}

// The spaces around the first "-" of a text are gone.
inline bool FirstDashTidy(std::string_view t) {
  const std::size_t p = t.find('-');
  if (p == std::string_view::npos) return true;
  if (p > 0 && t[p - 1] == ' ') return false;
  return p + 1 >= t.size() || t[p + 1] != ' ';
}

// What the name check guarantees for the Name column (columns 14-34, all
// present) of a line it has accepted; nullptr when all holds.
inline const char* NameColumnFault(std::string_view line) {
  const std::string_view col = Column(line, 14, 21);
  if (col.size() != 21) return "name column not 21 characters";
  const std::string_view t = Trim(col);
  if (col.front() == ' ') return "name column begins with a space";
  if (t.size() < 2) return "name shorter than 2 characters";
  for (const char c : col) {
    if (c != ' ' && !InNameSet(Byte(c))) return "name character outside the name set";
  }
  if (t.find("  ") != std::string_view::npos) return "two spaces in a row in the name";
  if (SmallLetter(Byte(t[0]))) return "name does not begin with a capital";
  int plain_spaces = 0;
  for (std::size_t i = 1; i < t.size(); ++i) {
    const unsigned char c = Byte(t[i]);
    const bool after_break = t[i - 1] == ' ' || t[i - 1] == '-';
    if (CapitalLetter(c) && (i < 2 || !after_break)) return "capital letter inside a word of the name";
    if (SmallLetter(c) && i >= 2 && after_break) return "small letter after a space or dash in the name";
    if (c == ' ' && t[i - 1] != '.') ++plain_spaces;
  }
  // A dot from the second to the twentieth column is followed by the space
  // inserted after it, or by the dash that space was tidied away for.
  for (std::size_t i = 1; i + 1 < col.size(); ++i) {
    if (col[i] == '.' && col[i + 1] != ' ' && col[i + 1] != '-') return "dot without a space after it";
  }
  if (plain_spaces > 3) return "more than 3 word spaces in the name (they are removed from 4 on)";
  if (!FirstDashTidy(t)) return "space next to the first dash of the name";
  if (HasRun(t)) return "a run of equal characters in the name";
  if (HasCommandWord(t, col.back() != ' ')) return "command word in the name";
  return nullptr;
}

// What the QTH check guarantees for the QTH column (columns 36-113, all
// present) of a line it has accepted; nullptr when all holds.
inline const char* QthColumnFault(std::string_view line) {
  const std::string_view col = Column(line, 36, 78);
  if (col.size() != 78) return "QTH column not 78 characters";
  const std::string_view t = Trim(col);
  if (col.front() == ' ') return "QTH column begins with a space";
  // Three characters or more survive the cleaning; tidying the dash can
  // still take the space out of "- -".
  if (t.size() < 2) return "QTH shorter than 2 characters";
  for (const char c : col) {
    if (!InQthSet(Byte(c))) return "QTH character outside the QTH set";
  }
  if (t.find("  ") != std::string_view::npos) return "two spaces in a row in the QTH";
  if (!FirstDashTidy(t)) return "space next to the first dash of the QTH";
  for (std::string_view bad : kQthForbidden) {
    if (col.find(bad) != std::string_view::npos) return "forbidden text in the QTH";
  }
  if (HasCommandWord(t, false)) return "command word in the QTH";
  for (std::string_view w : Words(t)) {
    if (IsQthNoiseWord(w)) return "noise word left in the QTH";
  }
  if (HasRun(t)) return "a run of equal characters in the QTH";
  return nullptr;
}

// Bytes of the line outside the Name and QTH columns differ.
inline bool FixedColumnsDiffer(std::string_view before, std::string_view after) {
  if (before.size() != after.size()) return true;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::size_t column = i + 1;
    const bool rewritable = (column >= 14 && column <= 34) || (column >= 36 && column <= 113);
    if (!rewritable && before[i] != after[i]) return true;
  }
  return false;
}

// The reason prefixes of the report entries for dropped records.
inline constexpr std::string_view kAgePrefix = "-Age>MaxAge:";
inline constexpr std::string_view kRejectionPrefixes[] = {
    "-Age>MaxAge:", "-DoubleCall:", "-Name      :", "-QTH       :", "-Call      :", "-Lock      :"};

inline bool StartsWith(std::string_view t, std::string_view prefix) { return t.substr(0, prefix.size()) == prefix; }

inline std::string Rejection(std::string_view prefix, std::string_view line) {
  return (std::string(prefix) + std::string(line)).substr(0, kMaxEntry);
}

}  // namespace talsift_fuzz
