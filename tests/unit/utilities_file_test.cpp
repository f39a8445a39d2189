// Opening files and reading lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/func_utilities.h"
#include "tests/support/abort_text_support.h"
#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::TempDir;
using tolvane_test::WriteFile;

// All lines Myfgets returns from `text` with a buffer of n characters.
std::vector<std::string> ReadAllFixed(const std::string& text, int n) {
  TempDir dir;
  WriteFile(dir / "in.txt", text);
  FILE* f = Myfopen((dir / "in.txt").c_str(), "r");
  std::vector<std::string> lines;
  std::vector<char> buf(static_cast<size_t>(n));
  for (;;) {
    Myfgets(buf.data(), n, f);
    if (feof(f)) break;
    lines.emplace_back(buf.data());
  }
  fclose(f);
  return lines;
}

std::vector<std::string> ReadAllWhole(const std::string& text) {
  TempDir dir;
  WriteFile(dir / "in.txt", text);
  FILE* f = Myfopen((dir / "in.txt").c_str(), "r");
  std::vector<std::string> lines;
  std::string line;
  while (Myfgets(line, f)) lines.push_back(line);
  fclose(f);
  return lines;
}

TEST(UtilitiesFile, MyfgetsSkipsBlankLinesAndTrims) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"  a b \r\n", {"a b"}},        {" \r \n\n\t\nx\ty\n", {"x\ty"}},
      {"one\ntwo\n", {"one", "two"}}, {"\n\n", {}},
      {"12345678\n", {"12345678"}},  // 8 characters and the line feed fit in n - 1 = 9
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAllFixed(c.text, 10), c.lines) << c.text;
    EXPECT_EQ(ReadAllWhole(c.text), c.lines) << c.text;
  }
}

TEST(UtilitiesFileDeathTest, MyfgetsRefusesOverLongLine) {
  EXPECT_EXIT(ReadAllFixed("123456789\n", 10), testing::ExitedWithCode(1),
              "Error - Line\\(s\\) in input file might be too long.\nAborted.\n");
  EXPECT_EXIT(ReadAllFixed("ok\n          \n", 10), testing::ExitedWithCode(1),
              "might be too long");
}

// A NUL byte cuts what the fixed-buffer reader sees of its line; the line is
// refused wherever the byte stands instead of losing the rest of it.
TEST(UtilitiesFileDeathTest, MyfgetsRefusesNulByte) {
  for (const std::string& text :
       {std::string("a\n\0b c\n", 7), std::string("a\n  \0b\n", 7), std::string("a\nb\0c\n", 6)}) {
    EXPECT_EXIT(ReadAllFixed(text, 100), testing::ExitedWithCode(1), "might be too long")
        << text.size();
  }
}

TEST(UtilitiesFile, WholeLineReaderHasNoLengthLimit) {
  const std::string long_line(200000, 'g');
  EXPECT_EQ(ReadAllWhole("id 1 " + long_line + "\n"),
            std::vector<std::string>{"id 1 " + long_line});
}

TEST(UtilitiesFileDeathTest, MyfopenRefusesMissingFileAndMissingLastNewline) {
  TempDir dir;
  WriteFile(dir / "nonl.txt", "a\nb");
  const std::string missing = dir / "missing.txt";
  EXPECT_EXIT(
      Myfopen(missing.c_str(), "r"), testing::ExitedWithCode(1),
      "^Error - Could not open \\[" + missing + "\\]; No such file or directory\nAborted.\n$");
  EXPECT_EXIT(Myfopen((dir / "nonl.txt").c_str(), "r"), testing::ExitedWithCode(1),
              "Last line of file \".*nonl.txt\" ends without a newline.");
  // A folder cannot be opened as a file, in any reading mode.
  for (const char* mode : {"r", "rb"}) {
    EXPECT_EXIT(Myfopen(dir.path().c_str(), mode), testing::ExitedWithCode(1),
                "^Error - Could not open \\[" + dir.path() + "\\]; Is a directory\nAborted.\n$")
        << mode;
  }
}

