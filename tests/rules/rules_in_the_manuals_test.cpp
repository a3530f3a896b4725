// The rule lists that the README and the manual page give a sysop, held to
// the tables the checks are built from: a word added to a table, taken out
// or renamed fails here until both texts say so too.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "rules/junk_rules.h"
#include "rules/name.h"
#include "rules/qth.h"

namespace talsift {
namespace {

std::string ReadWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The README's code spans, `like this`, in their order.
std::vector<std::string> CodeSpans(const std::string& markdown) {
  std::vector<std::string> spans;
  for (std::size_t at = markdown.find('`'); at != std::string::npos; at = markdown.find('`', at)) {
    const std::size_t end = markdown.find('`', at + 1);
    if (end == std::string::npos) break;
    spans.push_back(markdown.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return spans;
}

// The words the manual page sets in bold, one a line (".B WORD", ".BR WORD ,",
// ".BR \"TWO WORDS\" ,"), in their order.
std::vector<std::string> BoldWords(const std::string& manual) {
  std::vector<std::string> words;
  std::istringstream lines(manual);
  for (std::string line; std::getline(lines, line);) {
    std::string_view rest;
    if (line.starts_with(".B ")) {
      rest = std::string_view(line).substr(3);
    } else if (line.starts_with(".BR ")) {
      rest = std::string_view(line).substr(4);
    } else {
      continue;
    }
    if (rest.starts_with('"')) {
      words.emplace_back(rest.substr(1, rest.find('"', 1) - 1));
    } else {
      words.emplace_back(rest.substr(0, rest.find(' ')));
    }
  }
  return words;
}

// The table's entries stand one after the other among the texts.
bool ListedInOrder(const std::vector<std::string>& texts, std::span<const std::string_view> table) {
  return std::search(texts.begin(), texts.end(), table.begin(), table.end()) != texts.end();
}

TEST(RulesInTheManuals, TheReadmeAndTheManualPageListEveryTableInItsOrder) {
  const std::string readme = ReadWhole(TALSIFT_README);
  const std::string manual = ReadWhole(TALSIFT_MANUAL_PAGE);
  ASSERT_FALSE(readme.empty()) << TALSIFT_README;
  ASSERT_FALSE(manual.empty()) << TALSIFT_MANUAL_PAGE;
  const std::vector<std::string> spans = CodeSpans(readme);
  const std::vector<std::string> bold = BoldWords(manual);
  struct Table {
    const char* what;
    std::span<const std::string_view> entries;
  };
  const Table kTables[] = {
      {"command words anywhere in a word", kContainedCommandWords},
      {"command words as whole words", kWholeCommandWords},
      {"the QTH's forbidden texts", kForbiddenQthTexts},
      {"the QTH's noise words", kQthNoiseWords},
  };
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.what);
    EXPECT_TRUE(ListedInOrder(spans, table.entries)) << "README.md";
    EXPECT_TRUE(ListedInOrder(bold, table.entries)) << "docs/talsift.1";
  }
}

// The README's rule texts that are numbers and marks rather than lists.
TEST(RulesInTheManuals, TheReadmeSaysTheRunLengthAndTheRemarkMarks) {
  const std::string readme = ReadWhole(TALSIFT_README);
  const char* const kCounts[] = {"no", "one", "two", "three", "four", "five"};
  ASSERT_LT(kRepeatedRun, 6);
  EXPECT_NE(readme.find(std::string("same letter or `-` ") + kCounts[kRepeatedRun] + " times in a row"),
            std::string::npos);
  EXPECT_NE(readme.find(std::string("or mark ") + kCounts[kRepeatedRun] + " times in a row"), std::string::npos);
  // The marks of a remark: the pairs of brackets, then the cut marks.
  static_assert(kRemarkOpenings.size() == kRemarkClosings.size());
  for (std::size_t i = 0; i < kRemarkOpenings.size(); ++i) {
    const std::string pair = std::string("`") + kRemarkOpenings[i] + " " + kRemarkClosings[i] + "`";
    EXPECT_NE(readme.find(pair), std::string::npos) << pair;
  }
  std::vector<std::string_view> cuts;
  for (std::size_t i = 0; i < kRemarkCuts.size(); ++i) cuts.push_back(kRemarkCuts.substr(i, 1));
  EXPECT_TRUE(ListedInOrder(CodeSpans(readme), cuts));
}

}  // namespace
}  // namespace talsift
