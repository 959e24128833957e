/*
 * Pins down the small text and time conversions: forgiving number parsing, zero padding, decimal
 * output, ASCII case changes and the packed DOS time. Parsing and padding run from tables, where
 * each case carries the reason that names it in a failure report. The time tests freeze the DOS
 * clock through a global pointer, which their fixture resets afterwards. Results are compared as
 * exact values, since wrapping and dropped digits are part of the expected behaviour.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/TextHelpers.h"
#include "platform/dos/Process.h"

namespace {

struct NumberCase {
  const char* why;
  std::string text;
  int expected;
  // The test library finds this through the argument's type and prints the reason; without it a
  // failure would show the raw bytes of the struct.
  friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.why; }
};

class ParseNumberCases : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberCases, ReadsForgivingly) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(ParseNumber(c.text), c.expected) << c.why << ": \"" << c.text << "\"";
}

// Numbers are gathered in 32 bits and cut to a signed 16-bit result: 70000 - 65536 = 4464, 40000 -
// 65536 = -25536, and 2147483647 has the low bits FFFF, which read as -1. A digit that would
// overflow the 32 bits is skipped like a stray character, so 21474836479 also gives -1.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseNumberCases,
    ::testing::Values(
        NumberCase{"the empty text", "", 0}, NumberCase{"plain digits", "12", 12},
        NumberCase{"a stray letter between digits is dropped", "1x2", 12}, NumberCase{"a minus sign", "-5", -5},
        NumberCase{"a plus sign", "+7", 7}, NumberCase{"hexadecimal after a dollar", "$1F", 31},
        NumberCase{"hexadecimal in lower case", "$ff", 255}, NumberCase{"a negative hexadecimal number", "-$10", -16},
        NumberCase{"a trailing blank is dropped", "12 ", 12}, NumberCase{"leading blanks are skipped", "   42", 42},
        NumberCase{"an inner blank is dropped", "1 000", 1000}, NumberCase{"beyond 16 bits wraps", "70000", 4464},
        NumberCase{"past 32767 turns negative", "40000", -25536},
        NumberCase{"the smallest 16-bit number", "-32768", -32768},
        NumberCase{"the 32-bit limit still reads", "2147483647", -1},
        NumberCase{"a digit that overflows 32 bits is dropped", "21474836479", -1},
        NumberCase{"the negative 32-bit limit reads", "-2147483648", 0}, NumberCase{"only blanks", "   ", 0},
        NumberCase{"a lone minus", "-", 0}, NumberCase{"a lone plus", "+", 0}, NumberCase{"a lone dollar", "$", 0},
        NumberCase{"a sign and a blank", "- ", 0}, NumberCase{"no digit at all", "abc", 0},
        NumberCase{"letters around digits", "a1b2c3", 123}, NumberCase{"a blank after the sign is dropped", "- 5", -5},
        NumberCase{"a second sign is dropped", "--5", -5},
        NumberCase{"a non-hex letter after a dollar is dropped", "$G1", 1},
        NumberCase{"a dollar after digits is dropped", "1$2", 12},
        NumberCase{"a decimal point is dropped with its digits kept", "3.14", 314},
        NumberCase{"bytes from 80h up are dropped",
                   "\x81"
                   "5\xFE",
                   5}));

// Each unusable character has to be passed over in turn, so 4000 of them must neither loop forever
// nor stop the parse before the final 9. Only the first minus counts as a sign, hence -9.
TEST(ParseNumber, AlwaysEndsOnALongTextOfJunk) {
  std::string junk(4000, 'x');
  EXPECT_EQ(ParseNumber(junk), 0);
  EXPECT_EQ(ParseNumber(junk + "9"), 9);
  EXPECT_EQ(ParseNumber(std::string(4000, '-')), 0);  // a sign, then 3999 spoilers
  EXPECT_EQ(ParseNumber(std::string(4000, '-') + "9"), -9);
}

struct PadCase {
  const char* why;
  std::uint32_t value;
  int width;
  std::string expected;
  friend void PrintTo(const PadCase& c, std::ostream* os) { *os << c.why; }
};

class ZeroPadCases : public ::testing::TestWithParam<PadCase> {};

TEST_P(ZeroPadCases, GivesExactlyWidthDigits) {
  const PadCase& c = GetParam();
  EXPECT_EQ(ZeroPad(c.value, c.width), c.expected) << c.why;
}

// The width is exact in both directions: 1994 in two digits keeps the low "94", and the ten digits
// of the largest value get two zeros in front to fill twelve.
INSTANTIATE_TEST_SUITE_P(Values, ZeroPadCases,
                         ::testing::Values(PadCase{"a leading zero", 7, 2, "07"},
                                           PadCase{"higher digits are dropped", 1994, 2, "94"},
                                           PadCase{"zero", 0, 3, "000"}, PadCase{"an exact fit", 59, 2, "59"},
                                           PadCase{"width zero", 5, 0, ""},
                                           PadCase{"the largest value", 4294967295u, 12, "004294967295"}));

TEST(IntToText, WritesDecimalWithoutPadding) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(533), "533");
  EXPECT_EQ(IntToText(-42), "-42");
  // Written as a subtraction because 2147483648 alone does not fit an int.
  EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");
}

TEST(CaseConversion, ChangesAsciiLettersOnly) {
  const std::string mixed = "C:\\Files\\New.Zip 1-9 \x80\x81\x8E\x9A\xE1\xFF";
  EXPECT_EQ(LowerCase(mixed), "c:\\files\\new.zip 1-9 \x80\x81\x8E\x9A\xE1\xFF");
  EXPECT_EQ(UpperCase(mixed), "C:\\FILES\\NEW.ZIP 1-9 \x80\x81\x8E\x9A\xE1\xFF");
  // The characters @, [, ` and { sit directly before and after the two letter ranges, so a bound
  // that is off by one would change them.
  EXPECT_EQ(UpperCase("az@[`{"), "AZ@[`{");
  EXPECT_EQ(LowerCase("AZ@[`{"), "az@[`{");
  EXPECT_EQ(LowerCase(""), "");
}

class PackedClock : public ::testing::Test {
 protected:
  // The clock points at a variable local to the test, so it must be released before the next test
  // asks for the time.
  void TearDown() override { SetDosClock(nullptr); }
};

TEST_F(PackedClock, PacksTheSystemDateAndTime) {
  DosDateTime frozen{1994, 7, 23, 21, 47, 59, 99};
  SetDosClock(&frozen);
  const auto packed = static_cast<std::uint32_t>(CurrentPackedTime());
  // From the top: years since 1980 in 7 bits (1994 gives 14), month 4, day 5, hour 5, minute 6 and
  // half the seconds in 5, so 59 becomes 29.
  EXPECT_EQ(packed >> 25, 14u);
  EXPECT_EQ(packed >> 21 & 0x0F, 7u);
  EXPECT_EQ(packed >> 16 & 0x1F, 23u);
  EXPECT_EQ(packed >> 11 & 0x1F, 21u);
  EXPECT_EQ(packed >> 5 & 0x3F, 47u);
  EXPECT_EQ(packed & 0x1F, 29u);  // two-second steps, hundredths dropped
}

// 2107 is 1980 + 127, which fills all seven year bits and sets bit 31. The cast to unsigned keeps
// a negative sign from disturbing the comparison.
TEST_F(PackedClock, TheLastRepresentableYearKeepsAllBits) {
  DosDateTime frozen{2107, 12, 31, 23, 59, 58, 0};
  SetDosClock(&frozen);
  EXPECT_EQ(static_cast<std::uint32_t>(CurrentPackedTime()), 0xFF9FBF7Du);
}

}  // namespace
