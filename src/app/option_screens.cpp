// The help screen and the settings summary, drawn from the option tables.
#include "app/option_screens.h"

#include <algorithm>
#include <string_view>

#include "app/banner.h"
#include "app/options.h"
#include "support/controls.h"
#include "support/text.h"

namespace talsift {

void ShowHelpLines(Console& console, bool long_words) {
  static constexpr std::string_view kLines[] = {
      " ",
      "    First execute UNLOAD OPER OPER.ASC to create OPER.ASC ",
      " ",
      "    TALSIFT [/A] [/Txx] [/R] [/B] [/N] [/Q] [/Dyy]  ",
  };
  console.ClearScreen();
  console.WriteConsoleLine("  ");
  for (const std::string& line : HelpBanner()) console.WriteConsoleLine(line);
  for (std::string_view line : kLines) console.WriteConsoleLine(line);
  constexpr std::string_view kIndent = "             ";
  for (const OptionWord& w : OptionWords()) {
    for (std::string_view line : w.help) {
      if (!line.empty()) console.WriteConsoleLine(std::string(kIndent).append(line));
    }
  }
  console.WriteConsoleLine(" ");
  console.WriteConsoleLine(" ");
  if (!long_words) return;
  console.WriteConsoleLine("    Long options, Unix style:");
  // Each word in a column of its own, its text beside it; a word that
  // fills the column stands on a row of its own, its text below it.
  constexpr std::size_t kWordColumn = 16;
  const std::size_t text_column = kIndent.size() + kWordColumn;
  for (const LongWordHelp& w : LongWordsHelp()) {
    std::string line(kIndent);
    line += w.written;
    if (w.written.size() >= kWordColumn) {
      console.WriteConsoleLine(line);
      line.clear();
    }
    line.resize(text_column, ' ');
    line += w.help[0];
    console.WriteConsoleLine(line);
    if (!w.help[1].empty()) console.WriteConsoleLine(std::string(text_column, ' ').append(w.help[1]));
  }
  console.WriteConsoleLine(" ");
}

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

std::string ReportSummaryLine(const RunSettings& s) {
  if (!s.report_mode) return "Report_Mode  = OFF -Not writing any report";
  std::string line = "Report_Mode  = ON  -Writing a";
  line += s.large_report ? " large " : " small ";
  line += "report for debugging purposes";
  return line;
}

std::string AgeSummaryLine(const RunSettings& s) {
  std::string line = "Max_Age      = ";
  // The digits as the /D word wrote them, whatever it held.
  line += ControlsShownAsQuestionMarks(PadLeft(s.max_age_text, 2, '0'), TextBytes::kCodePage437);
  line += "  -Max. Number of 'No-Connect-Days'";
  return line;
}

}  // namespace talsift
