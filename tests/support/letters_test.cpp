// The byte classes of code page 437, read back through the glyphs of the
// code page: each table is compared with the characters it must hold.
#include "support/letters.h"

#include <gtest/gtest.h>

#include <string>

#include "support/cp437.h"

namespace talsift {
namespace {

std::string Glyph(int c) {
  std::string out;
  AppendCp437AsUtf8(std::string(1, static_cast<char>(c)), out);
  return out;
}

// The glyphs of every byte for which the test holds, in byte order.
template <typename Test>
std::string GlyphsWhere(Test test) {
  std::string out;
  for (int c = 0; c < 256; ++c) {
    if (test(static_cast<unsigned char>(c))) out += Glyph(c);
  }
  return out;
}

constexpr char kAsciiLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr char kAccentedLetters[] = "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜáíóúñÑß";

TEST(LettersTest, EveryLetterOfTheCodePageAndNothingElse) {
  EXPECT_EQ(GlyphsWhere(IsLetter), std::string(kAsciiLetters) + kAccentedLetters);
  EXPECT_EQ(GlyphsWhere(IsDigit), "0123456789");
  EXPECT_EQ(GlyphsWhere(IsNameChar), std::string("-.") + kAsciiLetters + kAccentedLetters);
  // The capitals and the letters that have none; no small letter with a capital.
  EXPECT_EQ(GlyphsWhere(IsQthChar), " -./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZÇâàêëèïîìÄÅÉÆôòûùÿÖÜáíóúÑß");
}

TEST(LettersTest, CasePairsGoBothWays) {
  // Each byte that changes, followed by what it becomes, in byte order.
  std::string capitals, smalls;
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    if (CapitalOf(u) != u) capitals += Glyph(c) + Glyph(CapitalOf(u));
    if (SmallOf(u) != u) smalls += Glyph(c) + Glyph(SmallOf(u));
  }
  EXPECT_EQ(capitals, "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZüÜéÉäÄåÅçÇæÆöÖñÑ");
  EXPECT_EQ(smalls, "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZzÇçÄäÅåÉéÆæÖöÜüÑñ");
  // A letter without a capital stays under both.
  for (const int c : {131, 133, 137, 152, 160, 162, 225}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(CapitalOf(static_cast<unsigned char>(c)), c);
    EXPECT_EQ(SmallOf(static_cast<unsigned char>(c)), c);
  }
}

TEST(LettersTest, UpperCaseRulesKeepTheirOwnLetters) {
  std::string upper;
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    if (UpperChar(u) != u) upper += Glyph(c) + Glyph(UpperChar(u));
  }
  EXPECT_EQ(upper, "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ");
}

}  // namespace
}  // namespace talsift
