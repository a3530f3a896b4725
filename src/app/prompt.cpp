// The confirmation prompt.
#include "app/prompt.h"

#include <string>
#include <vector>

#include "app/line_wrap.h"
#include "app/options.h"
#include "support/text.h"

namespace talsift {

namespace {

constexpr std::string_view kPrompt = "   Press 'Y' if parameters Ok or 'N' to end program > ";

// The prompt as the screen console's window holds it from column `x`,
// short of the last column: broken at its spaces where the window is
// narrower, one row where its width is not known.
std::vector<std::string> PromptRows(const Console& console, int x) {
  const int columns = console.ScreenColumns();
  if (columns <= 0) return {std::string(kPrompt)};
  return WrapAtSpaces(kPrompt, columns > x ? static_cast<std::size_t>(columns - x) : 0);
}

// The rows one below the other, the cursor behind the last.
void WritePrompt(Console& console, const std::vector<std::string>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) console.NewLine();
    console.Write(rows[i]);
  }
}

// After the answer the prompt's rows are emptied, and what follows comes in
// the first of them; a terminal that cannot go back keeps the prompt and
// goes on below it.
void LeavePromptRows(Console& console, int row, std::size_t rows) {
  if (!console.CanMoveCursor()) {
    console.NewLine();
    return;
  }
  for (int r = row + static_cast<int>(rows) - 1; r >= row; --r) {
    console.MoveCursorTo(1, r);
    console.ClearToEndOfLine();
  }
}

}  // namespace

Confirmation ConfirmSettings(Console& console, const RunSettings& settings, CursorShape startup) {
  if (settings.auto_mode) return Confirmation::kGoOn;
  const int x = console.CursorColumn();
  const int y = console.CursorRow();
  const std::vector<std::string> prompt = PromptRows(console, x);
  console.SetCursorShape(startup);
  WritePrompt(console, prompt);
  while (true) {
    const std::optional<char> key = console.ReadKey();
    if (!key) {
      console.HideCursor();
      LeavePromptRows(console, y, prompt.size());
      return Confirmation::kNoTerminal;
    }
    const unsigned char k = UpperChar(static_cast<unsigned char>(*key));
    if (k == 'N') {
      console.DiscardTypedAhead();
      LeavePromptRows(console, y, prompt.size());
      return Confirmation::kStop;
    }
    if (k == 'Y') break;
    if (console.CanMoveCursor()) {
      console.MoveCursorTo(x, y);
    } else {
      console.NewLine();
    }
    WritePrompt(console, prompt);
    BeepIf(console, true);
  }
  // "yes" and Enter: the "es" and the line end are not left for the shell.
  console.DiscardTypedAhead();
  console.HideCursor();
  LeavePromptRows(console, y, prompt.size());
  return Confirmation::kGoOn;
}

}  // namespace talsift
