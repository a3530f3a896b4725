// The callsign rule, as numbers and characters. This is the rule's one
// home: the check (callsign.cpp), its plain reference (callsign_reference.cpp)
// and the key of the sysop's lists read it here, and the labels that tell a
// sysop which part a key fails are held to it by a test.
#pragma once

#include <cstddef>

#include "support/letters.h"

namespace talsift {

// Columns 1-12 of a record hold its callsign.
inline constexpr int kCallsignColumns = 12;
// Only this many characters of a callsign are tested and compared: its key.
inline constexpr std::size_t kCallsignKeyLength = 6;
// A plausible callsign has at least this many characters...
inline constexpr std::size_t kMinCallsignLength = 4;
// ...at most as many as its column holds...
inline constexpr std::size_t kMaxCallsignLength = kCallsignColumns;
// ...at least this many letters and digits...
inline constexpr int kMinCallsignLetters = 2;
inline constexpr int kMinCallsignDigits = 1;
// ...and with a German prefix (D, a letter from A to M and a digit) at
// least this many characters in all.
inline constexpr char kGermanPrefixLetter = 'D';
inline constexpr char kGermanSecondFirst = 'A';
inline constexpr char kGermanSecondLast = 'M';
inline constexpr std::size_t kMinGermanCallsignLength = 5;
// The mark that may stand inside a callsign besides the letters and digits
// (a portable suffix such as DL1AB/P); never first, never last.
inline constexpr char kCallsignSlash = '/';

// A character a callsign may hold: a capital A to Z, a digit or the slash.
constexpr bool IsCallsignChar(unsigned char c) { return c == kCallsignSlash || IsDigit(c) || IsCapital(c); }

static_assert(kMinCallsignLength <= kCallsignKeyLength, "a key cut to its length must be able to pass");
static_assert(kMinGermanCallsignLength <= kCallsignKeyLength, "a German key cut to its length must be able to pass");
static_assert(kMinCallsignLetters + kMinCallsignDigits <= static_cast<int>(kMinCallsignLength));

}  // namespace talsift
