// The run settings as the command line left them; read by every check.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace talsift {

struct RunSettings {
  bool auto_mode = false;
  bool beep = false;
  bool report_mode = false;
  bool large_report = false;  // only ever on together with report_mode
  bool exclude_mode = false;  // the lockout step may switch it off again
  bool make_list = false;
  bool name_check = false;
  bool qth_check = false;
  Text max_age_text{std::string_view("20")};
  std::int16_t max_age = 20;
};

}  // namespace talsift
