// The name check.
#include "name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "record_line.h"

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
    {"j\x81rgen", "J\x81rgen", Verdict::kKept},
    {"J\x9A"
     "RGEN",
     "J\x81rgen", Verdict::kKept},
    {"M\x9A"
     "LLER",
     "M\x81ller", Verdict::kKept},
    {"HANS-J\x9A"
     "RGEN",
     "Hans-J\x81rgen", Verdict::kKept},
    {"\x99ZT\x9A"
     "RK",
     "\x99zt\x81rk", Verdict::kKept},
    {"hans-\x81lrich", "Hans-\x9Alrich", Verdict::kKept},
    {"\x84nne", "\x8Enne", Verdict::kKept},
    {"Stra\xE1"
     "e",
     "Stra\xE1"
     "e",
     Verdict::kKept},
    // Every letter of code page 437 stays, with the case pairs for the
    // capital and the small forms; a letter without a capital stays as it is.
    {"Jos\x82 Luis", "Jos\x82 Luis", Verdict::kKept},
    {"ren\x82", "Ren\x82", Verdict::kKept},
    {"REN\x90", "Ren\x82", Verdict::kKept},
    {"\x8FSE", "\x8Fse", Verdict::kKept},
    {"no\x89l", "No\x89l", Verdict::kKept},
    {"Fran\x87oise", "Fran\x87oise", Verdict::kKept},
    {"FRAN\x80OIS", "Fran\x87ois", Verdict::kKept},
    {"\x87"
     "elik",
     "\x80"
     "elik",
     Verdict::kKept},
    {"\x91sa", "\x92sa", Verdict::kKept},
    {"L\x92TITIA", "L\x91titia", Verdict::kKept},
    {"NU\xA5"
     "EZ",
     "Nu\xA4"
     "ez",
     Verdict::kKept},
    {"\xA4"
     "andu",
     "\xA5"
     "andu",
     Verdict::kKept},
    {"jean-\x82ric", "Jean-\x90ric", Verdict::kKept},
    {"ana \xA4uble", "Ana \xA5uble", Verdict::kKept},
    {"\x85lex", "\x85lex", Verdict::kKept},
    {"K\xA2ROS", "K\xA2ros", Verdict::kKept},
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
    {"aaa", "Aaa", Verdict::kDropped},
    {"OTTTO", "Ottto", Verdict::kDropped},
    {"M\x9A\x9A\x9A"
     "LLER",
     "M\x81\x81\x81ller", Verdict::kDropped},
    {"re\x90\x82\x90", "Re\x82\x82\x82", Verdict::kDropped},  // \x82 and \x90 are one letter
};

TEST(CheckName, RewritesAndJudgesTheWorkedExamples) {
  const RunSettings settings = NameCheckOn();
  for (const NameCase& row : kNameCases) {
    SCOPED_TRACE(row.field);
    Text line(NameLine(row.field));

    EXPECT_EQ(CheckName(line, settings), ReasonOf(row.verdict));

    // The line as the verdict leaves it, which a report entry shows.
    EXPECT_EQ(Part(line, 14, 21), Padded(row.column, 21));
    EXPECT_EQ(line.view(), NameLine(row.column));
  }
}

TEST(CheckName, ShortLineGrowsToColumn34) {
  const RunSettings settings = NameCheckOn();
  Text line(std::string_view("DL1ABC       Bernd73"));
  ASSERT_EQ(line.size(), 20u);

  EXPECT_EQ(CheckName(line, settings), Reason::kKept);

  EXPECT_EQ(line.view(), "DL1ABC       Bernd                ");
  EXPECT_EQ(line.size(), 34u);
}

TEST(CheckName, ShortLineWithoutNameIsDroppedSilently) {
  const RunSettings settings = NameCheckOn();
  for (std::string_view text : {"DL1ABC", "DL1ABC       ", "DL1ABC       x"}) {
    SCOPED_TRACE(text);
    Text line(text);

    EXPECT_EQ(CheckName(line, settings), Reason::kShortName);

    EXPECT_EQ(line.view(), text);
  }
}

TEST(CheckName, FullLengthLineKeepsItsLengthAndTail) {
  const RunSettings settings = NameCheckOn();
  const std::string read = Padded(NameLine("dr.hans") + std::string(200, '\xB0'), 255);
  Text line(read);

  EXPECT_EQ(CheckName(line, settings), Reason::kKept);

  ASSERT_EQ(line.size(), 255u);
  EXPECT_EQ(Part(line, 1, 13), Part(read, 1, 13));
  EXPECT_EQ(Part(line, 14, 21), Padded("Dr. Hans", 21));
  EXPECT_EQ(Part(line, 35, 255), Part(read, 35, 255));
}

TEST(CheckName, KeepsEveryNameUntouchedWhenOff) {
  const RunSettings off;  // name check not asked for
  for (std::string_view field : {"hans", "aaa", "X", "Max   und   Moritz"}) {
    SCOPED_TRACE(field);
    const std::string read = NameLine(field);
    Text line(read);

    EXPECT_EQ(CheckName(line, off), Reason::kKept);

    EXPECT_EQ(line.view(), read);
  }
}

}  // namespace
}  // namespace talsift
