// The built binary on exports and lockout lists that no host writes on a
// good day: control and code page 437 bytes everywhere, lines of a mebibyte,
// missing or odd line ends, ten million empty lines, a huge lockout list.
// Each is a clean run: the records behave as everywhere else and no byte of
// an accepted line is lost. An export that holds no database the host could
// reload (no column-title line, CR-only line ends, UTF-8) is the exception:
// the run stops before it replaces OPER.NEW.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/process.h"
#include "e2e/scratch_directory.h"

namespace talsift::testing {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

constexpr std::string_view kHeaderLarge = "TALSIFT (V1.09) -processing: OPER.ASC -12/22/26 -10:00:00 [L]\r\n";

std::string Entry(std::string_view prefix, const std::string& line) {
  return std::string(prefix) + line.substr(0, 77 - prefix.size());
}

// The small report's entries before the records, without /E.
std::string ReportStart(std::string_view parameters) {
  return std::string(kSmallReportHeader) + "Parameters: " + std::string(parameters) +
         "\r\n \r\n-Exclude-Mode OFF\r\n \r\n";
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// NUL, other control bytes and bytes 128-255 in the preamble, the title
// line, every column of the records and the lockout list. They are data:
// copied through where nothing looks at them, and judged by the character
// classes where a check does.
TEST(StrangeBytes, AreCarriedOrJudgedLikeAnyOtherCharacter) {
  const std::string title = std::string(kColumnTitle) + "\x00\xDB\xFF"s;
  const std::string tail = "\x00\x80\xFF tail\x01\xFE"s;
  const std::string kept =
      RecordLine("DL1ABC", "j\x81rgen\x00\xFFm\x94ller"sv, "k\x94ln\x00\xFEnord"sv, "20-Dec-2026", tail);
  const std::string high_call = RecordLine(
      "DL\x8E"
      "1AB",
      "Hans", "Berlin", "20-Dec-2026");
  const std::string nul_call = RecordLine("DK2\x00XY"sv, "Fritz", "Bonn", "20-Dec-2026");
  const std::string high_month = RecordLine("G4ABC", "John", "London",
                                            "20-D\xE9"
                                            "c-2026");
  const std::string locked = RecordLine("PA3XYZ", "Piet", "Delft", "20-Dec-2026");
  const std::string export_bytes =
      Crlf({"\x00\xFF\x80 preamble \x1B\x7F"s, title, kept, high_call, nul_call, high_month, locked});
  // Only the third line is a callsign: its first six characters.
  const std::string lockout = Crlf({"\x00\xFF junk"s, "DK2\x00XY"s, "PA3XYZ\x00\xFF"s});
  // The month \xE9c matches no name: its last two characters make the key.
  const std::string date_entry =
      "Datum_Greg ! 2026\xE9"
      "c20" +
      high_month.substr(0, 56);

  struct Case {
    std::vector<std::string> args;
    std::string oper_new, report;
  };
  const Case cases[] = {
      {{"/A", "/E", "/L", "/RL"},
       Crlf({title, kept}),
       std::string(kHeaderLarge) + "Parameters: /A /E /L /RL\r\n \r\n-Exclude-Mode=ON\r\n \r\n" +
           Crlf({Entry("-Call      :", high_call), Entry("-Call      :", nul_call), date_entry,
                 Entry("-Age>MaxAge:", high_month), Entry("-Lock      :", locked)}) +
           Counts(5, 1)},
      // The cleaning turns what is outside its character classes into
      // spaces (the umlauts stay and are put in upper case in the QTH);
      // the rejection entries show the rewritten columns.
      {{"/A", "/E", "/L", "/N", "/Q", "/RS"},
       Crlf({title, RecordLine("DL1ABC", "J\x81rgen M\x94ller", "K\x99LN NORD", "20-Dec-2026", tail)}),
       std::string(kSmallReportHeader) + "Parameters: /A /E /L /N /Q /RS\r\n \r\n-Exclude-Mode=ON\r\n \r\n" +
           Crlf({Entry("-Call      :", RecordLine("DL\x8E"
                                                  "1AB",
                                                  "Hans", "BERLIN", "20-Dec-2026")),
                 Entry("-Call      :", RecordLine("DK2\x00XY"sv, "Fritz", "BONN", "20-Dec-2026")), date_entry,
                 Entry("-Age>MaxAge:", high_month)}) +
           Counts(5, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Directory dir;
    dir.Put("OPER.ASC", export_bytes);
    dir.Put("LOCKOUT.LST", lockout);

    const ChildResult result = dir.Run(c.args);

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err,
              "talsift: LOCKOUT.LST line 1: not a callsign, skipped\n"
              "talsift: LOCKOUT.LST line 2: not a callsign, skipped\n");
    EXPECT_TRUE(EndsWith(result.out, Statistics(5, 1))) << result.out;
    const Files expected = {{"OPER.ASC", export_bytes},
                            {"LOCKOUT.LST", lockout},
                            {"OPER.NEW", c.oper_new},
                            {"OPER.LST", "DL1ABC\r\n"},
                            {"OPER.RPT", c.report}};
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
  }
}

// Every byte but the line end and Ctrl-Z, over and over: a little more than
// the input buffer holds, so that a line must outgrow it.
std::string MebibyteOfBytes() {
  std::string s;
  constexpr std::size_t kSize = (1 << 20) + 4097;
  s.reserve(kSize);
  for (unsigned i = 0; s.size() < kSize; ++i) {
    const char c = static_cast<char>(i % 256);
    if (c != '\n' && c != '\x1A') s += c;
  }
  return s;
}

// The checks look at the first 255 characters; the rest of an accepted line,
// and of the title line, reaches OPER.NEW unchanged, however long. (The
// title line's tail has no CR: one there would be taken for lines that end
// in CR alone.)
TEST(LongLines, OfAMebibyteReachOperNewWhole) {
  const std::string tail = MebibyteOfBytes();
  std::string title = std::string(kColumnTitle) + tail;
  std::erase(title, '\r');
  const std::string old = RecordLine("G4ABC", "John", "London", "27-Nov-2026", tail);
  const std::string export_bytes =
      Crlf({"preamble " + tail, title, RecordLine("DL1ABC", "hans", "berlin", "20-Dec-2026", tail), old});
  Directory dir;
  dir.Put("OPER.ASC", export_bytes);

  const ChildResult result = dir.Run({"/A", "/N", "/Q", "/RS"});

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(EndsWith(result.out, Statistics(2, 1))) << result.out;
  const Files expected = {
      {"OPER.ASC", export_bytes},
      {"OPER.NEW", Crlf({title, RecordLine("DL1ABC", "Hans", "BERLIN", "20-Dec-2026", tail)})},
      {"OPER.RPT", std::string(kSmallReportHeader) + "Parameters: /A /N /Q /RS\r\n \r\n-Exclude-Mode OFF\r\n \r\n" +
                       Entry("-Age>MaxAge:", old) + "\r\n" + Counts(2, 1)}};
  EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
}

// Line ends as a file may have them after a transfer or an editor: the last
// one missing, or a CR LF cut to its CR. A CR alone is no line end (the host
// writes CR LF, and a stray CR inside a record is data); an export whose
// lines all end so is refused (see below).
TEST(LineEnds, GiveTheRecordsTheyHoldAndLoseNoByte) {
  const std::string title(kColumnTitle);
  const std::string a = RecordLine("DL1ABC", "Hans", "Berlin", "20-Dec-2026");
  const std::string b = RecordLine("G4XYZ", "John", "London", "21-Dec-2026");
  struct Case {
    const char* what;
    std::string export_bytes, oper_new;
    unsigned long long processed, saved;
  };
  const Case cases[] = {
      {"no line end at the end", title + "\r\n" + a + "\r\n" + b, Crlf({title, a, b}), 2, 2},
      {"a CR without its LF at the end", title + "\r\n" + a + "\r\n" + b + "\r", Crlf({title, a, b}), 2, 2},
      {"only a title line", title + "\r\n", Crlf({title}), 0, 0},
      {"only a title line, no line end", title, Crlf({title}), 0, 0},
      // A stray CR is data, in the preamble as in a record.
      {"a CR inside a preamble line", "pre\ramble\r\n" + title + "\r\n" + a + "\r\n" + b + "\r\n", Crlf({title, a, b}),
       2, 2},
      {"a CR inside a record", title + "\r\n" + a + "\r" + "\r\n" + b + "\r\n", Crlf({title, a + "\r", b}), 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Directory dir;
    dir.Put("OPER.ASC", c.export_bytes);

    const ChildResult result = dir.Run({"/A", "/L"});

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(EndsWith(result.out, Statistics(c.processed, c.saved))) << result.out;
    std::string list;
    if (c.saved > 0) list = "DL1ABC\r\nG4XYZ\r\n";
    const Files expected = {{"OPER.ASC", c.export_bytes}, {"OPER.NEW", c.oper_new}, {"OPER.LST", list}};
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
  }
}

// Exports that hold no database the host could reload: without a
// column-title line (a failed UNLOAD, a cut file, CR-only line ends behind
// the preamble), with CR-only line ends behind the title line (read as one
// title line, the records would all be lost in it), or saved as UTF-8 (read
// as code page 437, every letter beyond ASCII shifts the columns behind
// it). The run stops with 65 before a record is read and leaves the old
// OPER.NEW as it was, so that a reload after it loses nothing. A title line
// without records is a valid, empty database, and an export in code page
// 437 with umlauts in every column is no UTF-8.
TEST(RefusedExport, KeepsTheOldOperNewAndStopsWith65) {
  const std::string title(kColumnTitle);
  const std::string a = RecordLine("DL1ABC", "Hans", "Berlin", "20-Dec-2026");
  const std::string b = RecordLine("G4XYZ", "John", "London", "21-Dec-2026");
  const std::string preamble = Crlf({"*** UNLOAD OPER OPER.ASC  22.12.2026 08:00", "*** 2 operators", ""});
  const std::string old_new = Crlf({title, RecordLine("OE1OLD", "Franz", "Wien", "01-Dec-2026")});
  const std::string summary = AutoListSummary(true);
  const std::string report_start = ReportStart("/A /L /RS");
  constexpr std::string_view kNoTitle = "-File OPER.ASC has no title line -program halted!";
  constexpr std::string_view kCrAlone = "-File OPER.ASC has lines ending in CR alone -program halted!";
  constexpr std::string_view kUtf8 = "-File OPER.ASC is encoded in UTF-8, not code page 437 -program halted!";
  constexpr std::string_view kConvert =
      "convert it with: iconv -f UTF-8 -t CP437 OPER.ASC >OPER.437 && mv OPER.437 OPER.ASC";
  constexpr std::string_view kConvertWithMark =
      "convert it with: tail -c +4 OPER.ASC | iconv -f UTF-8 -t CP437 >OPER.437 && mv OPER.437 OPER.ASC";
  constexpr std::string_view kConvertCr =
      R"(convert it with: LC_ALL=C awk 'BEGIN { RS = "\r"; ORS = "\r\n" } 1' OPER.ASC >OPER.CRLF && mv OPER.CRLF OPER.ASC)";
  std::string cr_preamble = preamble;
  std::erase(cr_preamble, '\n');
  const std::string utf8_record = RecordLine("DL1ABC", "J\xC3\xBCrgen M\xC3\xBCller", "K\xC3\xB6ln", "20-Dec-2026");
  // Every umlaut and the sharp s in code page 437, in the name and the QTH.
  const std::vector<std::string> umlauts = {RecordLine("DL1ABC", "J\x81rgen M\x94ller",
                                                       "K\x94ln-S\x81"
                                                       "d",
                                                       "20-Dec-2026"),
                                            RecordLine("DL2ABC",
                                                       "\x8E"
                                                       "nne \x99hler",
                                                       "Gie\xE1"
                                                       "en",
                                                       "20-Dec-2026"),
                                            RecordLine("DL3ABC",
                                                       "\x9A"
                                                       "lla B\x84r",
                                                       "\x9A"
                                                       "berlingen Stra\xE1"
                                                       "e",
                                                       "21-Dec-2026")};
  struct Case {
    const char* what;
    std::string export_bytes;
    std::string_view halt;    // empty: the run goes on
    std::string_view advice;  // on standard error after the halt
    std::vector<std::string> kept = {};
  };
  const Case cases[] = {
      {"empty", "", kNoTitle, ""},
      {"preamble only", preamble, kNoTitle, ""},
      {"cut before the title line", Crlf({a, b}), kNoTitle, ""},
      {"title after a tab", Crlf({"\t" + title, a}), kNoTitle, ""},
      // The start shows the lines' ends, whatever the preamble: the command
      // that converts the export follows.
      {"CR-only line ends after a preamble", "Preamble\r" + title + "\r" + a + "\r", kCrAlone, kConvertCr},
      {"the host's preamble and records, all in CR alone", cr_preamble + title + "\r" + a + "\r" + b + "\r", kCrAlone,
       kConvertCr},
      {"CR-only line ends, the title line first", title + "\r" + a + "\r" + b + "\r", kCrAlone, kConvertCr},
      // CR LF before the title line: the title line itself tells, and no
      // command converts such a mix.
      {"CR-only line ends but the preamble's and the last", preamble + title + "\r" + a + "\r" + b + "\r\n", kCrAlone,
       ""},
      {"UTF-8 with a byte-order mark before Call", "\xEF\xBB\xBF" + Crlf({title, a, b}), kUtf8, kConvertWithMark},
      {"UTF-8 without a byte-order mark", preamble + Crlf({title, utf8_record, b}), kUtf8, kConvert},
      {"UTF-8 in the preamble alone", Crlf({"*** M\xC3\xBCnchen", title, a}), kUtf8, kConvert},
      {"UTF-8 and CR-only line ends", title + "\r" + utf8_record + "\r", kUtf8, kConvert},
      {"title line only", preamble + Crlf({title}), "", "", {title}},
      {"code page 437 umlauts",
       preamble + Crlf({title}) + Crlf(umlauts),
       "",
       "",
       {title, umlauts[0], umlauts[1], umlauts[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Directory dir;
    dir.Put("OPER.ASC", c.export_bytes);
    dir.Put("OPER.NEW", old_new);
    dir.Put("OPER.LST", "OE1OLD\r\n");
    dir.Put("OPER.BIN", "");

    const ChildResult result = dir.Run({"/A", "/L", "/RS"});

    if (c.halt.empty()) {
      const unsigned long long records = c.kept.size() - 1;
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.out, summary + Statistics(records, records));
      std::string list;
      for (std::size_t i = 1; i < c.kept.size(); ++i) list += c.kept[i].substr(0, 6) + "\r\n";
      const Files expected = {{"OPER.ASC", c.export_bytes},
                              {"OPER.NEW", Crlf(c.kept)},
                              {"OPER.LST", list},
                              {"OPER.RPT", report_start + Counts(records, records)}};
      EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
      continue;
    }
    EXPECT_EQ(result.exit_code, 65);
    std::string said = "talsift: " + std::string(c.halt) + "\n";
    if (!c.advice.empty()) said += "talsift: " + std::string(c.advice) + "\n";
    EXPECT_EQ(result.err, said);
    EXPECT_EQ(result.out, summary);  // no counts and no reload hint
    // The old OPER.NEW; OPER.LST and OPER.BIN gone.
    const Files expected = {
        {"OPER.ASC", c.export_bytes}, {"OPER.NEW", old_new}, {"OPER.RPT", report_start + std::string(c.halt) + "\r\n"}};
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
  }
}

// The command that the refusal of an export in CR alone gives works as
// given, in a UTF-8 locale, on the host's code page 437: the export gets CR
// LF lines, a last line without its CR and the Ctrl-Z padding at the end
// included, and the next run takes it.
TEST(RefusedExport, TheCommandGivenForCrAloneConvertsTheExport) {
  const std::string title(kColumnTitle);
  const std::string a = RecordLine("DL1ABC", "J\x81rgen M\x94ller", "K\x94ln", "20-Dec-2026");
  const std::string b = RecordLine("G4XYZ", "John", "London", "21-Dec-2026");
  const std::string preamble = "*** UNLOAD OPER OPER.ASC  22.12.2026 08:00\r*** 2 operators\r\r";
  constexpr std::string_view kAdvice = "talsift: convert it with: ";
  struct Row {
    const char* what;
    std::string export_bytes, converted;
  };
  const Row kRows[] = {
      {"every line with its CR", preamble + title + "\r" + a + "\r" + b + "\r",
       Crlf({"*** UNLOAD OPER OPER.ASC  22.12.2026 08:00", "*** 2 operators", "", title, a, b})},
      {"the last line without its CR", preamble + title + "\r" + a + "\r" + b,
       Crlf({"*** UNLOAD OPER OPER.ASC  22.12.2026 08:00", "*** 2 operators", "", title, a, b})},
      {"Ctrl-Z padding at the end", preamble + title + "\r" + a + "\r" + b + "\r\x1A\x1A",
       Crlf({"*** UNLOAD OPER OPER.ASC  22.12.2026 08:00", "*** 2 operators", "", title, a, b, "\x1A\x1A"})},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    Directory dir;
    dir.Put("OPER.ASC", row.export_bytes);
    const ChildResult refused = dir.Run({"/A"});
    ASSERT_EQ(refused.exit_code, 65);
    const std::size_t advice = refused.err.find(kAdvice);
    ASSERT_NE(advice, std::string::npos) << refused.err;
    const std::string command =
        refused.err.substr(advice + kAdvice.size(), refused.err.size() - advice - kAdvice.size() - 1);
    Directory elsewhere;
    elsewhere.Put("convert.sh", command + "\n");
    const std::string shell = "cd '" + dir.path + "' && LC_ALL=C.UTF-8 sh '" + (elsewhere / "convert.sh") + "'";
    ASSERT_EQ(std::system(shell.c_str()), 0) << command;

    const ChildResult result = dir.Run({"/A", "/L"});

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(EndsWith(result.out, Statistics(2, 2))) << result.out;
    const Files expected = {
        {"OPER.ASC", row.converted}, {"OPER.NEW", Crlf({title, a, b})}, {"OPER.LST", "DL1ABC\r\nG4XYZ\r\n"}};
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
  }
}

// An export cut short drops nothing it holds, but the OPER.NEW it gives would
// lose the records it lacks. With --max-drop=PCT the run keeps an OPER.NEW
// that stands when the new one would hold fewer than (100 - PCT) % of its
// records, its lines after the title line; without one there is nothing to
// compare.
TEST(MaxDrop, KeepsTheOperNewThatACutExportWouldReplace) {
  const std::string title(kColumnTitle);
  std::vector<std::string> records, calls;
  for (char digit = '0'; digit <= '9'; ++digit) {
    calls.push_back(std::string("DL") + digit + "ABC");
    records.push_back(RecordLine(calls.back(), "Hans", "Berlin", "20-Dec-2026"));
  }
  const auto first = [&](std::size_t n) { return std::vector<std::string>(records.begin(), records.begin() + n); };
  const std::string full = Crlf({title}) + Crlf(records);
  // The same ten records behind a title line longer than a read, and the
  // last without its line end.
  const std::string long_title = title + std::string(3 << 19, ' ');
  const std::string unended = Crlf({long_title}) + Crlf(first(9)) + records[9];
  struct Case {
    const char* what;
    std::string standing;  // OPER.NEW before the run; empty: none
    std::size_t exported;  // the export's first records
    std::vector<std::string> guard;
    const char* stop = nullptr;  // what standard error says of it
  };
  const Case cases[] = {
      {"cut to 2 of 10",
       full,
       2,
       {"--max-drop=50"},
       "the new OPER.NEW would hold 2 records, fewer than 50 % of the 10 records it holds now (--max-drop=50); "
       "OPER.NEW left as it was"},
      {"cut to 5 of 10, half of them", full, 5, {"--max-drop=50"}},
      {"cut to 2 of 10, 20 % of them", full, 2, {"--max-drop=80"}},
      {"cut to 2 of 10, under 21 %",
       full,
       2,
       {"--max-drop=79"},
       "the new OPER.NEW would hold 2 records, fewer than 21 % of the 10 records it holds now (--max-drop=79); "
       "OPER.NEW left as it was"},
      {"cut to 4 of 10 with a long title line and no last line end",
       unended,
       4,
       {"--max-drop=50"},
       "the new OPER.NEW would hold 4 records, fewer than 50 % of the 10 records it holds now (--max-drop=50); "
       "OPER.NEW left as it was"},
      {"no OPER.NEW stands", "", 2, {"--max-drop=50"}},
      {"no --max-drop", full, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Directory dir;
    const std::string export_bytes = Crlf({title}) + Crlf(first(c.exported));
    dir.Put("OPER.ASC", export_bytes);
    if (!c.standing.empty()) dir.Put("OPER.NEW", c.standing);
    dir.Put("OPER.LST", "OE1OLD\r\n");
    std::vector<std::string> args = {"/A", "/L", "/RS"};
    args.insert(args.end(), c.guard.begin(), c.guard.end());
    // The report's Parameters entry has the words in upper case.
    std::string parameters;
    for (const std::string& a : args) parameters += (parameters.empty() ? "" : " ") + a;
    for (char& ch : parameters) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

    const ChildResult result = dir.Run(args);

    Files expected = {{"OPER.ASC", export_bytes}};
    if (c.stop == nullptr) {
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.out, AutoListSummary(true) + Statistics(c.exported, c.exported));
      std::string list;
      for (std::size_t i = 0; i < c.exported; ++i) list += calls[i] + "\r\n";
      expected["OPER.NEW"] = export_bytes;
      expected["OPER.LST"] = list;
      expected["OPER.RPT"] = ReportStart(parameters) + Counts(c.exported, c.exported);
    } else {
      EXPECT_EQ(result.exit_code, 65);
      EXPECT_EQ(result.err, "talsift: " + std::string(c.stop) + "\n");
      EXPECT_EQ(result.out, AutoListSummary(true));
      expected["OPER.NEW"] = c.standing;
      expected["OPER.RPT"] = ReportStart(parameters) + c.stop + "\r\n";
    }
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
  }
}

// A Ctrl-Z ends OPER.ASC or LOCKOUT.LST only as the padding of old editors,
// with nothing but Ctrl-Z, CR and LF behind it; anywhere else it is a byte
// of its line (the arrow of code page 437), and the lines after it count.
TEST(CtrlZ, EndsAFileOnlyAsPaddingAfterTheLastLine) {
  const std::string title(kColumnTitle);
  std::vector<std::string> records;
  for (const char* call : {"DL1ABC", "G4XYZ", "K1ABC", "OE1XYZ", "PA3XYZ"}) {
    records.push_back(RecordLine(call, "Hans", "Berlin", "20-Dec-2026"));
  }
  std::vector<std::string> third_holds_ctrl_z = records;
  third_holds_ctrl_z[2] = RecordLine("K1ABC", "Ha\x1Ans", "Ber\x1A\x1Alin", "20-Dec-2026", "\x1A");
  const std::string all_calls = "DL1ABC\r\nG4XYZ\r\nK1ABC\r\nOE1XYZ\r\nPA3XYZ\r\n";
  // Longer than the reader's buffer of a mebibyte, which must look past it.
  const std::string long_padding = std::string(3 << 20, '\x1A') + "\r\n\x1A";
  const std::vector<std::string> ctrl_z_lines(400'000, "\x1A");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string export_bytes, lockout, oper_new, oper_lst;
    unsigned long long processed, saved;
    std::string err = {};
  };
  const Case cases[] = {
      {"padding after the last line",
       {"/A", "/L"},
       Crlf({title, records[0], records[1]}) + "\x1A\x1A\r\n\x1A\n",
       "",
       Crlf({title, records[0], records[1]}),
       "DL1ABC\r\nG4XYZ\r\n",
       2,
       2},
      {"inside record 3 of 5",
       {"/A", "/L"},
       Crlf({title}) + Crlf(third_holds_ctrl_z),
       "",
       Crlf({title}) + Crlf(third_holds_ctrl_z),
       all_calls,
       5,
       5},
      {"inside record 3 of 5, and padding",
       {"/A", "/L"},
       Crlf({title}) + Crlf(third_holds_ctrl_z) + "\x1A",
       "",
       Crlf({title}) + Crlf(third_holds_ctrl_z),
       all_calls,
       5,
       5},
      {"padding longer than the read buffer",
       {"/A", "/L"},
       Crlf({title, records[0], records[1]}) + long_padding,
       "",
       Crlf({title, records[0], records[1]}),
       "DL1ABC\r\nG4XYZ\r\n",
       2,
       2},
      {"a run longer than the read buffer, then a record",
       {"/A", "/L"},
       Crlf({title, records[0]}) + Crlf(ctrl_z_lines) + records[1],
       "",
       Crlf({title, records[0], records[1]}),
       "DL1ABC\r\nG4XYZ\r\n",
       400'002,
       2},
      {"in LOCKOUT.LST between callsigns",
       {"/A", "/E", "/L"},
       Crlf({title}) + Crlf(records),
       "G4XYZ\r\n\x1A\r\nPA3XYZ\r\n\x1A"
       "DL1ABC\r\nOE1XYZ\r\n\x1A\x1A",
       Crlf({title, records[0], records[2]}),
       "DL1ABC\r\nK1ABC\r\n",
       5,
       2,
       // The lines that hold a Ctrl-Z and no callsign are named.
       "talsift: LOCKOUT.LST line 2: not a callsign, skipped\n"
       "talsift: LOCKOUT.LST line 4: not a callsign, skipped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Directory dir;
    dir.Put("OPER.ASC", c.export_bytes);
    if (!c.lockout.empty()) dir.Put("LOCKOUT.LST", c.lockout);

    const ChildResult result = dir.Run(c.args);

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(EndsWith(result.out, Statistics(c.processed, c.saved))) << result.out;
    Files expected = {{"OPER.ASC", c.export_bytes}, {"OPER.NEW", c.oper_new}, {"OPER.LST", c.oper_lst}};
    if (!c.lockout.empty()) expected["LOCKOUT.LST"] = c.lockout;
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
  }
}

// Every empty line counts as processed and goes nowhere.
TEST(EmptyLines, TenMillionAreCountedAndDropped) {
  constexpr unsigned long long kEmpty = 10'000'000;
  std::string export_bytes = std::string(kColumnTitle) + "\r\n";
  export_bytes.reserve(export_bytes.size() + 2 * kEmpty);
  for (unsigned long long i = 0; i < kEmpty; ++i) export_bytes += "\r\n";
  Directory dir;
  dir.Put("OPER.ASC", export_bytes);

  const ChildResult result = dir.Run({"/A", "/RS"});

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(EndsWith(result.out, Statistics(kEmpty, 0))) << result.out.substr(0, 2000);
  const Files expected = {
      {"OPER.ASC", export_bytes},
      {"OPER.NEW", std::string(kColumnTitle) + "\r\n"},
      {"OPER.RPT",
       std::string(kSmallReportHeader) + "Parameters: /A /RS\r\n \r\n-Exclude-Mode OFF\r\n \r\n" + Counts(kEmpty, 0)}};
  EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
}

// A distinct valid callsign for each n.
std::string Call(int n) {
  std::string call = "DL0AAA";
  call[2] = static_cast<char>('0' + n % 10);
  n /= 10;
  for (int k = 5; k >= 3; --k, n /= 26) call[static_cast<std::size_t>(k)] = static_cast<char>('A' + n % 26);
  return call;
}

// 100,000 lines, every other one a remark that is no callsign: every
// callsign of the list takes part, the last as much as the first.
TEST(LockoutList, OfAHundredThousandLinesLocksOutEveryCallsignInIt) {
  std::vector<std::string> lines;
  for (int i = 0; i < 100'000; ++i) lines.push_back(i % 2 == 0 ? "remark " + std::to_string(i) : Call(i / 2));
  const std::string lockout = Crlf(lines);
  const auto record = [](int n) { return RecordLine(Call(n), "Hans", "Berlin", "20-Dec-2026"); };
  const std::string other = RecordLine("G4ABC", "John", "London", "20-Dec-2026");
  const std::string export_bytes =
      Crlf({std::string(kColumnTitle), record(0), record(499), record(500), record(49'999), record(50'000), other});
  Directory dir;
  dir.Put("OPER.ASC", export_bytes);
  dir.Put("LOCKOUT.LST", lockout);

  const ChildResult result = dir.Run({"/A", "/E", "/L", "/RL"});

  EXPECT_EQ(result.exit_code, 0);
  // The remarks are named up to the tenth, the rest counted.
  std::string skipped;
  for (int line = 1; line <= 19; line += 2) {
    skipped += "talsift: LOCKOUT.LST line " + std::to_string(line) + ": not a callsign, skipped\n";
  }
  EXPECT_EQ(result.err, skipped + "talsift: LOCKOUT.LST: 49990 more lines not a callsign, skipped\n");
  EXPECT_TRUE(EndsWith(result.out, Statistics(6, 2))) << result.out;
  const Files expected = {
      {"OPER.ASC", export_bytes},
      {"LOCKOUT.LST", lockout},
      {"OPER.NEW", Crlf({std::string(kColumnTitle), record(50'000), other})},
      {"OPER.LST", Crlf({Call(50'000), "G4ABC"})},
      {"OPER.RPT", std::string(kHeaderLarge) + "Parameters: /A /E /L /RL\r\n \r\n-Exclude-Mode=ON\r\n \r\n" +
                       Crlf({Entry("-Lock      :", record(0)), Entry("-Lock      :", record(499)),
                             Entry("-Lock      :", record(500)), Entry("-Lock      :", record(49'999))}) +
                       Counts(6, 2)}};
  EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), expected), "");
}

}  // namespace
}  // namespace talsift::testing