// A last line without its line feed; with carriage returns and no line feed
// anywhere (old Mac line ends) the message says why.
TEST(UtilitiesFileDeathTest, MissingLastNewlineSaysWhenLinesEndWithCarriageReturnAlone) {
  const std::string cr_only =
      "Its lines end with a carriage return alone; lines must end with a line feed.\n";
  const struct {
    const char* text;
    bool cr_only;
  } cases[] = {
      {"a\rb\r", true},     // every line ends with a carriage return alone
      {"a\rb", true},       // the last line has no end at all
      {"\r", true},         // one empty line
      {"a\r\nb\r", false},  // line feeds elsewhere: only the last line is cut
      {"a\nb", false},     {"a", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir / "f.txt";
    WriteFile(path, c.text);
    EXPECT_EXIT(
        Myfopen(path.c_str(), "r"), testing::ExitedWithCode(1),
        tolvane_test::AbortRegex("Last line of file \"" + path + "\" ends without a newline.\n" +
                                 (c.cr_only ? cr_only : "")))
        << c.text;
  }
}

// A NUL byte is a character of its line: the line keeps its length and is
// not joined to the next one.
TEST(UtilitiesFile, WholeLineReaderKeepsNulBytesInTheirLine) {
  const std::string with_nul("a\0b\0", 4);
  EXPECT_EQ(ReadAllWhole(std::string("  a\0b\0 \nc\n", 10)),
            (std::vector<std::string>{with_nul, "c"}));
}

TEST(UtilitiesFile, EmptyFileHasNoLines) { EXPECT_TRUE(ReadAllWhole("").empty()); }

TEST(UtilitiesFile, CreatedFilesGetExactlyTheChmodPermission) {
  TempDir dir;
  const int saved = OutputPermission;
  const mode_t saved_mask = umask(022);
  struct Case {
    int permission;
    const char* mode;
    int expected;
  };
  const Case cases[] = {
      {0600, "w", 0600}, {0644, "wb", 0644}, {0666, "a", 0666}, {0755, "w", 0644}};
  int k = 0;
  for (const Case& c : cases) {
    OutputPermission = c.permission;
    const std::string path = dir / ("f" + std::to_string(k++));
    fclose(Myfopen(path.c_str(), c.mode));
    EXPECT_EQ(tolvane_test::FileMode(path), c.expected) << c.mode;
  }
  EXPECT_EQ(umask(saved_mask), 022);  // the process's mask was left alone
  OutputPermission = saved;
}

// Files are created through the open flags of their mode: "w" truncates, "a"
// appends, "+" also reads; created files start with no more than the chmod
// permission, whatever the process's mask.
TEST(UtilitiesFile, WriteModesTruncateAppendAndReadBack) {
  TempDir dir;
  const int saved = OutputPermission;
  const mode_t saved_mask = umask(0);
  OutputPermission = 0640;
  const std::string path = dir / "m.txt";
  WriteFile(path, "older text\n");
  FILE* f = Myfopen(path.c_str(), "w");
  fputs("new\n", f);
  fclose(f);
  EXPECT_EQ(tolvane_test::ReadFile(path), "new\n");
  f = Myfopen(path.c_str(), "a");
  fputs("more\n", f);
  fclose(f);
  EXPECT_EQ(tolvane_test::ReadFile(path), "new\nmore\n");
  f = Myfopen(path.c_str(), "ab+");
  fputs("last\n", f);
  rewind(f);
  char buf[32] = {};
  EXPECT_EQ(fread(buf, 1, sizeof buf - 1, f), 14u);
  EXPECT_STREQ(buf, "new\nmore\nlast\n");
  fclose(f);
  const std::string fresh = dir / "fresh.bin";
  fclose(Myfopen(fresh.c_str(), "wb"));
  EXPECT_EQ(tolvane_test::FileMode(fresh), 0640);
  EXPECT_EQ(tolvane_test::FileMode(path), 0640);
  EXPECT_EQ(umask(saved_mask), 0);
  OutputPermission = saved;
}

TEST(UtilitiesFileDeathTest, WriteModeIntoMissingFolderNamesTheFile) {
  TempDir dir;
  const std::string path = dir / "no/such.txt";
  EXPECT_EXIT(Myfopen(path.c_str(), "w"), testing::ExitedWithCode(1),
              "^Error - Could not open \\[" + path + "\\]; No such file or directory\nAborted.\n$");
}

TEST(UtilitiesFile, FirstLineHelpers) {
  TempDir dir;
  WriteFile(dir / "h.txt", "\n  \nname chr  position_long\nsecond line\n");
  FILE* f = Myfopen((dir / "h.txt").c_str(), "r");
  std::string header = "left over";
  EXPECT_EQ(SkipFirstNonEmptyLine(f, &header), 3);
  EXPECT_EQ(header, "name chr  position_long");
  std::string line;
  ASSERT_TRUE(Myfgets(line, f));
  EXPECT_EQ(line, "second line");
  fclose(f);
  // No visible line: nothing to give back.
  WriteFile(dir / "blank.txt", "\n \t\n");
  f = Myfopen((dir / "blank.txt").c_str(), "r");
  EXPECT_EQ(SkipFirstNonEmptyLine(f, &header), 2);
  EXPECT_EQ(header, "");
  fclose(f);
}

}  // namespace
