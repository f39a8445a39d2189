// Rules and boxes of the report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/func_utilities.h"
#include "tests/support/abort_text_support.h"

namespace {

// Runs `draw` on a temporary stream and returns what it wrote.
template <typename Draw>
std::string Capture(Draw draw) {
  FILE* f = tmpfile();
  draw(f);
  fflush(f);
  rewind(f);
  std::string out;
  for (int c = fgetc(f); c != EOF; c = fgetc(f)) out.push_back(static_cast<char>(c));
  fclose(f);
  return out;
}

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

TEST(UtilitiesLayout, PrintLineTextCentresWithSpareFillOnTheRight) {
  struct Case {
    std::string title;
    std::string expected;
  };
  const std::string t69 = Repeat('x', 69);
  const Case cases[] = {
      {"Files", Repeat('-', 31) + " Files " + Repeat('-', 32) + "\n"},
      {"SNP", Repeat('-', 32) + " SNP " + Repeat('-', 33) + "\n"},
      {"Pedigree", Repeat('-', 30) + " Pedigree " + Repeat('-', 30) + "\n"},
      {t69, " " + t69 + " -\n"},
      {Repeat('y', 70), " " + Repeat('y', 70) + " \n"},
  };
  for (const Case& c : cases) {
    const std::string out =
        Capture([&](FILE* f) { PrintLineText(70, '-', f, nullptr, "%s", c.title.c_str()); });
    EXPECT_EQ(out, c.expected) << c.title;
  }
}

TEST(UtilitiesLayout, PrintLineTextSkipsTooLongTitleWithWarning) {
  testing::internal::CaptureStderr();
  const std::string out = Capture(
      [](FILE* f) { PrintLineText(70, '-', f, nullptr, "%s", std::string(71, 'z').c_str()); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning - Line is too long (skipped).\n");
}

TEST(UtilitiesLayout, PrintLineAndLineTimeWriteBothStreams) {
  const std::string line = Capture([](FILE* f) { PrintLine(5, '=', f, f); });
  EXPECT_EQ(line, "=====\n=====\n");
  const std::string timed =
      Capture([](FILE* f) { PrintLineTime(70, '-', nullptr, f, "00:01:05"); });
  EXPECT_EQ(timed, Repeat('-', 61) + " 00:01:05\n");
  EXPECT_EQ(timed.size(), 71u);
}

TEST(UtilitiesLayout, PrintTextInBoxCentresOddBlankOnTheRight) {
  const std::string out = Capture([](FILE* f) { PrintTextInBox(2, "abc\nabcdef\n", f); });
  const std::string expected =
      "   .--------. \n"
      "  |  "
      " abc  "
      "  |\n"
      "  |  abcdef  |\n"
      "   `--------' \n";
  EXPECT_EQ(out, expected);
}

TEST(UtilitiesLayout, PrintTextInBoxSplitsLines) {
  struct Case {
    const char* text;
    std::string expected;
  };
  const Case cases[] = {
      // Two line feeds in a row give an empty line; the last piece counts when not empty.
      {"ab\n\ncd", " .----. \n|  ab  |\n|      |\n|  cd  |\n `----' \n"},
      {"abcd", " .------. \n|  abcd  |\n `------' \n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Capture([&](FILE* f) { PrintTextInBox(0, c.text, f); }), c.expected) << c.text;
  }
  EXPECT_EQ(Capture([](FILE* f) { PrintTextInBox(0, nullptr, f); }), "");
}

TEST(UtilitiesLayout, PrintTextInBoxMax40ShortensAndCleans) {
  struct Case {
    std::string title;
    std::string text_line;
    int width;
  };
  const std::string t43 = Repeat('a', 43);
  const std::string t44 = Repeat('b', 44);
  const Case cases[] = {
      {t43, t43, 49},
      {t44, Repeat('b', 40) + "...", 49},
      {"", "", 6},
      {"   ", "", 6},
      {"\tMy  run\t\ttitle \r\n", "My run title", 18},
  };
  for (const Case& c : cases) {
    const std::string out = Capture([&](FILE* f) { PrintTextInBox_Max40(1, f, c.title.c_str()); });
    const std::string expected = "  ." + Repeat('-', c.width - 4) + ". \n" + " |  " + c.text_line +
                                 "  |\n" + "  `" + Repeat('-', c.width - 4) + "' \n";
    EXPECT_EQ(out, expected) << "title: [" << c.title << "]";
  }
}

TEST(UtilitiesMessages, InfoAndWarnReachTheReportOnlyWhenOpen) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Info("before %d\n", 1);
  FILE* report = tmpfile();
  rptfp = report;
  Info("after %d\n", 2);
  Warn("Warning - %s\n", "w");
  rptfp = nullptr;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "before 1\nafter 2\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning - w\n");
  rewind(report);
  char buf[100] = {};
  EXPECT_EQ(fread(buf, 1, sizeof buf - 1, report), 20u);
  EXPECT_STREQ(buf, "after 2\nWarning - w\n");
  fclose(report);
}

TEST(UtilitiesMessagesDeathTest, AbortWritesPrefixAndExitsWithOne) {
  EXPECT_EXIT(Abort("Something %s.\n", "failed"), testing::ExitedWithCode(1),
              "^Error - Something failed.\nAborted.\n$");
}

// A report file for a death test: the child opens it as the report, the
// parent reads what was written there once the child has ended.
class TempReport {
 public:
  TempReport() {
    const int fd = mkstemp(path_);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
  }
  ~TempReport() { remove(path_); }
  // In the child: makes the file the run's report.
  void Open() const { rptfp = fopen(path_, "w"); }
  std::string Text() const {
    FILE* f = fopen(path_, "r");
    if (f == nullptr) return "(no report)";
    char buf[200] = {};
    const size_t got = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    return std::string(buf, got);
  }

 private:
  char path_[32] = "/tmp/tolvane_report_XXXXXX";
};

// With the report open, Abort writes the same three pieces there and closes
// it; a later message reaches the screen only.
TEST(UtilitiesMessagesDeathTest, AbortWritesTheReportToo) {
  const TempReport report;
  EXPECT_EXIT(
      {
        report.Open();
        Info("before\n");
        Abort("Stop at %d.\n", 7);
      },
      testing::ExitedWithCode(1), "^Error - Stop at 7.\nAborted.\n$");
  EXPECT_EQ(report.Text(), "before\nError - Stop at 7.\nAborted.\n");
}

// Out of memory: the same three pieces from fixed text, on the screen and in
// the report; the handler entered again on its way out (here by the stop's
// hook) ends the process at once instead of writing or recursing again. A
// handler that waits for ever instead is ended by an alarm, which fails the
// test within seconds rather than at the test's timeout.
TEST(UtilitiesMessagesDeathTest, OutOfMemoryWritesItsMessageOnce) {
  const std::string message =
      "Error - Operator new failed: Requested memory could not be allocated.\nAborted.\n";
  constexpr unsigned kHangSeconds = 10;
  for (const bool entered_again : {false, true}) {
    const TempReport report;
    EXPECT_EXIT(
        {
          alarm(kHangSeconds);
          report.Open();
          Info("before\n");
          if (entered_again) StopRunHook = [](int) { MemoryAllocationFailed(); };
          MemoryAllocationFailed();
        },
        testing::ExitedWithCode(1), "^" + tolvane_test::RegexQuote(message) + "$");
    EXPECT_EQ(report.Text(), "before\n" + message) << entered_again;
  }
}

}  // namespace
