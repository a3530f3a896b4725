// What --preview prints, as text or as one JSON object, and the drop guards
// of --max-drop.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/settings.h"
#include "rules/verdict.h"
#include "support/clock.h"
#include "views/preview_tally.h"

namespace talsift {

// A reason as the preview's text names it ("junk QTH") and as its JSON
// object names it ("junk_qth").
std::string_view ReasonLabel(Reason reason);
std::string_view ReasonKey(Reason reason);

// The counts by reason (indexed by Reason) as the JSON object of the
// preview's "reasons": each reason's key and count, in the order of the
// chain, kept last.
std::string ReasonsJson(const std::array<std::uint64_t, kReasonCount>& counts);

// The columns the text is laid out for when standard output is no terminal.
inline constexpr int kPreviewColumns = 80;

// The preview as lines of code page 437 text for standard output, none of
// them reaching column `columns`: the heading, broken at its spaces where it
// is longer; the counts by reason with their shares of Processed Records and
// the Max_Age table with the share each value drops and the records of
// the OPER.NEW that stands (or "none"), each laid out for 40 columns and
// side by side where the width holds both; on a narrower screen a row that
// does not fit gives its label a row of its own and its figures the row
// below, and a mark that does not fit beside them a row below those, so
// that no figure is lost down to 20 columns; and the age chart, a row for
// each bar or for a run of empty ones, whose bars fill what the width
// leaves (never fewer than 8 characters) with the full block, or '#' where
// blocks cannot be shown; a screen too narrow for that gets, in the chart's
// place, the line that says it is left out. Every line but the empty ones
// ends in a visible character. With max_drop (--max-drop), a line below
// the counts says whether the run would be stopped by the drop guard
// (DropGuardStop), and why.
std::vector<std::string> PreviewText(const PreviewFigures& figures, const RunSettings& settings, const LocalTime& today,
                                     int columns, bool blocks, std::optional<int> max_drop = std::nullopt);

// The same figures as one line of JSON: every count an integer, every key
// documented in talsift(1); with max_drop, "would_stop".
std::string PreviewJson(const PreviewFigures& figures, const RunSettings& settings, const LocalTime& today,
                        std::optional<int> max_drop = std::nullopt);

// For a run that would drop more than max_drop percent of its records (the
// dropped ones are processed - saved): the line that says so, without the
// program's name; the share is rounded up to a whole percent, so it always
// reads more than the limit. Nothing for a run within the limit, or one
// without records.
std::optional<std::string> MaxDropExceeded(std::uint64_t processed, std::uint64_t saved, int max_drop);

// The same guard against a cut export: for a run whose OPER.NEW would hold
// `saved` records where the one that stands holds `standing`, the line that
// says so when they are fewer than (100 - max_drop) percent of them, the
// limit exact. Nothing for a run within it.
std::optional<std::string> MaxDropShrinks(std::uint64_t standing, std::uint64_t saved, int max_drop);

// The drop guard of --max-drop, for a run and a preview alike: the line
// that stops a run that processed `processed` records and would save
// `saved`, beside the OPER.NEW that stands with `standing` records (none
// when there is none or it cannot be read): MaxDropExceeded's, else
// MaxDropShrinks'. Nothing for a run that goes on.
std::optional<std::string> DropGuardStop(std::uint64_t processed, std::uint64_t saved,
                                         std::optional<std::uint64_t> standing, int max_drop);

}  // namespace talsift
