// Number tests, cleaning, rounding and division.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "support/func_utilities.h"

namespace {

TEST(UtilitiesText, NumericAndIntegerTests) {
  struct Case {
    const char* text;
    double lo, hi;
    bool numeric, integer;
  };
  // An uppercase E and a leading plus fail the character test, while a trailing minus passes it
  // and only the digits before it are read.
  const Case cases[] = {
      {"1e-5", 0, 1, true, false},    {"--1e5", -1e9, 1e9, false, false},  // two minus signs
      {"-1e-5", -1, 1, false, false},  // a negative number with a negative exponent
      {"0.5", 0, 0, true, false},      // equal bounds: no range check
      {"5-", 0, 10, true, true},       // passes the character test, read as 5
      {"7", 1, 5, false, false},       // out of range
      {"3.0", 1, 5, true, true},      {"1e3", 0, 0, true, true},
      {"2.5", 0, 10, true, false},    {"+5", 0, 10, false, false},
      {"5E1", 0, 100, false, false},  {"1.2.3", 0, 0, false, false},
      {"1e10", 0, 0, true, false},                                 // beyond the int range
      {"abc", 0, 0, false, false},    {"-", 0, 20, false, false},  // no digit: not read as 0
      {".", 0, 20, false, false},     {"e", 0, 20, false, false},
      {"", 0, 20, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MyIsNumeric(c.text, c.lo, c.hi), c.numeric) << c.text;
    EXPECT_EQ(MyIsInteger(c.text, c.lo, c.hi), c.integer) << c.text;
  }
}

// On success the integer test writes the value it checked: the exponent is applied first, so
// "0.5e1" gives 5, and INT_MAX itself still fits.
TEST(UtilitiesText, IntegerTestGivesTheValueItChecked) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {
      {"0.5e1", 5}, {"5e1", 50}, {"3.0", 3}, {"-4", -4}, {"2147483647", 2147483647}};
  for (const Case& c : cases) {
    // The -999 sentinel shows the value really is overwritten.
    int value = -999;
    EXPECT_TRUE(MyIsInteger(c.text, 0, 0, value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(UtilitiesText, CleaningAndTrimming) {
  struct Case {
    std::string in, clean, trimmed;
  };
  const Case cases[] = {
      {"\ta  b\r\n", "a b", "a  b"},
      {"   ", "", ""},
      {" x\ty ", "x y", "x\ty"},
      {"", "", ""},
  };
  // MakeCleanString turns each whitespace run into one space and drops the ends, while
  // TrimLeftRight only drops the ends, keeps inner tabs and returns the new length.
  for (const Case& c : cases) {
    std::string s = c.in;
    MakeCleanString(s);
    EXPECT_EQ(s, c.clean) << "[" << c.in << "]";
    std::string t = c.in;
    EXPECT_EQ(TrimLeftRight(t), static_cast<int>(c.trimmed.size()));
    EXPECT_EQ(t, c.trimmed);
    char buf[32];
    snprintf(buf, sizeof buf, "%s", c.in.c_str());
    // The char-buffer overload must give the same result as the std::string one.
    MakeCleanString(buf);
    EXPECT_EQ(std::string(buf), c.clean);
  }
  std::string upper = "AbC-Z\xC4";
  MyStrLwr(upper);
  // Only ASCII letters are lowered, so the byte 0xC4 is unchanged.
  EXPECT_EQ(upper, "abc-z\xC4");
  EXPECT_EQ(MyStrLen_WS(" a\tb\nc\r"), 4);
}

TEST(UtilitiesText, ShownCharGivesUnprintableBytesByValue) {
  EXPECT_EQ(ShownChar('x'), "x");
  EXPECT_EQ(ShownChar('~'), "~");
  // Space, control bytes and bytes above '~' are shown as \x plus two uppercase hex digits.
  EXPECT_EQ(ShownChar('\0'), "\\x00");
  EXPECT_EQ(ShownChar(' '), "\\x20");
  EXPECT_EQ(ShownChar('\t'), "\\x09");
  EXPECT_EQ(ShownChar(static_cast<char>(0xE9)), "\\xE9");
}

TEST(UtilitiesText, DivideAndRound) {
  EXPECT_EQ(Divide(1, 0), 0.0);
  // A divisor smaller in magnitude than a threshold somewhere between 1e-13 and 1e-11 gives 0, not
  // only an exact zero.
  EXPECT_EQ(Divide(1, 1e-13), 0.0);
  EXPECT_DOUBLE_EQ(Divide(1, 1e-11), 1e11);
  EXPECT_DOUBLE_EQ(Divide(3, -2), -1.5);
  struct Case {
    double x;
    int rounded;
  };
  // The results match truncating x + 0.5 toward zero: 2.5 gives 3.0, then 3, but -2.7 gives -2.2,
  // then -2.
  const Case cases[] = {{2.5, 3},  {2.49, 2}, {-1.5, -1}, {-2.7, -2},
                        {-0.4, 0}, {-0.6, 0}, {0.0, 0}};
  for (const Case& c : cases) EXPECT_EQ(MyRound(c.x), c.rounded) << c.x;
  // Values without an int of their own are clamped, never converted blindly.
  EXPECT_EQ(MyRound(1e300), INT_MAX);
  EXPECT_EQ(MyRound(-1e300), INT_MIN);
  // NaN has no int value and maps to 0.
  EXPECT_EQ(MyRound(std::nan("")), 0);
}

}  // namespace
