// The error listing: message texts, source line and caret, the closing lines
// and the exit status, checked byte for byte on standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "control/func_lexer.h"
#include "tests/unit/lex_support.h"

namespace {

using lex_test::Lex;
using lex_test::TempDir;

const char kClosing[] = "Error(s) detected in the control file!\nThere might be more errors.\n";

struct ChildResult {
  bool exited = false;
  int status = -1;
  std::string err;
};

// Runs body in a forked child whose standard error goes to a file; the child
// ends with status 0 unless body ends it.
ChildResult RunInChild(const TempDir& dir, const std::function<void()>& body) {
  const std::string err_path = dir / "stderr.txt";
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen(err_path.c_str(), "w", stderr) == nullptr) _exit(99);
    body();
    std::fflush(stderr);
    _exit(0);
  }
  ChildResult result;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
  result.exited = WIFEXITED(status);
  result.status = WEXITSTATUS(status);
  result.err = tolvane_test::ReadFile(err_path);
  return result;
}

// Writes text as a control file and runs the whole reader on it in a child;
// then, when given, check(lex) (which may end the child with its own status).
ChildResult RunLexOn(const TempDir& dir, const std::string& text,
                     const std::function<void(const CLex&)>& check = nullptr) {
  const std::string path = dir / "run.ctr";
  tolvane_test::WriteFile(path, text);
  return RunInChild(dir, [&path, &check] {
    CLex lex;
    lex.CtrFileName = path;
    lex.RunLex();
    if (check) check(lex);
  });
}

TEST(LexListing, MessageOfFailedLeaf) {
  struct {
    const char* leaf;
    const char* msg;
  } cases[] = {
      {"string", "The variable must be a string"},
      {"nume_0.1_5.", "The specified value must be a numeric between 0.1 and 5"},
      {"nume_0.0_0.9", "The specified value must be a numeric between 0 and 0.9"},
      {"nume_0_1.", "The specified value must be a numeric between 0 and 1"},
      {"nume_0.0001_0.2", "The specified value must be a numeric between 0.0001 and 0.2"},
      {"inte_4_100000", "The specified value must be an integer between 4 and 100000"},
  };
  for (const auto& c : cases) {
    std::string msg;
    EXPECT_TRUE(CLex::GetSelfErrMsg(c.leaf, msg)) << c.leaf;
    EXPECT_EQ(msg, c.msg);
  }
  std::string untouched = "x";
  EXPECT_FALSE(CLex::GetSelfErrMsg("=", untouched));
  EXPECT_FALSE(CLex::GetSelfErrMsg("title", untouched));
  EXPECT_EQ(untouched, "x");
}

TEST(LexListing, ErrorTableTexts) {
  CLex lex;
  EXPECT_STREQ(lex.GetErrMsg(1), "Parse error");
  EXPECT_STREQ(lex.GetErrMsg(5), "Expecting '='");
  EXPECT_STREQ(lex.GetErrMsg(24), "Statement is not valid or it is used out of proper order");
  EXPECT_STREQ(lex.GetErrMsg(47), "Maximum number of chromosomes must not be larger than 100");
}

TEST(LexListing, UnknownErrorCodeStopsTheRun) {
  TempDir dir;
  const ChildResult r = RunInChild(dir, [] {
    CLex lex;
    lex.GetErrMsg(15);
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error - Error message is not fonud!\nAborted.\n");
}

// RunLex on a file with errors on two lines: listed in token order, each with
// its source line and caret, the closing lines once, exit status 1.
TEST(LexListing, RunLexListsAllErrorsThenStops) {
  TempDir dir;
  const ChildResult r =
      RunLexOn(dir,
               "genotype_file = \"g.txt\";\nsnp_info_file = \"s.txt\";\nped_depth =\n   50;\n"
               "njob = 4;\n");
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Line 3 of \"" + dir / "run.ctr" +
                       "\" : Statement is not valid or it is used out of proper order\n"
                       "ped_depth =\n"
                       "^\n"
                       "Line 4 of \"" +
                       dir / "run.ctr" +
                       "\" : Error - The specified value must be an integer between 0 and 20\n"
                       "\n"
                       "   50;\n"
                       "   ^\n" +
                       kClosing);
}

// A NUL byte is a symbol token that is no number, and the source line is
// shown byte for byte.
TEST(LexListing, NulByteIsNoNumberAndIsListedAsRead) {
  TempDir dir;
  const std::string bad_line = std::string("ped_depth = ") + '\0' + ";\n";
  const ChildResult r =
      RunLexOn(dir, "genotype_file = \"g.txt\";\nsnp_info_file = \"s.txt\";\n" + bad_line);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Line 3 of \"" + dir / "run.ctr" +
                       "\" : Statement is not valid or it is used out of proper order\n" +
                       bad_line + "^\n" + "Line 3 of \"" + dir / "run.ctr" +
                       "\" : Error - The specified value must be an integer between 0 and 20\n\n" +
                       bad_line + "            ^\n" + kClosing);
}

