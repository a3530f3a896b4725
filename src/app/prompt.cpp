// The settings summary and the confirmation prompt.
#include "prompt.h"

#include <string>

#include "text.h"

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
  console.GotoXY(1, row);
  console.ClearToEndOfLine();
}

}  // namespace

void ShowSettings(Console& console, const RunSettings& s) {
  if (s.report_mode) {
    std::string line = "Report_Mode  = ON  -Writing a";
    line += s.LargeReport ? " large " : " small ";
    line += "report for debugging purposes";
    console.WriteConsoleLine(line);
  } else {
    console.WriteConsoleLine("Report_Mode  = OFF -Not writing any report");
  }
  console.WriteConsoleLine(s.auto_mode ? "Auto_Mode    = ON  -No Stops, no keyboard action required"
                                       : "Auto_Mode    = OFF -Stops which may require keyboard action");
  console.WriteConsoleLine(s.beep ? "Beep         = ON  -Tone signal when done"
                                  : "Beep         = OFF -No tone signals");
  console.WriteConsoleLine(s.exclude_mode ? "Exclude_Mode = ON  -Excluding LOCKOUT.LST calls from OPER.ASC"
                                          : "Exclude_Mode = OFF -Not excluding any calls");
  console.WriteConsoleLine(s.make_liste ? "Make_Liste   = ON  -Built List accepted Calls"
                                        : "Make_Liste   = OFF -Not building List of valid Calls");
  console.WriteConsoleLine(s.name_check ? "Name_Check   = ON  -Checking if name is Ok -Modifying Names"
                                        : "Name_Check   = OFF -Operator Names left as found in OPER.ASC");
  console.WriteConsoleLine(s.qth_check ? "QTH_Check    = ON  -Checking QTH -Writing back in Upper Case"
                                       : "QTH_Check    = OFF -QTH not checked or changed");
  std::string age = "Max_Age      = ";
  age += PadLeft(s.MaxAgeText, 2, '0').view();
  age += "  -Max. Number of 'No-Connect-Days'";
  console.WriteConsoleLine(age);
  console.WriteConsoleLine(" ");
}

Confirmation ConfirmSettings(Console& console, const RunSettings& settings, CursorShape startup) {
  if (settings.auto_mode) return Confirmation::kGoOn;
  const int x = console.WhereX();
  const int y = console.WhereY();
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
      console.GotoXY(x, y);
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
