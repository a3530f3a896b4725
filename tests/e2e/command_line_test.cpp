// The command line on the built binary: a /D that an unattended run does not
// take, and the long words wherever they stand and however they are written.
// A run stopped by its words leaves every file of the run before as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/process.h"
#include "e2e/scratch_directory.h"

namespace talsift::testing {
namespace {

namespace fs = std::filesystem;

// Two stations: one heard two days ago, one 25 days ago, which a Max_Age of
// 20 drops and one of 30 keeps.
const std::string kRecent = RecordLine("DL1ABC", "Hans", "Berlin", "20-Dec-2026");
const std::string kOlder = RecordLine("G4ABC", "John", "London", "27-Nov-2026");
const std::string kExport = Crlf({std::string(kColumnTitle), kRecent, kOlder});

// What the run before left, a work file of a killed run among it.
const Files kBefore = {{"OPER.ASC", kExport},
                       {"OPER.NEW", "OPER.NEW of the run before\r\n"},
                       {"OPER.LST", "DL9OLD\r\n"},
                       {"OPER.RPT", "the report of the run before\r\n"},
                       {"OPER.BIN", ""}};

constexpr char kNotTaken[] = ": not taken, Max_Age is 20 days (see the /D rule in talsift(1)); nothing done\n";

void PutBefore(const Directory& dir) {
  for (const auto& [name, bytes] : kBefore) dir.Put(name, bytes);
}

// "/L /L ...": slash words that set nothing new, more than 255 characters
// of them.
std::vector<std::string> Filler() { return std::vector<std::string>(90, "/L"); }

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr char kCut[] =
    "talsift: the words other than the long ones (--) are longer than 255 characters; the rest is ignored\n";

// Under /A nobody can be asked whether another Max_Age than the one given
// will do: below the banner one line says which, and nothing else happens.
TEST(AgeWord, NotTakenUnderAutoStopsTheRunBeforeAnythingIsTouched) {
  struct Row {
    std::vector<std::string> args;
    std::string said;
  };
  const Row kRows[] = {
      {{"/A", "/RS", "/L", "/D120"}, "talsift: /D120" + std::string(kNotTaken)},
      {{"/A", "/RS", "/L", "/D05"}, "talsift: /D05" + std::string(kNotTaken)},
      {{"/A", "/RS", "/L", "/d1a"},
       "talsift: /D1A: not a number, Max_Age is 20 days; the summary shows 1A; nothing done\n"},
      {{"/A", "/RS", "/L", "/D3650"},
       "talsift: /D3650: only /D365 read, Max_Age is 365 days; the summary shows 65; nothing done\n"},
      {{"/A", "/RS", "/L", "/D"}, "talsift: /D" + std::string(kNotTaken)},
      {{"/A", "/RS", "/L", "/D", "30"}, "talsift: /D" + std::string(kNotTaken)},
      {{"/A", "/RS", "/L", "/D30", "/D100"}, "talsift: /D100" + std::string(kNotTaken)},
      // The other words say nothing of their own on the way.
      {{"/X", "/A", "/RS", "/L", "/D100/N"},
       "talsift: /D100/N: not taken, Max_Age is 20 days (see the /D rule in talsift(1)); write options apart; "
       "nothing done\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.args.back());
    Directory dir;
    PutBefore(dir);
    const ChildResult result = dir.Run(row.args);
    EXPECT_EQ(result.exit_code, 64);
    EXPECT_EQ(result.out, kBanner);
    EXPECT_EQ(result.err, row.said);
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), kBefore), "");
  }
}

// A /T outside its hour and the help screen end the run first, as they do
// with any /D.
TEST(AgeWord, AWrongHourAndTheHelpScreenComeFirst) {
  Directory dir;
  PutBefore(dir);
  ChildResult result = dir.Run({"/A", "/T03", "/RS", "/D120"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, kBanner);
  EXPECT_EQ(result.err, "");
  Files after = kBefore;
  after.erase("OPER.BIN");  // erased at every orderly end
  EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), after), "");

  result = dir.Run({"/A", "/D120", "/H"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, ReadExpected(fs::path(TALSIFT_E2E_CASES) / "help-stops-at-h" / "stdout"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), after), "");
}

// A preview changes nothing, so a /D it does not take is only said: the
// figures are those of the Max_Age in force, as without the word.
TEST(AgeWord, APreviewSaysItAndShowsTheAgeInForce) {
  Directory dir;
  PutBefore(dir);
  const ChildResult plain = dir.Run({"--preview", "/A"});
  const ChildResult result = dir.Run({"--preview", "/A", "/D120"});
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find("Max_Age 20 days"), std::string::npos) << result.out;
  EXPECT_EQ(result.out, plain.out);
  EXPECT_EQ(result.err, "talsift: /D120: not taken, Max_Age is 20 days (see the /D rule in talsift(1))\n");
  EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), kBefore), "");
}

