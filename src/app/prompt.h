// The settings summary and the Y/N confirmation prompt.
#pragma once

#include "app/console.h"
#include "records/settings.h"

namespace talsift {

// The nine summary lines, through standard output.
void ShowSettings(Console& console, const RunSettings& settings);

enum class Confirmation { kGoOn, kStop, kNoTerminal };

// Returns at once with auto_mode on. Otherwise shows the cursor and the
// prompt and waits for Y or N, in either case; every other key rewrites the
// prompt and sounds the tone. After Y the cursor is hidden again and the
// prompt row cleared; after N the prompt row is cleared; either way what was
// typed after the answer is discarded. On a terminal that cannot move the
// cursor the prompt stays where it is and the line is ended instead, and a
// wrong key writes it anew on the next line. kNoTerminal when no key can be
// read at all.
Confirmation ConfirmSettings(Console& console, const RunSettings& settings, CursorShape startup);

}  // namespace talsift
