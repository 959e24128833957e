/*
 * Checks the conversions between code page 437 bytes, Unicode and UTF-8 from three sides: a sweep
 * over the bytes 1 to 255, a table of known characters, and the stricter direction for typed text.
 * A character on the screen maps back to its byte throughout the sweep, while a typed one gives -1
 * where the byte would be a control.
 */
#include "platform/console/Cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Cp437, EveryByteShowsAsItsOwnCharacterAndReadsBack) {
  std::set<char32_t> seen;
  // Byte 0 stays out of the sweep because it shows as a space, as byte 32 does, and would fail the
  // uniqueness check.
  for (int ch = 1; ch < 256; ++ch) {
    const char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(ch));
    EXPECT_TRUE(seen.insert(cp).second) << "byte " << ch << " shares its character";
    EXPECT_EQ(ScreenUnicodeToCp437(cp), ch) << ch;
    EXPECT_FALSE(cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) << "byte " << ch << " shows as a control";
    std::string utf8;
    AppendCp437AsUtf8(utf8, static_cast<std::uint8_t>(ch));
    EXPECT_EQ(static_cast<int>(utf8.size()), Utf8LengthOfCp437(static_cast<std::uint8_t>(ch)));
  }
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
}

TEST(Cp437, KnownCharacters) {
  const struct {
    std::uint8_t Ch;
    char32_t CodePoint;
    const char* Utf8;
  } cases[] = {
      {0x01, U'\u263A', "\xe2\x98\xba"},
      {0x10, U'\u25BA', "\xe2\x96\xba"},
      {0x7F, U'\u2302', "\xe2\x8c\x82"},
      {0x82, U'\u00E9', "\xc3\xa9"},
      {0xB3, U'\u2502', "\xe2\x94\x82"},
      {0xC4, U'\u2500', "\xe2\x94\x80"},
      {0xC9, U'\u2554', "\xe2\x95\x94"},
      {0xDB, U'\u2588', "\xe2\x96\x88"},
      {0xE1, U'\u00DF', "\xc3\x9f"},
      {0xFA, U'\u00B7', "\xc2\xb7"},
      {0xFE, U'\u25A0', "\xe2\x96\xa0"},
      {0xFF, U'\u00A0', "\xc2\xa0"},
      {'A', U'A', "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.Ch), c.CodePoint) << int(c.Ch);
    std::string utf8;
    AppendCp437AsUtf8(utf8, c.Ch);
    EXPECT_EQ(utf8, c.Utf8) << int(c.Ch);
  }
}

TEST(Cp437, TypedCharactersNeverBecomeControlBytes) {
  // Byte 1 shows as U+263A; typed, that character gives -1 and not 1, which would read as Ctrl-A.
  for (int ch = 1; ch < 0x20; ++ch) EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(ch))), -1) << ch;
  EXPECT_EQ(UnicodeToCp437(U'\u2302'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\u0085'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1) << "the euro sign is not in the code page";
  EXPECT_EQ(UnicodeToCp437(U'~'), '~');
  EXPECT_EQ(UnicodeToCp437(U'\u00E9'), 0x82);
}

}  // namespace
