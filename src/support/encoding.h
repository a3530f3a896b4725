// A guess at the encoding of a file from its first bytes: the host writes
// code page 437, an editor may have saved the file as UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

namespace talsift {

// How much of a file's start LooksUtf8 is given to judge.
inline constexpr std::size_t kEncodingSampleSize = 64 * 1024;

// The bytes an editor may put before the first character of a UTF-8 file.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

inline bool StartsWithByteOrderMark(std::string_view bytes) { return bytes.starts_with(kUtf8ByteOrderMark); }

// True when the bytes begin with the UTF-8 byte-order mark, or hold at least
// one multi-byte UTF-8 sequence and no byte outside a valid one (overlong
// forms, surrogates and code points beyond U+10FFFF are not valid). Plain
// ASCII is not UTF-8 here: it reads the same either way. A sequence left
// unfinished at the very end counts for nothing, since a sample may cut one.
bool LooksUtf8(std::string_view sample);

}  // namespace talsift
