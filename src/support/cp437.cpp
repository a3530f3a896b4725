// Plain stand-ins for code page 437.
#include "cp437.h"

namespace talsift {

namespace {

// The stand-ins of the characters 128-255, sixteen to a row ("\?" keeps
// two question marks from reading as a trigraph).
constexpr char kUpperHalf[] =
    "CueaaaaceeeiiiAA"    // 80-8F: C cedilla ... A ring
    "EaAooouuyOUcLYPf"    // 90-9F: E acute ... f hook
    "aiounNao?--?\?!<>"   // A0-AF: a acute ... right guillemet
    "###|++++++|+++++"    // B0-BF: shades, box lines and corners
    "++++-++++++++=++"    // C0-CF
    "+++++++++++#####"    // D0-DF: the last corners, blocks
    "asGpSsutFTOd?fe?"    // E0-EF: Greek letters, infinity, intersection
    "=?><?\?/~?..?n2# ";  // F0-FF: signs, degree, square, non-breaking space
static_assert(sizeof kUpperHalf == 128 + 1);

}  // namespace

char Cp437AsciiStandIn(unsigned char c) { return c < 128 ? static_cast<char>(c) : kUpperHalf[c - 128]; }

}  // namespace talsift
