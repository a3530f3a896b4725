// The QTH check: the column written back and the verdict.
#include "rules/qth.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "rules/cp437_text.h"
#include "rules/record_line.h"

namespace talsift {
namespace {

// A full record line: callsign 1-12, Name 14-34, QTH 36-113, date 116-126.
std::string MakeLine(std::string_view qth) { return RecordLine("DL1ABC", "Hans", qth, " 5 Jan 2024"); }

RunSettings QthOn() {
  RunSettings settings;
  settings.qth_check = true;
  return settings;
}

enum class Verdict {
  kKept,
  kDroppedAsRead,     // fewer than 3 characters left: the line is reported as it was read
  kDroppedRewritten,  // junk: the line keeps and reports the rewritten column
};

struct QthCase {
  const char* qth;
  const char* written;  // the column after the check, trimmed; unused for kDroppedAsRead
  Verdict verdict;
};

// Written as text; the check sees their code page 437 bytes.
constexpr QthCase kCases[] = {
    {"Berlin", "BERLIN", Verdict::kKept},
    {"München", "MÜNCHEN", Verdict::kKept},
    {"MUENCHEN JN58TD", "MUENCHEN", Verdict::kKept},
    {"Jo31ab Essen", "ESSEN", Verdict::kKept},
    {"ESSEN  JO31AB  BOCHUM", "ESSEN BOCHUM", Verdict::kKept},
    {"JO31AB JO31AC Essen", "ESSEN", Verdict::kKept},
    {"QTH: Hamburg", "HAMBURG", Verdict::kKept},
    {"Loc JO31AB Essen", "ESSEN", Verdict::kKept},
    {"25 km north of Köln", "NORTH OF KÖLN", Verdict::kKept},
    {"Kiel 24", "KIEL", Verdict::kKept},
    {"Wien 1", "WIEN", Verdict::kKept},
    {"Kiel 5 km", "KIEL", Verdict::kKept},
    {".5 km Bonn", "BONN", Verdict::kKept},
    {"Bonn .", "BONN", Verdict::kKept},
    {"Hamburg G", "HAMBURG", Verdict::kKept},
    {"Milano IT", "MILANO IT", Verdict::kKept},
    {"Muenster E12", "MUENSTER", Verdict::kKept},
    {"DOK P02 Bochum", "BOCHUM", Verdict::kKept},
    {"Dortmund QRV 2m", "DORTMUND 2M", Verdict::kKept},
    {"Tel. 0201-98", "0201-98", Verdict::kKept},
    {"LOC. JO30 Bonn", "JO30 BONN", Verdict::kKept},
    {"Frankfurt/Main", "FRANKFURT/MAIN", Verdict::kKept},
    {"Bad Homburg v.d.H.", "BAD HOMBURG V.D.H.", Verdict::kKept},
    {"Essen - Steele", "ESSEN STEELE", Verdict::kKept},
    {"Essen -Steele", "ESSEN-STEELE", Verdict::kKept},
    {"Stuttgart (JN48)", "STUTTGART JN48", Verdict::kKept},
    {"Buxtehude;Germany", "BUXTEHUDE GERMANY", Verdict::kKept},
    {"Ruhrgebiet 123", "RUHRGEBIET 123", Verdict::kKept},
    {"ABC", "ABC", Verdict::kKept},
    {"D-5000 Köln 1", "D-5000 KÖLN", Verdict::kKept},
    // Keywords inside longer words stay; a word is removed only as a whole.
    {"Loccum DOK", "LOCCUM", Verdict::kKept},
    {"Kmehlen Tele 12", "KMEHLEN", Verdict::kKept},
    {"Bonn 3 mi A1B", "BONN A1B", Verdict::kKept},
    {".Essen ..", "ESSEN", Verdict::kKept},
    // Every letter of code page 437 stays, upper-cased by the case pairs; a
    // letter without a capital stays as it is.
    {"Straßberg/Café ärzen", "STRAßBERG/CAFÉ ÄRZEN", Verdict::kKept},
    {"Besançon", "BESANÇON", Verdict::kKept},
    {"Kraków", "KRAKóW", Verdict::kKept},
    {"Genève", "GENèVE", Verdict::kKept},
    {"Århus", "ÅRHUS", Verdict::kKept},
    {"Çanakkale", "ÇANAKKALE", Verdict::kKept},
    {"Klæbu", "KLÆBU", Verdict::kKept},
    {"Logroño", "LOGROÑO", Verdict::kKept},
    {"LOGROÑO", "LOGROÑO", Verdict::kKept},
    {"Séte", "SÉTE", Verdict::kKept},
    {"", nullptr, Verdict::kDroppedAsRead},
    {"?", nullptr, Verdict::kDroppedAsRead},
    {"AB", nullptr, Verdict::kDroppedAsRead},
    {"A B", nullptr, Verdict::kDroppedAsRead},
    {"JO31AB", nullptr, Verdict::kDroppedAsRead},
    {"QRV", nullptr, Verdict::kDroppedAsRead},
    {"ö km 12", nullptr, Verdict::kDroppedAsRead},
    {"Help", "HELP", Verdict::kDroppedRewritten},
    {"sh/u", "SH/U", Verdict::kDroppedRewritten},
    {"LINK FAILURE", "LINK FAILURE", Verdict::kDroppedRewritten},
    {"Square JO31", "SQUARE JO31", Verdict::kDroppedRewritten},
    {"/QTH Bonn", "/QTH BONN", Verdict::kDroppedRewritten},
    {"xxx", "XXX", Verdict::kDroppedRewritten},
    {"MüüÜller", "MÜÜÜLLER", Verdict::kDroppedRewritten},
    {"PréÉés", "PRÉÉÉS", Verdict::kDroppedRewritten},
    // Junk is judged on the cleaned QTH: a removed word brings two words
    // together, tidying the dash makes a run or ends a word.
    {"Link QTH failure", "LINK FAILURE", Verdict::kDroppedRewritten},
    {"ab- --x", "AB---X", Verdict::kDroppedRewritten},
    {"Set -Xanten", "SET-XANTEN", Verdict::kKept},
    // Junk anywhere in a longer QTH, across its 16th and 17th characters too.
    {"Frankfurt Oder Bye", "FRANKFURT ODER BYE", Verdict::kDroppedRewritten},
    {"Rheinland Pfal Zzz", "RHEINLAND PFAL ZZZ", Verdict::kDroppedRewritten},
    {"Oberammergau Ortsteil Help", "OBERAMMERGAU ORTSTEIL HELP", Verdict::kDroppedRewritten},
    // A column filled to its last character: a locator across the 64th
    // character and noise words behind it go.
    {"Essen Stadtteil Steele, Naehe Bahnhof, dritte Etage, Antenne: JO31AB QTH km 12",
     "ESSEN STADTTEIL STEELE NAEHE BAHNHOF DRITTE ETAGE ANTENNE", Verdict::kKept},
};

TEST(CheckQTHTest, WorkedExamples) {
  for (const QthCase& row : kCases) {
    SCOPED_TRACE(row.qth);
    const std::string read = MakeLine(Cp437(row.qth));
    Text line(read);

    EXPECT_EQ(CheckQTH(line, QthOn()), row.verdict == Verdict::kKept ? Reason::kKept : Reason::kQth);

    // The line as the verdict leaves it, which a report entry shows.
    if (row.verdict == Verdict::kDroppedAsRead) {
      EXPECT_EQ(line.View(), read);
      continue;
    }
    const std::string written = Cp437(row.written);
    EXPECT_EQ(line.View(), MakeLine(written));
    EXPECT_EQ(Substring(line, 36, 78), Padded(written, 78));
  }
}

constexpr std::string_view kShortLines[] = {
    "DL1ABC       Hans                  bonn",
    "DL1ABC       Hans                  help",
    "DL1ABC       Hans",
};

TEST(CheckQTHTest, ShortLineGrowsToTheEndOfTheColumn) {
  Text line(kShortLines[0]);

  EXPECT_EQ(CheckQTH(line, QthOn()), Reason::kKept);

  EXPECT_EQ(line.size(), 113u);
  EXPECT_EQ(line.View(), "DL1ABC       Hans                  BONN" + std::string(74, ' '));
}

TEST(CheckQTHTest, ShortLineRejectedAsJunkIsLeftGrown) {
  Text line(kShortLines[1]);

  EXPECT_EQ(CheckQTH(line, QthOn()), Reason::kQth);

  EXPECT_EQ(line.View(), "DL1ABC       Hans                  HELP" + std::string(74, ' '));
}

TEST(CheckQTHTest, LineEndingBeforeTheColumnIsDroppedUnchanged) {
  Text line(kShortLines[2]);

  EXPECT_EQ(CheckQTH(line, QthOn()), Reason::kQth);

  EXPECT_EQ(line.View(), "DL1ABC       Hans");
}

const std::string kFullLineTail(129, '\xDB');
std::string FullLine() {
  return MakeLine(
             "Essen JO31AB k\x94"
             "ln") +
         kFullLineTail;
}

TEST(CheckQTHTest, FullLineKeepsEverythingBehindTheColumn) {
  const std::string& tail = kFullLineTail;
  Text line(FullLine());
  ASSERT_EQ(line.size(), 255u);

  EXPECT_EQ(CheckQTH(line, QthOn()), Reason::kKept);

  EXPECT_EQ(line.View(), MakeLine("ESSEN K\x99"
                                  "LN") +
                             tail);
}

TEST(CheckQTHTest, KeepsEveryQthUntouchedWhenOff) {
  const std::string read = MakeLine("Help JO31AB");
  Text line(read);
  EXPECT_EQ(CheckQTH(line, RunSettings{}), Reason::kKept);
  EXPECT_EQ(line.View(), read);
}

// ---- the plain reference

// Every line of the tables above, as read.
std::vector<std::string> EveryTabledLine() {
  std::vector<std::string> lines;
  for (const QthCase& row : kCases) lines.push_back(MakeLine(Cp437(row.qth)));
  for (std::string_view line : kShortLines) lines.emplace_back(line);
  lines.push_back(FullLine());
  return lines;
}

TEST(ExplainQTHTest, GivesTheVerdictAndTheLineOfTheCheck) {
  for (const std::string& read : EveryTabledLine()) {
    SCOPED_TRACE(read);
    Text line(read);
    const Reason reason = CheckQTH(line, QthOn());

    const Explanation explained = ExplainQTH(read);

    EXPECT_EQ(explained.reason, reason);
    EXPECT_EQ(explained.line.View(), line.View());
  }
}

struct ExplainCase {
  const char* qth;
  std::string_view rule;   // the label of the rule that fired
  std::string_view match;  // what it found, as the column holds it
};

constexpr ExplainCase kExplainCases[] = {
    {"Berlin", "", ""},
    {"", "too short", ""},
    {"AB", "too short", ""},
    {"A B", "nothing left", ""},
    {"JO31AB", "nothing left", ""},
    {"ö km 12", "nothing left", ""},
    {"Help", "command word", "HELP"},
    {"Quitman TX", "command word", "QUIT"},
    {"Show Low", "command word", "SHOW"},
    {"Link", "command word", "LINK"},
    {"LINK FAILURE", "command word", "LINK"},  // the command words come first
    {"sh/u", "forbidden text", "SH/"},
    {"Marsh/Kent", "forbidden text", "SH/"},
    {"Square JO31", "forbidden text", "SQUARE"},
    {"/QTH Bonn", "forbidden text", "/QT"},
    {"xxx", "repeated character", "XXX"},
    {"MüüÜller", "repeated character", "ÜÜÜ"},
    {"Essen...", "repeated character", "..."},
};

TEST(ExplainQTHTest, NamesTheRuleAndWhatItFound) {
  for (const ExplainCase& row : kExplainCases) {
    SCOPED_TRACE(row.qth);

    const Explanation explained = ExplainQTH(MakeLine(Cp437(row.qth)));

    EXPECT_EQ(LabelOf(explained.rule), row.rule);
    EXPECT_EQ(explained.match.View(), Cp437(row.match));
  }
}

TEST(IsLocatorTest, SixCharactersLetterLetterDigitDigitLetterLetter) {
  struct Row {
    const char* word;
    bool locator;
  };
  constexpr Row kRows[] = {
      {"JO31AB", true},  {"jo31ab", true},  {"Jn58tD", true},   {"  JO31AB ", true}, {"ZZ99ZZ", true},
      {"AA00AA", true},  {"JO31A", false},  {"JO31ABC", false}, {"JO31 AB", false},  {"J031AB", false},
      {"JOA1AB", false}, {"JO3.AB", false}, {"1O31AB", false},  {"JO31A1", false},   {"ÄO31AB", false},
      {"JO31äB", false}, {"", false},       {"      ", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.word);
    EXPECT_EQ(IsLocator(Cp437(row.word)), row.locator);
  }
}

}  // namespace
}  // namespace talsift
