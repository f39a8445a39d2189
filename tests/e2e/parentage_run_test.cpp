// The parentage test of a whole run on the small family of
// tests/data/parentage (see make_fixtures.py there): the "Parentage" block,
// parentage_test.txt and pedigree.txt byte for byte, the stops of the test,
// and what /exit leaves in the output folder.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/abort_text.h"
#include "tests/support/run_binary.h"

namespace {

using tolvane_test::FileExists;
using tolvane_test::ListDir;
using tolvane_test::ReadFile;
using tolvane_test::RunTolvane;
using tolvane_test::TempDir;
using tolvane_test::WriteFile;

const std::string kDataDir = std::string(TOLVANE_SOURCE_DIR) + "/tests/data/parentage/";

std::string Fixture(const std::string& name) { return ReadFile(kDataDir + name); }

// The "Parentage" block of the screen (empty when absent), time set to 00:00:00.
std::string ParentageBlock(const std::string& text) {
  const std::string head = std::string(29, '-') + " Parentage ";
  const size_t start = text.find(head);
  if (start == std::string::npos) return "";
  const size_t end = text.find("\n\n", start);
  const std::string block = text.substr(start, end == std::string::npos ? end : end + 2 - start);
  return std::regex_replace(block, std::regex(" \\d\\d+:\\d\\d:\\d\\d\n"), " 00:00:00\n");
}

struct RunSetup {
  const char* format = "std";
  const char* map = "map.txt";
  const char* geno = "geno.txt";
  std::string statements;  // the parentage_test statement and any more
};

// Copies the fixtures (layout of format) into dir, writes run.ctr and runs it.
tolvane_test::RunResult RunParentage(const TempDir& dir, const RunSetup& s) {
  const bool aipl = std::string(s.format) == "aipl";
  WriteFile(dir / "map.txt", Fixture(aipl ? "map_aipl.txt" : s.map));
  WriteFile(dir / "geno.txt", Fixture(aipl ? "geno_aipl.txt" : s.geno));
  WriteFile(dir / "ped.txt", Fixture(aipl ? "ped_aipl.txt" : "ped.txt"));
  const std::string ctr = "data_format = " + std::string(s.format) +
                          ";\nped_file = \"ped.txt\";\ngenotype_file = \"geno.txt\";\n"
                          "snp_info_file = \"map.txt\" /chrx = 2;\noutput_folder = \"out\";\n" +
                          s.statements + "\n";
  WriteFile(dir / "run.ctr", ctr);
  return RunTolvane({"run.ctr", "-o"}, dir.path());
}

struct GoldenCase {
  const char* name;
  RunSetup setup;
  const char* stderr_text;  // exact standard error
  const char* block;        // expected "Parentage" block
  const char* result;       // expected parentage_test.txt
  const char* pedigree;     // expected pedigree.txt; null: no such file
};

// Each case is a whole run ending after the test (/exit).
TEST(ParentageRun, FilesAndBlockAreByteExact) {
  const std::string mismatch3 = "Warning: No. progeny-parent mismatches        : 3\n";
  const std::vector<GoldenCase> cases = {
      {"mismatches are not tried by default",
       {"std", "map.txt", "geno.txt", "parentage_test /exit;"},
       mismatch3.c_str(),
       "default.block.expected",
       "default.result.expected",
       nullptr},
      {"searches, identical pairs and the sex check",
       {"std", "map.txt", "geno.txt",
        "parentage_test /find_match_cnflt /find_match_mp /find_match_ugp /find_identical /exit;"},
       mismatch3.c_str(),
       "search.block.expected",
       "search.result.expected",
       nullptr},
      {"conflicts removed, std layout",
       {"std", "map.txt", "geno.txt", "parentage_test /remove_conflict /exit;"},
       mismatch3.c_str(),
       "remove.block.expected",
       "default.result.expected",
       "remove_std.pedigree.expected"},
      {"conflicts removed, aipl layout",
       {"aipl", "map.txt", "geno.txt", "parentage_test /remove_conflict /exit;"},
       mismatch3.c_str(),
       "remove.block.expected",
       "default.result.expected",
       "remove_aipl.pedigree.expected"},
      {"fewer than 100 SNPs on the sex chromosome",
       {"std", "map_few_x.txt", "geno_few_x.txt", "parentage_test /exit;"},
       mismatch3.c_str(),
       "few_x.block.expected",
       "few_x.result.expected",
       nullptr},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const tolvane_test::RunResult r = RunParentage(dir, c.setup);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, c.stderr_text);
    EXPECT_EQ(ParentageBlock(r.out), Fixture(c.block));
    EXPECT_NE(r.out.find("\nCompleted.\n"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "out/parentage_test.txt"), Fixture(c.result));
    if (c.pedigree == nullptr) {
      EXPECT_FALSE(FileExists(dir / "out/pedigree.txt"));
    } else {
      EXPECT_EQ(ReadFile(dir / "out/pedigree.txt"), Fixture(c.pedigree));
    }
    // /exit leaves neither work files nor job files.
    for (const std::string& name : ListDir(dir / "out")) {
      EXPECT_NE(name.substr(0, 2), "tg") << name;
      EXPECT_NE(name.substr(0, 3), "pt_") << name;
    }
  }
}

