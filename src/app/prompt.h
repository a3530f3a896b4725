// The Y/N confirmation prompt after the settings summary.
#pragma once

#include "platform/console.h"
#include "rules/settings.h"

namespace talsift {

enum class Confirmation { kGoOn, kStop, kNoTerminal };

// Returns at once with auto_mode on. Otherwise shows the cursor and the
// prompt, broken at its spaces into rows where the screen console's window
// is too narrow for it, and waits for Y or N, in either case; every other
// key rewrites the prompt and sounds the tone. After Y the cursor is hidden
// again and the prompt's rows cleared; after N the prompt's rows are
// cleared; either way the cursor stands at the start of the first of them,
// and what was typed after the answer is discarded. On a terminal that cannot move the
// cursor the prompt stays where it is and the line is ended instead, and a
// wrong key writes it anew on the next line. kNoTerminal when no key can be
// read at all.
Confirmation ConfirmSettings(Console& console, const RunSettings& settings, CursorShape startup);

}  // namespace talsift
