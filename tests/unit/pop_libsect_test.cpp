// The haplotype library from its files to the library rows of a chromosome:
// pairing, the lone last haplotype, several files and the /mr threshold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/impute_support.h"

namespace {

const std::string kDataDir = std::string(TOLVANE_SOURCE_DIR) + "/tests/data/pop/";

// A library file: its name and its text.
struct LibText {
  std::string Name;
  std::string Text;
};

std::vector<LibText> Fixtures(const std::vector<std::string>& names) {
  std::vector<LibText> libs;
  for (const std::string& name : names)
    libs.push_back({name, tolvane_test::ReadFile(kDataDir + name)});
  return libs;
}

class PopLibRun : public impute_test::ImpRun {
 public:
  PopLibRun(const std::vector<std::string>& libs, bool diplotype, double mr)
      : PopLibRun(tolvane_test::ReadFile(kDataDir + "snp_two_chips.txt"), Fixtures(libs), diplotype,
                  mr) {}
  PopLibRun(const std::string& map, const std::vector<LibText>& libs, bool diplotype, double mr) {
    SNPInfo(map);
    Pedigree(tolvane_test::ReadFile(kDataDir + "ped_three_generations.txt"));
    Genotypes("g.txt", tolvane_test::ReadFile(kDataDir + "geno_two_chips.txt"));
    for (const LibText& lib : libs) {
      tolvane_test::WriteFile(Path(lib.Name), lib.Text);
      mo.HapLibFiles.push_back(Path(lib.Name));
    }
    mo.NoHapLibFile = static_cast<int>(libs.size());
    mo.HapLibDiplotype = diplotype;
    mo.HapLibMr = mr;
    testing::internal::CaptureStdout();
    Prepare();
    testing::internal::GetCapturedStdout();
    Imp().CurChr = 1;
    Imp().NoSNPChr = G().Chr[1].NoSNP;
    Imp().ReadLibSection();
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int r = 0; r < Imp().LibMat.NoRow; ++r) {
      std::string s;
      for (int k = 0; k < Imp().NoSNPChr; ++k) s += static_cast<char>('0' + Imp().LibGtyp[r][k]);
      rows.push_back(s);
    }
    return rows;
  }
};

TEST(PopLibSection, ThreeHaplotypesGiveOnePairedAndOneHalfKnownRow) {
  PopLibRun run({"haplib_three.txt"}, false, 0.2);
  // Row 1: the second line as paternal, the first as maternal allele.
  EXPECT_EQ(run.Rows(), (std::vector<std::string>{"444039", "676676"}));
}

TEST(PopLibSection, TwoFilesOfThreeHaplotypesGiveFourRows) {
  PopLibRun run({"haplib_three.txt", "haplib_three.txt"}, false, 0.2);
  EXPECT_EQ(run.Rows(), (std::vector<std::string>{"444039", "676676", "444039", "676676"}));
}

TEST(PopLibSection, DiplotypeLineIsARowAsItIs) {
  PopLibRun run({"haplib_three_diplotype.txt"}, true, 0.2);
  EXPECT_EQ(run.Rows(), (std::vector<std::string>{"032420"}));
}

TEST(PopLibSection, MissingRateZeroDropsEveryHaplotypeAndLeavesTheLibraryEmpty) {
  PopLibRun run({"haplib_three.txt"}, false, 0.0);
  EXPECT_EQ(run.Imp().LibMat.NoRow, 0);
  EXPECT_TRUE(run.Rows().empty());
}

TEST(PopLibSection, ShortLibraryLineIsRefusedWithFileAndLine) {
  EXPECT_EXIT(
      {
        impute_test::ImpRun run;
        run.SNPInfo(tolvane_test::ReadFile(kDataDir + "snp_two_chips.txt"));
        run.Genotypes("g.txt", tolvane_test::ReadFile(kDataDir + "geno_two_chips.txt"));
        tolvane_test::WriteFile(run.Path("short.txt"), "m1 m2 m3\n121\n12\n");
        run.mo.HapLibFiles = {run.Path("short.txt")};
        run.mo.NoHapLibFile = 1;
        run.Prepare();
      },
      testing::ExitedWithCode(1),
      "Line 3 of haplotype library file .*short.txt\" has 2 characters; 3 expected");
}

