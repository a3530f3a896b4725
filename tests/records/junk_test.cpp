// The junk detectors: command words, and runs of one repeated character.
#include "records/junk.h"

#include <gtest/gtest.h>

#include <string_view>

namespace talsift {
namespace {

// Each text is judged by both detectors; the columns tell whether the record
// stays accepted after each (false: the detector finds junk).
struct JunkCase {
  std::string_view text;
  bool after_command_words;
  bool after_repeated_chars;
};

constexpr JunkCase kJunkCases[] = {
    // Command words, contained anywhere in a word, in any ASCII case.
    {"Bye", false, true},
    {"bye", false, true},
    {"BYE", false, true},
    {"Goodbye", false, true},
    {"Showmaster", false, true},
    {"Namenlos", false, true},
    {"Yesterday", false, true},
    {"busy", false, true},
    {"Quit", false, true},
    {"Name?", false, true},
    {"Tsch\x81ss bye", false, true},
    {"HELP/ME", false, true},  // punctuation does not split a word
    // SET and LINK count only as whole words.
    {"SET", false, true},
    {"set", false, true},
    {"Seth", true, true},
    {"Setter", true, true},
    {"SET-UP", true, true},
    {"Link", false, true},
    {"Linkage", true, true},
    {"Hans set", false, true},  // a later word counts as well
    {"Hans Settle", true, true},
    // No word at all.
    {"", true, true},
    {"     ", true, true},
    // Runs of letters, umlauts and punctuation.
    {"Aaa", true, false},
    {"xxx", true, false},
    {"Ottto", true, false},
    {"M\x81\x81\x81ller", true, false},
    {"M\x81\x9A\x81ller", true, false},  // \x81 and \x9A are one letter once upper-cased
    {"\xE1\xE1\xE1", true, false},
    // The two letters of every case pair count as one; a letter without a
    // capital only with itself.
    {"Ren\x82\x90\x82", true, false},
    {"\x87\x80\x87", true, false},
    {"\x91\x92\x91", true, false},
    {"\xA4\xA5\xA4", true, false},
    {"\x86\x8F\x86", true, false},
    {"Gen\x8A\x8A\x8A", true, false},
    {"\x82\x8A\x88", true, true},
    {"\x85\x83\x85", true, true},
    {"...", true, false},
    {"Pfxaaa", true, false},  // a run at the very end
    {"aaa000", true, false},
    {"Anna", true, true},
    {"Otto", true, true},
    {"A A A", true, true},
    {"Xx", true, true},
    {"\x82\x82", true, true},
    {"Bob                  ", true, true},  // padding is not a run
    {"Bob   Al", true, true},
    // Runs of equal digits are postal codes, not junk.
    {"000", true, true},
    {"1000", true, true},
    {"8000", true, true},
    {"D-5000 K\x99LN", true, true},
    {"0aa0a", true, true},
};

TEST(JunkDetectors, JudgeEachTextAsTabled) {
  for (const JunkCase& row : kJunkCases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(DetectCommandWords(row.text), !row.after_command_words);
    EXPECT_EQ(DetectRepeatedChars(3, row.text), !row.after_repeated_chars);
  }
}

struct RunLengthCase {
  unsigned n;
  std::string_view text;
  bool after;
};

constexpr RunLengthCase kRunLengthCases[] = {
    {0, "aaa", true},                                                                 // no run length, no verdict
    {4, "aaa", true},                                                                 // longer than the text
    {4, "Ottto", true},   {4, "Otttto", false}, {2, "Otto", false}, {2, "Ab", true},  // text exactly as long as the run
    {2, "  aa  ", false},                                                             // judged after trimming
    {1, "b", false},      {1, "   ", true},  // only spaces: empty after trimming
};

TEST(DetectRepeatedChars, HonoursTheRunLength) {
  for (const RunLengthCase& row : kRunLengthCases) {
    SCOPED_TRACE(testing::Message() << row.n << " \"" << row.text << "\"");
    EXPECT_EQ(DetectRepeatedChars(row.n, row.text), !row.after);
  }
}

}  // namespace
}  // namespace talsift
