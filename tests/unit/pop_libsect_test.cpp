// The haplotype library from its files to the library rows of a chromosome:
// pairing, the lone last haplotype, several files and the /mr threshold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/impute_support.h"

namespace {

const std::string kDataDir = std::string(TOLVANE_SOURCE_DIR) + "/tests/data/pop/";

class PopLibRun : public impute_test::ImpRun {
 public:
  PopLibRun(const std::vector<std::string>& libs, bool diplotype, double mr) {
    SNPInfo(tolvane_test::ReadFile(kDataDir + "snp_two_chips.txt"));
    Pedigree(tolvane_test::ReadFile(kDataDir + "ped_three_generations.txt"));
    Genotypes("g.txt", tolvane_test::ReadFile(kDataDir + "geno_two_chips.txt"));
    for (const std::string& lib : libs) {
      tolvane_test::WriteFile(Path(lib), tolvane_test::ReadFile(kDataDir + lib));
      mo.HapLibFiles.push_back(Path(lib));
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

}  // namespace