// The corrected pedigree reads back as a pedigree: a second run on it finds
// none of the removed conflicts.
TEST(ParentageRun, CorrectedPedigreeReadsBackWithoutTheConflicts) {
  for (const char* format : {"std", "aipl"}) {
    SCOPED_TRACE(format);
    TempDir dir;
    RunSetup s;
    s.format = format;
    s.statements = "parentage_test /remove_conflict /exit;";
    ASSERT_EQ(RunParentage(dir, s).exit_code, 0);
    TempDir again;
    WriteFile(again / "ped2.txt", ReadFile(dir / "out/pedigree.txt"));
    const bool aipl = std::string(format) == "aipl";
    WriteFile(again / "map.txt", Fixture(aipl ? "map_aipl.txt" : "map.txt"));
    WriteFile(again / "geno.txt", Fixture(aipl ? "geno_aipl.txt" : "geno.txt"));
    WriteFile(again / "run.ctr", "data_format = " + std::string(format) +
                                     ";\nped_file = \"ped2.txt\";\ngenotype_file = \"geno.txt\";\n"
                                     "snp_info_file = \"map.txt\" /chrx = 2;\n"
                                     "output_folder = \"out\";\nparentage_test /exit;\n");
    const tolvane_test::RunResult r = RunTolvane({"run.ctr", "-o"}, again.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("No. progeny-parent mismatches                 : 0\n"), std::string::npos);
  }
}

struct StopCase {
  const char* name;
  std::string statements;
  std::vector<std::pair<std::string, std::string>> files;  // extra files: name, text
  std::string message;                                     // between "Error - " and "Aborted."
};

TEST(ParentageRun, StopsWithTheirMessages) {
  const std::vector<StopCase> cases = {
      {"unknown target",
       "parentage_test /target = \"t.txt\"; /exit;",
       {{"t.txt", "K1\nNOPE\n"}},
       "\"NOPE\" does not appear in genotyype or pedigree file.\nCheck ID list in \"t.txt\".\n"},
      {"ungenotyped target",
       "parentage_test /target = \"t.txt\"; /exit;",
       {{"t.txt", "S3 x\n"}},
       "S3 in t.txt is an ungenotyped individuals.\n"},
      {"empty target file",
       "parentage_test /target = \"t.txt\"; /exit;",
       {{"t.txt", "\n  \n"}},
       "\"t.txt\" is empty.\n"},
      {"target ID too long",
       "parentage_test /target = \"t.txt\"; /exit;",
       {{"t.txt", std::string(31, 'A') + "\n"}},
       "ID \"" + std::string(31, 'A') + "\" in \"t.txt\" is longer than 30 characters.\n"},
      {"chip above the chips",
       "parentage_test /chip = 3 /exit;",
       {},
       "Chip number is out of range. Check \"parentage_test\" command.\n"},
      {"no SNP of the list in the map",
       "parentage_test /chip = \"s.txt\" /exit;",
       {{"s.txt", "zz1\nzz2\n"}},
       "No SNP available for the parentage test. Check \"parentage_test\" command.\n"},
      {"SNP name too long",
       "parentage_test /chip = \"s.txt\" /exit;",
       {{"s.txt", "s1\n" + std::string(51, 'n') + "\n"}},
       "SNP name \"" + std::string(51, 'n') + "\" in \"s.txt\" is longer than 50 characters.\n"},
      {"13 animals in two jobs",
       "parentage_test /exit;\nnjob_parentage = 2;",
       {},
       "Number of individuals is too small. Cannot run parallel jobs.\n"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& f : c.files) WriteFile(dir / f.first, f.second);
    RunSetup s;
    s.statements = c.statements;
    const tolvane_test::RunResult r = RunParentage(dir, s);
    EXPECT_EQ(r.exit_code, 1);
    const std::string tail = tolvane_test::AbortOutput(c.message);
    ASSERT_GE(r.err.size(), tail.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
    EXPECT_EQ(r.out.find("Completed."), std::string::npos);
  }
}

// A SNP list naming two SNPs the map lacks: the test runs on the others,
// with a remark before the block.
TEST(ParentageRun, SNPListWithUnknownNamesGivesARemark) {
  TempDir dir;
  std::string names;
  for (int k = 1; k <= 150; ++k) names += "s" + std::to_string(k) + "\n";
  WriteFile(dir / "s.txt", names + "zz1\nzz2\n");
  RunSetup s;
  s.statements = "parentage_test /chip = \"s.txt\" /exit;";
  const tolvane_test::RunResult r = RunParentage(dir, s);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.substr(0, 49), "Remark: Parentage test will be based on 150 SNP.\n");
  EXPECT_NE(ParentageBlock(r.out).find("No. SNP                                       : 150\n"),
            std::string::npos);
  EXPECT_EQ(ParentageBlock(r.out).find("Chip   "), std::string::npos);
}

}  // namespace
