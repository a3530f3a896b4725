// The run settings as the command line left them; read by every check.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/text.h"

namespace talsift {

// The Max_Age of a run whose /D gives none, or none that is taken: as a
// number, and as the text the settings summary shows.
inline constexpr std::int16_t kDefaultMaxAge = 20;
inline constexpr std::string_view kDefaultMaxAgeText = "20";
static_assert(kDefaultMaxAgeText.size() == 2 &&
              (kDefaultMaxAgeText[0] - '0') * 10 + (kDefaultMaxAgeText[1] - '0') == kDefaultMaxAge);

struct RunSettings {
  bool auto_mode = false;
  bool beep = false;
  bool report_mode = false;
  bool large_report = false;  // only ever on together with report_mode
  bool exclude_mode = false;  // the lockout step may switch it off again
  bool make_list = false;
  bool name_check = false;
  bool qth_check = false;
  Text max_age_text{kDefaultMaxAgeText};
  std::int16_t max_age = kDefaultMaxAge;
};

}  // namespace talsift
