// The settings summary and the confirmation prompt.
#include "app/prompt.h"

#include <string>

#include "app/options.h"
#include "support/text.h"

namespace talsift {

namespace {

constexpr std::string_view kPrompt = "   Press 'Y' if parameters Ok or 'N' to end program > ";

// After the answer the prompt row is emptied for what follows; a terminal
// that cannot go back keeps the prompt and goes on below it.
void LeavePromptRow(Console& console, int row) {
  if (!console.CanMoveCursor()) {
    console.NewLine();
    return;
  }
  console.MoveCursorTo(1, row);
  console.ClearToEndOfLine();
}

}  // namespace

void ShowSettings(Console& console, const RunSettings& s) {
  for (std::string_view head : SummaryOrder()) {
    const OptionWord& w = *FindOptionWord(head);
    if (w.summary_line != nullptr) {
      console.WriteConsoleLine(w.summary_line(s));
    } else {
      console.WriteConsoleLine(s.*w.setting ? w.on : w.off);
    }
  }
  console.WriteConsoleLine(" ");
}

Confirmation ConfirmSettings(Console& console, const RunSettings& settings, CursorShape startup) {
  if (settings.auto_mode) return Confirmation::kGoOn;
  const int x = console.CursorColumn();
  const int y = console.CursorRow();
  console.SetCursorShape(startup);
  console.Write(kPrompt);
  while (true) {
    const std::optional<char> key = console.ReadKey();
    if (!key) {
      console.HideCursor();
      LeavePromptRow(console, y);
      return Confirmation::kNoTerminal;
    }
    const unsigned char k = UpperChar(static_cast<unsigned char>(*key));
    if (k == 'N') {
      console.DiscardTypedAhead();
      LeavePromptRow(console, y);
      return Confirmation::kStop;
    }
    if (k == 'Y') break;
    if (console.CanMoveCursor()) {
      console.MoveCursorTo(x, y);
    } else {
      console.NewLine();
    }
    console.Write(kPrompt);
    BeepIf(console, true);
  }
  // "yes" and Enter: the "es" and the line end are not left for the shell.
  console.DiscardTypedAhead();
  console.HideCursor();
  LeavePromptRow(console, y);
  return Confirmation::kGoOn;
}

}  // namespace talsift
