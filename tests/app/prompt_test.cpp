// The confirmation prompt.
#include "app/prompt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/fake_console.h"

namespace talsift {
namespace {

// The prompt as the fake console logs it among its events. It is written without ending the line,
// so the answer is awaited on the same row; a line end would appear as a separate "newline" event.
const std::string kPrompt = "write:   Press 'Y' if parameters Ok or 'N' to end program > ";

// No key is queued, so an attempt to read one would give kNoTerminal instead of kGoOn; the empty
// event list shows that nothing was written either.
TEST(ConfirmSettings, AutoModeAsksNothing) {
  RunSettings s;
  s.auto_mode = true;
  FakeConsole console;
  EXPECT_EQ(ConfirmSettings(console, s, CursorShape{}), Confirmation::kGoOn);
  EXPECT_TRUE(console.events.empty());
}

TEST(ConfirmSettings, AnswersInEitherCase) {
  struct Row {
    const char* keys;
    Confirmation result;
  };
  constexpr Row kRows[] = {{"Y", Confirmation::kGoOn},
                           {"y", Confirmation::kGoOn},
                           {"N", Confirmation::kStop},
                           {"n", Confirmation::kStop},
                           {"", Confirmation::kNoTerminal}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.keys);
    FakeConsole console;
    // Puts the prompt on a known row, so the return to it can be checked as 1,16. The log is then
    // cleared to make index 0 the first event of ConfirmSettings itself.
    console.MoveCursorTo(1, 16);
    console.events.clear();
    // An empty string queues no key, which stands for a console without a terminal.
    for (const char* k = row.keys; *k != '\0'; ++k) console.keys.push_back(*k);
    EXPECT_EQ(ConfirmSettings(console, RunSettings{}, CursorShape{}), row.result);
    // Must come before the indexing below: with fewer than three events, size() - 3 would wrap
    // around to a huge index.
    ASSERT_GE(console.events.size(), 3u);
    EXPECT_EQ(console.events[0], "show");  // the cursor is visible only while the prompt waits
    EXPECT_EQ(console.events[1], kPrompt);
    // Whatever the answer, the prompt row ends up empty.
    EXPECT_EQ(console.events[console.events.size() - 2], "goto:1,16");
    EXPECT_EQ(console.events.back(), "eol");
    // After a go-ahead the cursor is hidden before the prompt row is cleared, because the run
    // continues on this screen.
    if (row.result == Confirmation::kGoOn) {
      EXPECT_EQ(console.events[console.events.size() - 3], "hide");
    }
    // The keys typed after the answer go with it; without a terminal there
    // is nothing to drop.
    const bool discarded = std::find(console.events.begin(), console.events.end(), "discard") != console.events.end();
    EXPECT_EQ(discarded, row.result != Confirmation::kNoTerminal);
  }
}

// Each wrong key leads back to the start of the prompt, writes it again and then sounds the tone
// before the next key is read. Keys already waiting are kept until a valid answer arrives, so
// "discard" appears just once; dropping them earlier would lose the Y. The second wrong key lies
// above 127 and is negative where char is signed.
TEST(ConfirmSettings, WrongKeyRewritesThePromptAndRings) {
  FakeConsole console;
  console.MoveCursorTo(1, 16);
  console.events.clear();
  console.keys = {'x', '\xe1', 'Y'};
  EXPECT_EQ(ConfirmSettings(console, RunSettings{}, CursorShape{}), Confirmation::kGoOn);
  const std::vector<std::string> kEvents = {"show", kPrompt,     "key",   "goto:1,16",      kPrompt, "sound:1000,500",
                                            "key",  "goto:1,16", kPrompt, "sound:1000,500", "key",   "discard",
                                            "hide", "goto:1,16", "eol"};
  EXPECT_EQ(console.events, kEvents);
}

// A terminal that cannot move the cursor keeps every prompt on a line of its
// own and ends the line after the answer.
TEST(ConfirmSettings, PlainLinesWhereTheCursorCannotMove) {
  struct Row {
    const char* keys;
    Confirmation result;
    std::vector<std::string> events;
  };
  // "newline" takes the place of both the cursor move and the clearing of the row. A stop leaves
  // out "hide", while a missing terminal still has it but leaves out "discard".
  const Row kRows[] = {
      {"xY",
       Confirmation::kGoOn,
       {"show", kPrompt, "key", "newline", kPrompt, "sound:1000,500", "key", "discard", "hide", "newline"}},
      {"n", Confirmation::kStop, {"show", kPrompt, "key", "discard", "newline"}},
      {"", Confirmation::kNoTerminal, {"show", kPrompt, "key", "hide", "newline"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.keys);
    FakeConsole console;
    // Must be set before the call, as it selects the plain-line behaviour.
    console.can_move = false;
    for (const char* k = row.keys; *k != '\0'; ++k) console.keys.push_back(*k);
    EXPECT_EQ(ConfirmSettings(console, RunSettings{}, CursorShape{}), row.result);
    EXPECT_EQ(console.events, row.events);
  }
}

// A window too narrow for the prompt gets it broken at its spaces, short of
// its last column: a wrong key writes every row anew from the first, and the
// answer empties them all, from the last up, so that what follows stands in
// the first. A terminal that cannot move the cursor writes the rows anew
// below.
TEST(ConfirmSettings, PromptBrokenIntoRowsOnANarrowWindow) {
  const std::vector<std::string> kForty = {"write:   Press 'Y' if parameters Ok or 'N' to", "newline",
                                           "write:   end program > "};
  const std::vector<std::string> kTwenty = {"write:   Press 'Y' if", "newline", "write:   parameters Ok or", "newline",
                                            "write:   'N' to end",   "newline", "write:   program > "};
  const auto events = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Row {
    const char* what;
    int columns;
    bool can_move;
    const char* keys;
    std::vector<std::string> events;
  };
  const Row kRows[] = {
      {"80 columns: one row", 80, true, "n", {"show", kPrompt, "key", "discard", "goto:1,16", "eol"}},
      {"40 columns, a wrong key, then Y", 40, true, "xY",
       events({{"show"},
               kForty,
               {"key", "goto:1,16"},
               kForty,
               {"sound:1000,500", "key", "discard", "hide", "goto:1,17", "eol", "goto:1,16", "eol"}})},
      {"20 columns, N", 20, true, "n",
       events({{"show"},
               kTwenty,
               {"key", "discard", "goto:1,19", "eol", "goto:1,18", "eol", "goto:1,17", "eol", "goto:1,16", "eol"}})},
      {"40 columns on a terminal that cannot move the cursor", 40, false, "xn",
       events({{"show"}, kForty, {"key", "newline"}, kForty, {"sound:1000,500", "key", "discard", "newline"}})},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    FakeConsole console;
    console.screen_columns = row.columns;
    console.can_move = row.can_move;
    console.MoveCursorTo(1, 16);
    console.events.clear();
    for (const char* k = row.keys; *k != '\0'; ++k) console.keys.push_back(*k);
    EXPECT_NE(ConfirmSettings(console, RunSettings{}, CursorShape{}), Confirmation::kNoTerminal);
    EXPECT_EQ(console.events, row.events);
    if (row.can_move) {
      EXPECT_EQ(console.CursorRow(), 16);
      EXPECT_EQ(console.CursorColumn(), 1);
    }
  }
}

}  // namespace
}  // namespace talsift
