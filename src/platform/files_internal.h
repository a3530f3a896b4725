// What the two platform halves of the file layer share: the name pattern of
// the temporary files that have a name, which a later run recognises to
// clean up after a killed one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace talsift {

// ".talsift-", the name, a dot and six letters or digits: hidden, with the
// program's name in it, so that no name a sysop gives a copy of his own
// (OPER.NEW.backup, OPER.NEW.261222, OPER.LST.sicher) is ever of the
// pattern. Earlier versions used the name, a dot and six letters or digits;
// such files are left alone.
inline constexpr char kTemporaryPrefix[] = ".talsift-";
inline constexpr std::size_t kTemporarySuffixLength = 6;
inline constexpr char kTemporaryAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsTemporaryName(std::string_view candidate, std::string_view name);
// A temporary name for name from six random bytes.
std::string TemporaryName(std::string_view name, const unsigned char (&random)[kTemporarySuffixLength]);

}  // namespace talsift
