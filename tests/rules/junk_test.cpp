// The junk detectors: command words, and runs of one repeated character;
// and the table of the junk rules against the fuzz targets' statement of it.
#include "rules/junk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "rules.h"

namespace talsift {
namespace {

// Each text is judged by both detectors; the columns give what each finds
// (empty: the text is not junk to that detector).
struct JunkCase {
  std::string_view text;
  std::string_view command_word;
  std::string_view run;
};

constexpr JunkCase kJunkCases[] = {
    // Command words, contained anywhere in a word, in any ASCII case.
    {"Bye", "BYE", ""},
    {"bye", "BYE", ""},
    {"BYE", "BYE", ""},
    {"Goodbye", "BYE", ""},
    {"Showmaster", "SHOW", ""},
    {"Namenlos", "NAME", ""},
    {"Yesterday", "YES", ""},
    {"busy", "BUSY", ""},
    {"Quit", "QUIT", ""},
    {"Name?", "NAME", ""},
    {"Tsch\x81ss bye", "BYE", ""},
    {"HELP/ME", "HELP", ""},   // punctuation does not split a word
    {"Byeshow", "BYE", ""},    // the table's order within a word
    {"Show bye", "SHOW", ""},  // the first word that holds one
    // SET and LINK count only as whole words.
    {"SET", "SET", ""},
    {"set", "SET", ""},
    {"Seth", "", ""},
    {"Setter", "", ""},
    {"SET-UP", "", ""},
    {"Link", "LINK", ""},
    {"Linkage", "", ""},
    {"Hans set", "SET", ""},  // a later word counts as well
    {"Hans Settle", "", ""},
    // No word at all.
    {"", "", ""},
    {"     ", "", ""},
    // Runs of letters, umlauts and punctuation, as the text holds them.
    {"Aaa", "", "Aaa"},
    {"xxx", "", "xxx"},
    {"Ottto", "", "ttt"},
    {"Otttto", "", "ttt"},
    {"M\x81\x81\x81ller", "", "\x81\x81\x81"},
    {"M\x81\x9A\x81ller", "", "\x81\x9A\x81"},  // \x81 and \x9A are one letter once upper-cased
    {"\xE1\xE1\xE1", "", "\xE1\xE1\xE1"},
    // The two letters of every case pair count as one; a letter without a
    // capital only with itself.
    {"Ren\x82\x90\x82", "", "\x82\x90\x82"},
    {"\x87\x80\x87", "", "\x87\x80\x87"},
    {"\x91\x92\x91", "", "\x91\x92\x91"},
    {"\xA4\xA5\xA4", "", "\xA4\xA5\xA4"},
    {"\x86\x8F\x86", "", "\x86\x8F\x86"},
    {"Gen\x8A\x8A\x8A", "", "\x8A\x8A\x8A"},
    {"\x82\x8A\x88", "", ""},
    {"\x85\x83\x85", "", ""},
    {"...", "", "..."},
    {"Pfxaaa", "", "aaa"},  // a run at the very end
    {"aaa000", "", "aaa"},
    {"Anna", "", ""},
    {"Otto", "", ""},
    {"A A A", "", ""},
    {"Xx", "", ""},
    {"\x82\x82", "", ""},
    {"Bob                  ", "", ""},  // padding is not a run
    {"Bob   Al", "", ""},
    // Runs of equal digits are postal codes, not junk.
    {"000", "", ""},
    {"1000", "", ""},
    {"8000", "", ""},
    {"D-5000 K\x99LN", "", ""},
    {"0aa0a", "", ""},
    // Both kinds of junk in one text.
    {"Byeee", "BYE", "eee"},
};

TEST(JunkDetectors, JudgeEachTextAsTabled) {
  for (const JunkCase& row : kJunkCases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(FindCommandWord(row.text), row.command_word);
    EXPECT_EQ(HoldsCommandWord(row.text), !row.command_word.empty());
    EXPECT_EQ(FindRepeatedRun(row.text), row.run);
  }
}

// The run's characters are those of the text: the view lies inside it.
TEST(JunkDetectors, TheRunIsFoundWhereItStands) {
  constexpr std::string_view kText = "Hans Ottto Meier";
  const std::string_view run = FindRepeatedRun(kText);
  EXPECT_EQ(run.data(), kText.data() + 6);
  EXPECT_EQ(run.size(), 3u);
}

// ---- the table against the fuzz targets' statement of the rules

template <typename List>
std::set<std::string> SetOf(const List& list) {
  std::set<std::string> set;
  for (const std::string_view s : list) set.emplace(s);
  return set;
}

// The entries of a fuzz dictionary that stand under its comment line "# The
// junk rules", up to the next comment line; quoted, with \xNN, \\ and \"
// escapes.
std::set<std::string> JunkRulesOfDictionary(const std::string& path) {
  std::ifstream file(path);
  EXPECT_TRUE(file) << path;
  std::set<std::string> entries;
  bool inside = false;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("#")) {
      inside = line.starts_with("# The junk rules");
      continue;
    }
    if (!inside || line.empty()) continue;
    EXPECT_TRUE(line.size() >= 2 && line.front() == '"' && line.back() == '"') << path << ": " << line;
    std::string entry;
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
      if (line[i] == '\\' && line[i + 1] == 'x' && i + 3 < line.size()) {
        entry += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        if (line[i] == '\\') ++i;
        entry += line[i];
      }
    }
    entries.insert(entry);
  }
  return entries;
}

TEST(JunkRules, FuzzRulesAndDictionariesAgreeWithTheTable) {
  EXPECT_EQ(SetOf(talsift_fuzz::kWordsInside), SetOf(kContainedCommandWords));
  EXPECT_EQ(SetOf(talsift_fuzz::kWholeWords), SetOf(kWholeCommandWords));
  EXPECT_EQ(SetOf(talsift_fuzz::kQthForbidden), SetOf(kForbiddenQthTexts));
  EXPECT_EQ(talsift_fuzz::kRunLength, static_cast<std::size_t>(kRepeatedRun));

  std::set<std::string> every_text = SetOf(kContainedCommandWords);
  every_text.merge(SetOf(kWholeCommandWords));
  every_text.merge(SetOf(kForbiddenQthTexts));
  for (const char* dictionary : {"record.dict", "batch.dict"}) {
    SCOPED_TRACE(dictionary);
    EXPECT_EQ(JunkRulesOfDictionary(std::string(TALSIFT_FUZZ_DIR) + "/" + dictionary), every_text);
  }
}

}  // namespace
}  // namespace talsift
