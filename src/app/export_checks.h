// What a run and a preview both ask of OPER.ASC before its records, and of
// the OPER.NEW that stands: the exports that are refused, and the messages
// that say so.
#pragma once

#include <cstdint>
#include <optional>

#include "app/files.h"
#include "app/standard_error.h"
#include "records/record_loop.h"

namespace talsift {

inline constexpr char kMissingExport[] = "-File OPER.ASC not found -program halted!";
inline constexpr char kUtf8Export[] = "-File OPER.ASC is encoded in UTF-8, not code page 437 -program halted!";

// The stop an export earns at its title line, or null for one that goes on.
const char* TitleLineStop(TitleLine title);

// An export that an editor or a script saved as UTF-8, as its first 64 KiB
// tell: read as code page 437, every letter beyond ASCII would shift the
// columns behind it, and dates and names would be cut apart. The line that
// tells how to convert it, or null for an export in code page 437.
const char* Utf8Conversion(InputFile& file);

// The records of the OPER.NEW that stands: its lines after the first, which
// is the title line a run writes there. Nothing when there is no such file
// to read; what stands there and cannot be read is named on `errors`.
std::optional<std::uint64_t> CountStandingRecords(StandardError& errors);

}  // namespace talsift
