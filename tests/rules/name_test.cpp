// The name check.
#include "rules/name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "rules/cp437_text.h"
#include "rules/record_line.h"

namespace talsift {
namespace {

// A full record line with the given Name column (padded to 21 characters);
// the QTH and date columns are there so the rest of the line can be checked
// for staying as it was.
std::string NameLine(std::string_view name_column) {
  return RecordLine("DL1ABC", name_column, "Essen", "12-Mar-2024 7");
}

RunSettings NameCheckOn() {
  RunSettings settings;
  settings.name_check = true;
  return settings;
}

enum class Verdict {
  kKept,
  kDroppedSilently,  // no report entry
  kDropped,          // reported with the line as it stands after the check
};

Reason ReasonOf(Verdict v) {
  switch (v) {
    case Verdict::kKept:
      return Reason::kKept;
    case Verdict::kDroppedSilently:
      return Reason::kShortName;
    case Verdict::kDropped:
      return Reason::kName;
  }
  return Reason::kKept;
}

struct NameCase {
  std::string_view field;
  std::string_view column;  // the Name column after the check, unpadded
  Verdict verdict;
};

constexpr NameCase kNameCases[] = {
    {"hans", "Hans", Verdict::kKept},
    {"HANS-PETER MUELLER", "Hans-Peter Mueller", Verdict::kKept},
    {"Dr.Hans", "Dr. Hans", Verdict::kKept},
    {"o.k.", "O. K.", Verdict::kKept},
    {"Hans (DL1ABC)", "Hans", Verdict::kKept},
    {"hans [peter] meier", "Hans Meier", Verdict::kKept},
    {"a(b]c", "Ac", Verdict::kKept},
    {"a)b(c)d", "A Bd", Verdict::kKept},
    {"a(b(c)d", "A Bd", Verdict::kKept},
    {"a)b)c", "A B C", Verdict::kKept},
    {"Ursula (Uschi", "Ursula Uschi", Verdict::kKept},
    {"Fritz/Bernd", "Fritz", Verdict::kKept},
    {"Karl <op>", "Karl", Verdict::kKept},
    {"Lutz/", "Lutz", Verdict::kKept},
    {"Uwe (73!)", "Uwe", Verdict::kKept},
    {"Bernd 73", "Bernd", Verdict::kKept},
    {"Hans - Peter", "Hans-Peter", Verdict::kKept},
    {"ABC-  DEF", "Abc-Def", Verdict::kKept},
    {"Hans - J Meier", "Hans-J Meier", Verdict::kKept},
    {"jürgen", "Jürgen", Verdict::kKept},
    {"JÜRGEN", "Jürgen", Verdict::kKept},
    {"MÜLLER", "Müller", Verdict::kKept},
    {"HANS-JÜRGEN", "Hans-Jürgen", Verdict::kKept},
    {"ÖZTÜRK", "Öztürk", Verdict::kKept},
    {"hans-ülrich", "Hans-Ülrich", Verdict::kKept},
    {"änne", "Änne", Verdict::kKept},
    {"Straße", "Straße", Verdict::kKept},
    // Every letter of code page 437 stays, with the case pairs for the
    // capital and the small forms; a letter without a capital stays as it is.
    {"José Luis", "José Luis", Verdict::kKept},
    {"rené", "René", Verdict::kKept},
    {"RENÉ", "René", Verdict::kKept},
    {"ÅSE", "Åse", Verdict::kKept},
    {"noël", "Noël", Verdict::kKept},
    {"Françoise", "Françoise", Verdict::kKept},
    {"FRANÇOIS", "François", Verdict::kKept},
    {"çelik", "Çelik", Verdict::kKept},
    {"æsa", "Æsa", Verdict::kKept},
    {"LÆTITIA", "Lætitia", Verdict::kKept},
    {"NUÑEZ", "Nuñez", Verdict::kKept},
    {"ñandu", "Ñandu", Verdict::kKept},
    {"jean-éric", "Jean-Éric", Verdict::kKept},
    {"ana ñuble", "Ana Ñuble", Verdict::kKept},
    {"àlex", "àlex", Verdict::kKept},
    {"KóROS", "Kóros", Verdict::kKept},
    {"-Anna", "-anna", Verdict::kKept},
    {"eva maria von und", "Eva Maria Von Und", Verdict::kKept},
    {"Eva Maria von und zu", "Evamariavonundzu", Verdict::kKept},
    {"Al,Bo,Cy,Di,Ed", "Albocydied", Verdict::kKept},
    {"A B C D E", "Abcde", Verdict::kKept},
    // 31 characters after the dots get their spaces; the first 21 are written.
    {"A.B.C.D.E.F.G.H.I.J.K", "A. B. C. D. E. F. G.", Verdict::kKept},
    // The run lies beyond the 21 characters written back, so it is not judged.
    {"A.B.C.D.E.F.G.H.Iooo", "A. B. C. D. E. F. G.", Verdict::kKept},
    {"X", "X", Verdict::kDroppedSilently},
    {"", "", Verdict::kDroppedSilently},
    {"A B C D E F", "A B C D E F", Verdict::kDropped},
    {"Max   und   Moritz", "Max   und   Moritz", Verdict::kDropped},
    {"(Gast)", "(Gast)", Verdict::kDropped},
    {"123", "123", Verdict::kDropped},
    {"[x) y", "[x) y", Verdict::kDropped},
    {"Helpme", "Helpme", Verdict::kDropped},
    {"Name?", "Name?", Verdict::kDropped},
    {"Set", "Set", Verdict::kDropped},
    // The command word lies beyond the 21 characters but is still found.
    {"A.B.C.D.E.F.G.H.Bye", "A.B.C.D.E.F.G.H.Bye", Verdict::kDropped},
    {"Seth", "Seth", Verdict::kKept},
    // Every command word is found, in either case, within a word or as a
    // word of its own; its letters alone are not enough.
    {"Abye", "Abye", Verdict::kDropped},
    {"eYeS", "eYeS", Verdict::kDropped},
    {"Ashow", "Ashow", Verdict::kDropped},
    {"abusy", "abusy", Verdict::kDropped},
    {"Quitte", "Quitte", Verdict::kDropped},
    {"Ernst Link", "Ernst Link", Verdict::kDropped},
    {"Bey", "Bey", Verdict::kKept},
    {"Linka Sets", "Linka Sets", Verdict::kKept},
    {"aaa", "Aaa", Verdict::kDropped},
    {"OTTTO", "Ottto", Verdict::kDropped},
    {"MÜÜÜLLER", "Müüüller", Verdict::kDropped},
    {"reÉéÉ", "Reééé", Verdict::kDropped},  // é and É are one letter
    // A name that does not start the column moves to its start.
    {"   hans", "Hans", Verdict::kKept},
    {"  help me", "  help me", Verdict::kDropped},
    // A name that fills the column to its last place.
    {"abcdefghij klmnopqrst", "Abcdefghij Klmnopqrst", Verdict::kKept},
    {"a                   b", "a                   b", Verdict::kDropped},
    // Rejected after the first letters are written as those of a plain
    // name: the column stays as it was read.
    {"hans bye-bye", "hans bye-bye", Verdict::kDropped},
    {"a(bc)", "a(bc)", Verdict::kDropped},
};

TEST(CheckName, RewritesAndJudgesTheWorkedExamples) {
  const RunSettings settings = NameCheckOn();
  for (const NameCase& row : kNameCases) {
    SCOPED_TRACE(row.field);
    Text line(NameLine(Cp437(row.field)));

    EXPECT_EQ(CheckName(line, settings), ReasonOf(row.verdict));

    // The line as the verdict leaves it, which a report entry shows.
    const std::string column = Cp437(row.column);
    EXPECT_EQ(Substring(line, 14, 21), Padded(column, 21));
    EXPECT_EQ(line.View(), NameLine(column));
  }
}

struct ShortLineCase {
  std::string_view read;
  Reason reason;
  std::string_view after;
};

constexpr ShortLineCase kShortLineCases[] = {
    {"DL1ABC       Bernd73", Reason::kKept, "DL1ABC       Bernd                "},
    {"DL1ABC       hans", Reason::kKept, "DL1ABC       Hans                 "},
    {"DL1ABC       dr.hans mei", Reason::kKept, "DL1ABC       Dr. Hans Mei         "},
    // A run is judged on the column as written, which the line keeps.
    {"DL1ABC       aaa", Reason::kName, "DL1ABC       Aaa                  "},
    {"DL1ABC       help", Reason::kName, "DL1ABC       help"},
};

TEST(CheckName, ShortLineGrowsToColumn34) {
  const RunSettings settings = NameCheckOn();
  for (const ShortLineCase& row : kShortLineCases) {
    SCOPED_TRACE(row.read);
    Text line(row.read);

    EXPECT_EQ(CheckName(line, settings), row.reason);

    EXPECT_EQ(line.View(), row.after);
  }
}

constexpr std::string_view kLineEndFields[] = {"hans", "dr.hans", "Max (Moritz)", "help"};

// A line that ends just past the column, its end anywhere within the next
// characters, keeps its length and gets the column as a long line does.
TEST(CheckName, LineEndingJustPastTheColumnKeepsItsLength) {
  const RunSettings settings = NameCheckOn();
  for (std::string_view field : kLineEndFields) {
    const std::string read_whole = NameLine(field);
    Text whole(read_whole);
    const Reason reason = CheckName(whole, settings);
    for (std::size_t size = 34; size <= 42; ++size) {
      SCOPED_TRACE(std::string(field) + " in a line of " + std::to_string(size));
      Text line(std::string_view(read_whole).substr(0, size));

      EXPECT_EQ(CheckName(line, settings), reason);

      EXPECT_EQ(line.View(), whole.View().substr(0, size));
    }
  }
}

constexpr std::string_view kLinesWithoutName[] = {"DL1ABC", "DL1ABC       ", "DL1ABC       x"};

TEST(CheckName, ShortLineWithoutNameIsDroppedSilently) {
  const RunSettings settings = NameCheckOn();
  for (std::string_view text : kLinesWithoutName) {
    SCOPED_TRACE(text);
    Text line(text);

    EXPECT_EQ(CheckName(line, settings), Reason::kShortName);

    EXPECT_EQ(line.View(), text);
  }
}

std::string FullLengthLine() { return Padded(NameLine("dr.hans") + std::string(200, '\xB0'), 255); }

TEST(CheckName, FullLengthLineKeepsItsLengthAndTail) {
  const RunSettings settings = NameCheckOn();
  const std::string read = FullLengthLine();
  Text line(read);

  EXPECT_EQ(CheckName(line, settings), Reason::kKept);

  ASSERT_EQ(line.size(), 255u);
  EXPECT_EQ(Substring(line, 1, 13), Substring(read, 1, 13));
  EXPECT_EQ(Substring(line, 14, 21), Padded("Dr. Hans", 21));
  EXPECT_EQ(Substring(line, 35, 255), Substring(read, 35, 255));
}

TEST(CheckName, KeepsEveryNameUntouchedWhenOff) {
  const RunSettings off;  // name check not asked for
  for (std::string_view field : {"hans", "aaa", "X", "Max   und   Moritz"}) {
    SCOPED_TRACE(field);
    const std::string read = NameLine(field);
    Text line(read);

    EXPECT_EQ(CheckName(line, off), Reason::kKept);

    EXPECT_EQ(line.View(), read);
  }
}

// ---- the plain reference

// Every line of the tables above, as read.
std::vector<std::string> EveryTabledLine() {
  std::vector<std::string> lines;
  for (const NameCase& row : kNameCases) lines.push_back(NameLine(Cp437(row.field)));
  for (const ShortLineCase& row : kShortLineCases) lines.emplace_back(row.read);
  for (std::string_view field : kLineEndFields) {
    for (std::size_t size = 34; size <= 42; ++size) lines.push_back(NameLine(field).substr(0, size));
  }
  for (std::string_view text : kLinesWithoutName) lines.emplace_back(text);
  lines.push_back(FullLengthLine());
  return lines;
}

TEST(ExplainName, GivesTheVerdictAndTheLineOfTheCheck) {
  const RunSettings settings = NameCheckOn();
  for (const std::string& read : EveryTabledLine()) {
    SCOPED_TRACE(read);
    Text line(read);
    const Reason reason = CheckName(line, settings);

    const Explanation explained = ExplainName(read);

    EXPECT_EQ(explained.reason, reason);
    EXPECT_EQ(explained.line.View(), line.View());
  }
}

struct ExplainCase {
  std::string_view field;
  std::string_view rule;   // the label of the rule that fired
  std::string_view match;  // what it found, as the column holds it
};

constexpr ExplainCase kExplainCases[] = {
    {"hans", "", ""},
    {"", "too short", ""},
    {"X", "too short", ""},
    {"A B C D E F", "many spaces", ""},
    {"(Gast)", "nothing left", ""},
    {"123", "nothing left", ""},
    {"[x) y", "nothing left", ""},
    {"Helpme", "command word", "HELP"},
    {"Yesenia", "command word", "YES"},
    {"Ernst Link", "command word", "LINK"},
    {"A.B.C.D.E.F.G.H.Bye", "command word", "BYE"},
    {"hans bye-bye", "command word", "BYE"},
    {"OTTTO", "repeated character", "ttt"},
    {"aaa", "repeated character", "Aaa"},
    {"MÜÜÜLLER", "repeated character", "üüü"},
    {"Anna---Lena", "repeated character", "---"},
};

TEST(ExplainName, NamesTheRuleAndWhatItFound) {
  for (const ExplainCase& row : kExplainCases) {
    SCOPED_TRACE(row.field);

    const Explanation explained = ExplainName(NameLine(Cp437(row.field)));

    EXPECT_EQ(LabelOf(explained.rule), row.rule);
    EXPECT_EQ(explained.match.View(), Cp437(row.match));
  }
}

}  // namespace
}  // namespace talsift
