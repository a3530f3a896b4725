// What --preview --why prints: one line for each record it lists, as text
// or as a JSON object (JSON Lines).
#pragma once

#include <cstdint>
#include <string>

#include "records/why.h"
#include "support/text.h"

namespace talsift {

// The record as a line of code page 437 text: its line number right-aligned
// in 6 columns, its key in 6, the reason and what decided it, the texts as
// read in double quotes, their control characters shown as '?'.
std::string WhyText(const WhyRecord& record, std::int32_t max_age);

// The line for a callsign of --why=CALL of which the export holds no record:
// its key in code page 437, its control characters shown as '?'.
std::string NoRecordText(const Text& key);

// The record as one JSON object in UTF-8, control characters escaped: its
// "line", "key" and "reason", and as they apply "date", "age_days",
// "max_age", "rule", "match", "name", "qth", "lockout_line", "kept_line",
// "by_list" and "would_go".
std::string WhyJson(const WhyRecord& record, std::int32_t max_age);

}  // namespace talsift
