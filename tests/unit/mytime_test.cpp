// The step timer's text.
#include <gtest/gtest.h>

#include <string>

#include "support/func_mytime.h"

namespace {

// The tick count is divided by the rate and the fraction dropped, so 5990 ticks give 59 s and
// 366199 give 3661 s, shown as 01:01:01. Hours may run past two digits.
TEST(MyTime, FormatsWholeSecondsAsHoursMinutesSeconds) {
  struct Case {
    long ticks;
    const char* text;
  };
  // 100 ticks a second: 5990 ticks are 59.9 s.
  const Case cases[] = {{5990, "00:00:59"},           {6100, "00:01:01"}, {360000, "01:00:00"},
                        {100L * 360000, "100:00:00"}, {0, "00:00:00"},    {366199, "01:01:01"}};
  for (const Case& c : cases) {
    char text[200];
    CMyTime::FormatTicks(c.ticks, 100, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.ticks;
  }
}

// With a null report file only the screen stream gets the label, then an eight-character time and
// a line feed.
TEST(MyTime, PrintTimeWithoutReportWritesScreenOnly) {
  CMyTime timer;
  FILE* screen = tmpfile();
  timer.PrintTime(nullptr, screen, "Overall time : ");
  rewind(screen);
  char buf[100] = {};
  ASSERT_NE(fgets(buf, sizeof buf, screen), nullptr);
  fclose(screen);
  EXPECT_EQ(std::string(buf).substr(0, 15), "Overall time : ");
  EXPECT_EQ(std::string(buf).size(), 15u + 9u);  // "hh:mm:ss\n"
}

}  // namespace