size_t CountOf(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// A ";" between two double quotes of one line ends the statement; the note
// saying so follows the statement's last listed error, once. A quote left
// open before a ";" with no quote after it on the line gets no note: the
// closing quote was simply left out.
TEST(LexListing, SemicolonInsideQuotesIsExplainedOnce) {
  const std::string note =
      "A quoted text cannot hold a \";\": the \";\" inside the quotes ends the statement.\n";
  const std::string head = "genotype_file = \"g.txt\";\nsnp_info_file = \"s.txt\";\n";
  struct Case {
    const char* name;
    std::string statement;  // on line 3, after head
    std::string tail;       // the end of standard error before the closing lines
  };
  const Case cases[] = {
      {"title", "title = \"Herd; 2026\";\n", "        ^\n" + note},
      {"second file name", "ped_file = \"a.txt\" \"b;c.txt\";\n", "                   ^\n" + note},
      {"quote closed later on the line", "title = \"a;\" ;\n", "        ^\n" + note},
      {"quote left open", "title = \"Herd;\n", "        ^\n"},
      {"quote on the next line", "title = \"Herd;\n2026\";\n", "        ^\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const ChildResult r = RunLexOn(dir, head + c.statement);
    EXPECT_EQ(r.status, 1) << c.name;
    const std::string expected_end = "\n" + c.tail + kClosing;
    ASSERT_GE(r.err.size(), expected_end.size()) << c.name;
    EXPECT_EQ(r.err.substr(r.err.size() - expected_end.size()), expected_end) << c.name << r.err;
    EXPECT_EQ(CountOf(r.err, note), CountOf(c.tail, note)) << c.name;
  }
}

TEST(LexListing, RunLexOnValidFileListsNothingAndKeepsTokens) {
  TempDir dir;
  const ChildResult r =
      RunLexOn(dir, "genotype_file = \"g.txt\";\nnjob = 4;\n", [](const CLex& lex) {
        if (lex.GetTokens().size() != 8 || lex.GetTokens()[6].ActionCode != kActNJob) _exit(2);
      });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// The statement interpreter's use: stop flag set, its own code; the listing
// ends the run at once.
TEST(LexListing, PrintErrorWithStopEndsTheRun) {
  TempDir dir;
  const ChildResult r = RunInChild(dir, [&dir] {
    CLex lex;
    Lex(lex, dir, "genotype_file = \"a\" \"a\";\n", true);
    lex.PrintError(lex.GetTokens()[3], true, true, 14, "\n");
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Line 1 of \"" + dir / "test.ctr" +
                       "\" : Repeated file name\n"
                       "genotype_file = \"a\" \"a\";\n"
                       "                    ^\n" +
                       kClosing);
}

TEST(LexListing, PrintErrorWithoutCaretOrWithCodeMinusOne) {
  TempDir dir;
  const ChildResult r = RunInChild(dir, [&dir] {
    CLex lex;
    Lex(lex, dir, "x\ny = 3;\n", false);
    lex.PrintError(lex.GetTokens()[1], true, false, -1, "never %s\n", "shown");
    lex.PrintError(lex.GetTokens()[1], false, false, 11, " (%d)\n", 7);
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Line 2 of \"" + dir / "test.ctr" + "\" : Invalid value (7)\ny = 3;\n\n");
}

}  // namespace