// A long word given wrongly stops the run before anything is shown or
// touched, wherever it stands, ahead of a /T outside its hour too.
TEST(LongWords, GivenWronglyStopTheRunBeforeAnythingIsTouched) {
  const std::string listed =
      "--preview, --json, --why[=CALLS], --changes[=FILE], --max-drop=PCT, --backup[=N], --keep, --threads=N, "
      "--version, --help";
  struct Row {
    std::vector<std::string> args;
    std::string said;
  };
  const Row kRows[] = {
      {{"/A", "/RS", "/L", "--THREADS=abc"}, "--THREADS=abc: needs a whole number from 1 to 16, as in --threads=4"},
      {{"/A", "/RS", "/L", "--threads"}, "--threads: needs a whole number from 1 to 16, as in --threads=4"},
      {{"/A", "/RS", "/L", "--max-drop"}, "--max-drop: needs a whole number from 0 to 100, as in --max-drop=20"},
      {{"/A", "/RS", "/L", "--frob"}, "--frob: not an option; the long options are " + listed},
      {{"/A", "/T03", "/RS", "/L", "--frob"}, "--frob: not an option; the long options are " + listed},
      {{"/A", "/RS", "/L", "--preview=yes"}, "--preview=yes: takes no value"},
      {{"/A", "/RS", "/L", "--WHY"}, "--WHY: only with --preview"},
      {Joined(Joined({"/A", "/RS"}, Filler()), {"--Max-Drop=x"}),
       "--Max-Drop=x: needs a whole number from 0 to 100, as in --max-drop=20"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.args.back());
    Directory dir;
    PutBefore(dir);
    const ChildResult result = dir.Run(row.args);
    EXPECT_EQ(result.exit_code, 64);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "talsift: " + row.said + "\n");
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), kBefore), "");
  }
}

// --preview and --max-drop past 255 characters of options still act: the
// preview writes nothing, the guard keeps the old OPER.NEW. Each run does
// what the same words do on a short command line.
TEST(LongWords, PastTheCutStillAct) {
  struct Row {
    std::vector<std::string> short_args;  // the long word last
    int exit_code;
  };
  const Row kRows[] = {
      {{"/A", "/L", "--preview"}, 0},
      {{"/A", "/L", "--max-drop=0"}, 65},
      {{"/A", "/L", "--PREVIEW", "--Json"}, 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.short_args.back());
    Directory short_dir, long_dir;
    PutBefore(short_dir);
    PutBefore(long_dir);
    std::vector<std::string> long_args = Joined({"/A"}, Filler());
    long_args.insert(long_args.end(), row.short_args.begin() + 1, row.short_args.end());
    const ChildResult expected = short_dir.Run(row.short_args);
    const ChildResult result = long_dir.Run(long_args);
    EXPECT_EQ(expected.exit_code, row.exit_code);
    EXPECT_EQ(result.exit_code, row.exit_code);
    EXPECT_EQ(result.out, expected.out);
    EXPECT_EQ(result.err, kCut + expected.err);
    const Files files = DirectoryContents(long_dir.path);
    EXPECT_EQ(FilesDifference(files, DirectoryContents(short_dir.path)), "");
    // Whatever the run, the old OPER.NEW stays.
    EXPECT_EQ(files.at("OPER.NEW"), kBefore.at("OPER.NEW"));
  }
}

// Written in any mix of case, the long words mean what they mean in small
// letters: the same outputs, byte for byte, but for the report's entry of
// the words as they were given.
TEST(LongWords, AnyMixOfCaseIsTheSameWord) {
  Directory small_dir, mixed_dir;
  PutBefore(small_dir);
  PutBefore(mixed_dir);
  const ChildResult small = small_dir.Run({"/A", "/L", "/D30", "--threads=1", "--max-drop=0"});
  const ChildResult mixed = mixed_dir.Run({"/A", "/L", "/D30", "--Threads=1", "--MAX-drop=0"});
  EXPECT_EQ(small.exit_code, 0);
  EXPECT_EQ(small.err, "");
  EXPECT_EQ(mixed.exit_code, 0);
  EXPECT_EQ(mixed.out, small.out);
  EXPECT_EQ(mixed.err, "");
  Files files = kBefore;
  files.erase("OPER.BIN");
  files["OPER.NEW"] = Crlf({std::string(kColumnTitle), kRecent, kOlder});
  files["OPER.LST"] = "DL1ABC\r\nG4ABC\r\n";
  EXPECT_EQ(FilesDifference(DirectoryContents(small_dir.path), files), "");
  EXPECT_EQ(FilesDifference(DirectoryContents(mixed_dir.path), files), "");
}