std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// SNP names may hold any byte but blanks, tabs and carriage returns, as in
// the SNP info file (a library written by save_hap_lib holds the map's
// names): each is one name when counted and when read.
TEST(PopLibSection, NamesWithBytesAbove127AreOneNameEach) {
  const std::string name = "m\xc3\xa9_1";  // UTF-8 "mé_1"
  const std::string map =
      ReplaceFirst(tolvane_test::ReadFile(kDataDir + "snp_two_chips.txt"), "m1 ", name + " ");
  std::string lib = tolvane_test::ReadFile(kDataDir + "haplib_three.txt");
  lib = ReplaceFirst(ReplaceFirst(lib, "m1 ", name + " "), "mX", "x\xa0y");
  PopLibRun run(map, {{"lib.txt", lib}}, false, 0.2);
  EXPECT_EQ(run.Rows(), (std::vector<std::string>{"444039", "676676"}));
}

struct LibStopCase {
  const char* label;
  std::string text;
  bool diplotype;
  std::string message;  // %1: the library's path
};

// A stop in the library names the file and line (blank lines counted) and
// shows a byte that cannot be printed by its value, so a NUL cannot cut the
// message; the stop removes the work files.
TEST(PopLibSectionDeathTest, StopsNameTheFileAndLine) {
  const std::string haplotype_codes = "Allowed allele code:  1, 2 and 5(missing)\n";
  const std::string diplotype_codes =
      "Allowed allele code:  0, 2, 3, 4, 5(missing), 6, 7, 8 and 9\n";
  const std::vector<LibStopCase> cases = {
      {"nul in a haplotype",
       std::string("m1 m2 m3\n121\n1\0"
                   "2\n",
                   17),
       false, "Unknown allele (\\x00)  \"%1\"\n" + haplotype_codes + "File \"%1\", line 3.\n"},
      {"letter after blank lines", "\nm1 m2 m3\n\n121\n12x\n", false,
       "Unknown allele (x)  \"%1\"\n" + haplotype_codes + "File \"%1\", line 5.\n"},
      {"diplotype", "m1 m2 m3\n\n032\n0x2\n", true,
       "Unknown allele (x) in \"%1\"\n" + diplotype_codes + "File \"%1\", line 4.\n"},
      {"nul in a diplotype",
       std::string("m1 m2 m3\n\0"
                   "32\n",
                   13),
       true, "Unknown allele (\\x00) in \"%1\"\n" + diplotype_codes + "File \"%1\", line 2.\n"},
      {"nul in the names", std::string("m1 m\0 m3\n121\n", 13), false,
       "NUL byte in the SNP names of haplotype library file (\"%1\"), line 1.\n"},
  };
  for (const LibStopCase& c : cases) {
    impute_test::ImpRun run;
    run.SNPInfo(tolvane_test::ReadFile(kDataDir + "snp_two_chips.txt"));
    run.Genotypes("g.txt", tolvane_test::ReadFile(kDataDir + "geno_two_chips.txt"));
    const std::string path = run.Path("lib.txt");
    tolvane_test::WriteFile(path, c.text);
    run.mo.HapLibFiles = {path};
    run.mo.NoHapLibFile = 1;
    run.mo.HapLibDiplotype = c.diplotype;
    std::string message = c.message;
    for (size_t at = message.find("%1"); at != std::string::npos; at = message.find("%1", at))
      message.replace(at, 2, path);
    EXPECT_EXIT(run.Prepare(), testing::ExitedWithCode(1), tolvane_test::AbortRegex(message))
        << c.label;
    EXPECT_FALSE(tolvane_test::FileExists(run.OutPath("tg01.bin"))) << c.label;
    EXPECT_TRUE(tolvane_test::FileExists(path)) << c.label;
  }
}

}  // namespace
