// The parentage test of a whole run on the small family of
// tests/data/parentage (see make_fixtures.py there): the "Parentage" block,
// parentage_test.txt and pedigree.txt byte for byte, the stops of the test,
// and what /exit leaves in the output folder.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/abort_text_support.h"
#include "tests/support/parentage_warning_support.h"
#include "tests/support/run_binary_support.h"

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

// Mismatching links that stay feed imputation: right after the count the
// run warns so, on standard error and in the report, unless
// /remove_conflict cuts them or no imputation follows.
TEST(ParentageRun, KeptMismatchesWarnThatImputationFillsFromThem) {
  const std::string count = "Warning: No. progeny-parent mismatches        : 3\n";
  const std::string kept = tolvane_test::KeptMismatchWarning(3);
  EXPECT_EQ(kept,
            "Warning: Imputation fills the progeny of the 3 mismatches from their recorded "
            "parents; \"parentage_test /remove_conflict;\" cuts those links.\n");
  const struct {
    const char* statements;
    bool warns;
  } cases[] = {
      {"", true},
      {"turnoff_fam;", true},
      {"turnoff_pop;", true},
      {"parentage_test /remove_conflict;", false},
      {"parentage_test /exit;", false},
      {"turnoff_fam;\nturnoff_pop;", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statements);
    TempDir dir;
    RunSetup s;
    s.statements = c.statements;
    const tolvane_test::RunResult r = RunParentage(dir, s);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_NE(r.err.find(count), std::string::npos) << r.err;
    const std::string report = ReadFile(dir / "out/report.txt");
    if (c.warns) {
      EXPECT_NE(r.err.find(count + kept), std::string::npos) << r.err;
      EXPECT_NE(report.find(count + kept), std::string::npos) << report;
    } else {
      EXPECT_EQ(r.err.find("Imputation fills"), std::string::npos) << r.err;
      EXPECT_EQ(report.find("Imputation fills"), std::string::npos);
    }
    EXPECT_EQ(tolvane_test::WithoutMismatchWarning(r.err).find("mismatches"), std::string::npos);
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

// Without a pedigree no animal has a recorded parent: the test still runs
// (sex conflicts, pseudo parents) and says that no link was tested, not
// that none mismatched.
TEST(ParentageRun, WithoutAPedigreeTheBlockSaysNoLinkWasTested) {
  TempDir dir;
  WriteFile(dir / "map.txt", Fixture("map.txt"));
  WriteFile(dir / "geno.txt", Fixture("geno.txt"));
  WriteFile(dir / "run.ctr",
            "genotype_file = \"geno.txt\";\nsnp_info_file = \"map.txt\" /chrx = 2;\n"
            "output_folder = \"out\";\nparentage_test /exit;\n");
  const tolvane_test::RunResult r = RunTolvane({"run.ctr", "-o"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string block =
      "----------------------------- Parentage ------------------------------\n"
      "Chip                                          : chip1\n"
      "No. SNP                                       : 420\n"
      "No. genotyped individuals                     : 13\n"
      "No. target individuals                        : 13\n"
      "No. progeny-parent mismatches                 : none tested (no pedigree file)\n"
      "No. sex conflicts                             : 0\n"
      "No. pseudo parents detected                   : 12 [4, 0, 4]\n"
      "------------------------------------------------------------- 00:00:00\n\n";
  EXPECT_EQ(ParentageBlock(r.out), block);
  EXPECT_EQ(ParentageBlock(ReadFile(dir / "out/report.txt")), block);
  EXPECT_EQ(r.err, "");
}

// A recorded parent that shares no called locus with its progeny (here the
// low-density animal L1 and its parents, on chips without a common SNP)
// cannot be tested: the links are counted in one warning, on the screen and
// in the report.
TEST(ParentageRun, LinksWithoutASharedLocusAreCountedInAWarning) {
  TempDir dir;
  RunSetup s;
  s.map = "map_disjoint_chips.txt";
  s.geno = "geno_disjoint_chips.txt";
  s.statements = "parentage_test /exit;";
  const tolvane_test::RunResult r = RunParentage(dir, s);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The fixture's three mismatches are between animals of the first chip.
  const std::string warnings =
      "Warning: No. progeny-parent mismatches        : 3\n"
      "Warning: No. progeny-parent links not tested  : 2\n";
  EXPECT_EQ(r.err, warnings);
  const std::string report = ReadFile(dir / "out/report.txt");
  EXPECT_NE(report.find(warnings), std::string::npos) << report;
}

// SNP names of different lengths in the SNP list (here a long one the map
// lacks before a short one the map has) are sorted without writing past
// either name.
TEST(ParentageRun, SNPListWithNamesOfDifferentLengths) {
  TempDir dir;
  WriteFile(dir / "s.txt", Fixture("snp_list_names_of_two_lengths.txt"));
  RunSetup s;
  s.statements = "parentage_test /chip = \"s.txt\" /exit;";
  const tolvane_test::RunResult r = RunParentage(dir, s);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Remark: Parentage test will be based on 1 SNP.\n"), std::string::npos)
      << r.err;
  EXPECT_NE(ParentageBlock(r.out).find("No. SNP                                       : 1\n"),
            std::string::npos)
      << r.out;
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

// With /phased genotypes a phased heterozygote (3, 4) is compared as 1 and
// a call with one allele known (6..9) as missing: the run equals one on the
// same calls unphased, with those calls missing.
TEST(ParentageRun, PhasedCallsAreFoldedOnLoading) {
  std::string phased;
  std::string plain;
  std::istringstream in(Fixture("geno.txt"));
  std::string line;
  int het = 0;
  while (std::getline(in, line)) {
    std::string as_missing = line;
    const size_t calls = line.rfind(' ') + 1;
    for (size_t j = calls; j < line.size(); ++j) {
      if (line[j] == '1') line[j] = (het++ % 2) ? '3' : '4';
      if (line.compare(0, 3, "D1 ") == 0 && j - calls < 42) {
        line[j] = static_cast<char>('6' + (j - calls) % 4);
        as_missing[j] = '5';
      }
    }
    phased += line + "\n";
    plain += as_missing + "\n";
  }
  RunSetup s;
  s.statements =
      "parentage_test /find_match_cnflt /find_match_mp /find_match_ugp /find_identical /exit;\n"
      "turnoff_fam;";
  TempDir dir_plain;
  ASSERT_EQ(RunParentage(dir_plain, s).exit_code, 0);
  WriteFile(dir_plain / "geno.txt", plain);
  ASSERT_EQ(RunTolvane({"run.ctr", "-o"}, dir_plain.path()).exit_code, 0);
  TempDir dir;
  ASSERT_EQ(RunParentage(dir, s).exit_code, 0);
  WriteFile(dir / "geno.txt", phased);
  WriteFile(dir / "run.ctr",
            std::regex_replace(ReadFile(dir / "run.ctr"), std::regex("\"geno.txt\";"),
                               "\"geno.txt\" /phased;"));
  const tolvane_test::RunResult r = RunTolvane({"run.ctr", "-o"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string result = ReadFile(dir / "out/parentage_test.txt");
  EXPECT_EQ(result, ReadFile(dir_plain / "out/parentage_test.txt"));
  EXPECT_NE(result.find(" 0.900 "), std::string::npos);  // D1's call rate
}

// Targets: every animal on a chip by default, the animals of /target chips,
// or those of /target files in file order, a repeated animal once.
TEST(ParentageRun, TargetsFromChipsAndFiles) {
  struct Case {
    const char* statements;
    const char* count;
  };
  const std::vector<Case> cases = {
      {"parentage_test /exit;", "13"},
      {"parentage_test /target = 2; /exit;", "1"},
      {"parentage_test /target = 1 2; /exit;", "13"},
      {"parentage_test /target = \"t.txt\"; /exit;", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    TempDir dir;
    WriteFile(dir / "t.txt", "K1 first\nK2\nK1 again\n\nL1\n");
    RunSetup s;
    s.statements = c.statements;
    const tolvane_test::RunResult r = RunParentage(dir, s);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(ParentageBlock(r.out).find(
                  "No. target individuals                        : " + std::string(c.count) + "\n"),
              std::string::npos)
        << ParentageBlock(r.out);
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

// A progeny with a wrong recorded sire and 600 genotyped males that all fit
// as its sire (copies of the true sire with some homozygous calls made
// heterozygous): its record stops after 501 lines, the 500th and 501st
// carrying the remark in place of a candidate.
TEST(ParentageRun, CandidateLinesStopAt501PerRecord) {
  constexpr int kNoSNP = 200;
  constexpr int kNoCopy = 600;
  unsigned state = 12345;
  auto next = [&state](unsigned m) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % m;
  };
  std::string sire(kNoSNP, '0'), dam(kNoSNP, '0'), wrong(kNoSNP, '0'), kid(kNoSNP, '0');
  for (int j = 0; j < kNoSNP; ++j) {
    const unsigned s1 = next(2), s2 = next(2), d1 = next(2), d2 = next(2);
    sire[j] = static_cast<char>('0' + s1 + s2);
    dam[j] = static_cast<char>('0' + d1 + d2);
    wrong[j] = static_cast<char>('0' + next(3));
    kid[j] = static_cast<char>('0' + (next(2) ? s1 : s2) + (next(2) ? d1 : d2));
  }
  std::string map = "SNPID Chr Pos Chip1\n";
  for (int j = 1; j <= kNoSNP; ++j)
    map +=
        "s" + std::to_string(j) + " 1 " + std::to_string(1000 * j) + " " + std::to_string(j) + "\n";
  std::string ped = "ID Sire Dam Sex\nS 0 0 M\nD 0 0 F\nW 0 0 M\nP W D M\n";
  std::string geno =
      "ID Chip Calls\nS 1 " + sire + "\nD 1 " + dam + "\nW 1 " + wrong + "\nP 1 " + kid + "\n";
  for (int c = 0; c < kNoCopy; ++c) {
    std::string copy = sire;
    for (int j = c % 7; j < kNoSNP; j += 7)
      if (copy[j] != '1') copy[j] = '1';
    const std::string id = "C" + std::to_string(c);
    ped += id + " 0 0 M\n";
    geno += id + " 1 " + copy + "\n";
  }
  TempDir dir;
  WriteFile(dir / "map.txt", map);
  WriteFile(dir / "ped.txt", ped);
  WriteFile(dir / "geno.txt", geno);
  WriteFile(dir / "run.ctr",
            "ped_file = \"ped.txt\";\ngenotype_file = \"geno.txt\";\nsnp_info_file = "
            "\"map.txt\";\noutput_folder = \"out\";\nparentage_test /find_match_cnflt /exit;\n");
  const tolvane_test::RunResult r = RunTolvane({"run.ctr", "-o"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(dir / "out/parentage_test.txt"));
  std::string line;
  bool body = false;
  while (std::getline(in, line)) {
    if (body && line.empty()) break;
    if (body) lines.push_back(line);
    body = body || line.rfind("ID   ", 0) == 0;
  }
  ASSERT_EQ(lines.size(), 501u);
  const std::string remark = " There might be more matches for this individual!";
  for (size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(k + 1);
    EXPECT_EQ(
        lines[k].rfind("P                    W                    D                    Sire", 0),
        0u);
    const bool has_remark =
        lines[k].size() >= remark.size() &&
        lines[k].compare(lines[k].size() - remark.size(), remark.size(), remark) == 0;
    EXPECT_EQ(has_remark, k + 1 >= 500);
  }
  EXPECT_NE(r.out.find("No. progeny-parent matches                    : 501\n"), std::string::npos);
}

}  // namespace