// --why=CALLS on the built binary in a child's locale: the callsigns go from
// the locale's codeset to the export's code page 437 before the key rule,
// and every line that repeats a word of the command line shows its control
// characters as '?', so that no word can clear or retitle the terminal. A
// preview writes nothing, and a usage error touches nothing.
TEST(WhyWords, AreReadInTheLocalesCodesetAndRepeatedWithoutTheirControls) {
  // The third station has a U with umlaut, 0x9A in code page 437, which no
  // plausible callsign has.
  const std::string umlaut = RecordLine(
      "DK2\x9A"
      "BE",
      "Uwe", "Bonn", "21-Dec-2026");
  const Files before = {{"OPER.ASC", Crlf({std::string(kColumnTitle), kRecent, kOlder, umlaut})},
                        {"OPER.NEW", "OPER.NEW of the run before\r\n"},
                        {"OPER.RPT", "the report of the run before\r\n"}};
  const std::string listed =
      "--preview, --json, --why[=CALLS], --changes[=FILE], --max-drop=PCT, --backup[=N], --keep, --threads=N, "
      "--version, --help";
  constexpr char kUtf8[] = "C.UTF-8", kC[] = "C";
  struct Row {
    const char* locale;
    std::vector<std::string> args;
    int exit_code;
    std::string out, err;
  };
  const Row kRows[] = {
      // The export's DK2ÜBE, asked for on a UTF-8 terminal, shown there in
      // UTF-8 again.
      {kUtf8,
       {"--preview",
        "--why=dk2\xC3\x9C"
        "be"},
       0,
       "     4  DK2\xC3\x9C"
       "BE  implausible callsign: fails \"capital letters A to Z, digits and / only\"\n",
       ""},
      // In the C locale the bytes are taken as given: two code page 437
      // characters that no key of the export holds, shown by their ASCII
      // stand-ins.
      {kC,
       {"--preview",
        "--why=DK2\xC3\x9C"
        "BE"},
       0,
       "DK2+LB: no record in OPER.ASC\n",
       ""},
      // The euro sign has no form in code page 437: no record can match it.
      {kUtf8,
       {"--preview", "--why=DL1ABC,DK2\xE2\x82\xAC"},
       64,
       "",
       "talsift: --why=DL1ABC,DK2\xE2\x82\xAC: a character here has no form in code page 437, the export's "
       "characters, so no record can match it\n"},
      // An escape that would clear the screen, in each place a word is
      // repeated.
      {kC, {"--preview", "--why=\x1b[2J"}, 0, "?[2J: no record in OPER.ASC\n", ""},
      {kUtf8,
       {"--preview", "--why=\x1b[2J", "/x\x1b]0;t\x07", "--why=G4ABC"},
       0,
       "     3  G4ABC   too old: \"27-Nov-2026\", 25 days, Max_Age 20\n",
       "talsift: /X?]0;T?: not an option, ignored\ntalsift: --why=?[2J: replaced by the later --why=G4ABC\n"},
      {kC, {"--preview", "--json", "--why=\x1b[2J"}, 0, "", ""},
      {kUtf8,
       {"/A", "--frob\x1b[2J"},
       64,
       "",
       "talsift: --frob?[2J: not an option; the long options are " + listed + "\n"},
      {kC,
       {"/A", "--threads=\x1b[2J"},
       64,
       "",
       "talsift: --threads=?[2J: needs a whole number from 1 to 16, as in --threads=4\n"},
      // CSI as a C1 control: U+009B in UTF-8, the byte 0x9B in the C locale;
      // a letter of UTF-8 stays.
      {kUtf8,
       {"--preview",
        "/\xC2\x9B"
        "2J",
        "/\xC3\x9C", "--why=G4ABC"},
       0,
       "     3  G4ABC   too old: \"27-Nov-2026\", 25 days, Max_Age 20\n",
       "talsift: /?2J: not an option, ignored\ntalsift: /\xC3\x9C: not an option, ignored\n"},
      {kC,
       {"--preview",
        "/\x9B"
        "2J",
        "--why=G4ABC"},
       0,
       "     3  G4ABC   too old: \"27-Nov-2026\", 25 days, Max_Age 20\n",
       "talsift: /?2J: not an option, ignored\n"},
      // The later --why decides: without callsigns, every record that goes.
      {kC,
       {"--preview",
        "--why=DK2\x9A"
        "BE",
        "--why"},
       0,
       "     3  G4ABC   too old: \"27-Nov-2026\", 25 days, Max_Age 20\n"
       "     4  DK2UBE  implausible callsign: fails \"capital letters A to Z, digits and / only\"\n",
       "talsift: --why=DK2?BE: replaced by the later --why\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.locale) + ": " + row.args[1]);
    Directory dir;
    for (const auto& [name, bytes] : before) dir.Put(name, bytes);
    ChildOptions options = dir.Options(row.args);
    options.environment.push_back(std::string("LC_ALL=") + row.locale);
    const ChildResult result = RunTalsiftIn(options);
    EXPECT_EQ(result.exit_code, row.exit_code);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(FilesDifference(DirectoryContents(dir.path), before), "");
  }
}

}  // namespace
}  // namespace talsift::testing
