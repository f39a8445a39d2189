// add_ungen: ungenotyped parents with enough genotyped progeny are appended
// to the genotype list and to every work file as -Code; those without a
// genotyped parent and with fewer than four genotyped progeny are taken back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "tests/unit/geno_support.h"

namespace {

using geno_test::DecodeWorkFile;
using geno_test::GenoRun;
using geno_test::WorkRecord;

// Header line, then SNPs a and b on chromosome 1 at places 1 and 2 of a single chip, so each
// genotype line carries two calls and the only work file is tg01.bin with rows of at most two
// codes.
constexpr const char* kTwoSNP = "h\na 1 100 1\nb 1 200 2\n";

// One run of add_ungen: min_fsize and fam_imp_on go to MinFsize and FamImpOn, and added is
// compared with the list walked from FirstAdded.
struct UngenCase {
  const char* name;
  std::string pedigree;   // after the header line
  std::string genotypes;  // after the header line
  int min_fsize;
  bool fam_imp_on;
  std::vector<std::string> added;  // identifiers, in list order
  std::string line;                // the line on the added animals, empty when none
};

TEST(GenoUngen, AddsAndTakesBackByProgenyAndParents) {
  // S and D are ungenotyped parents of P1..P4, and four_gtyp genotypes all four progeny on chip 1.
  const std::string four_prg = "S 0 0 M\nD 0 0 F\nP1 S D M\nP2 S D F\nP3 S D M\nP4 S D F\n";
  const std::string four_gtyp = "P1 1 01\nP2 1 12\nP3 1 20\nP4 1 00\n";
  // S keeps two genotyped progeny only while a genotyped sire G is above it; with no genotyped
  // parent it needs four, and three fall below a min_fsize of 4.
  const std::vector<UngenCase> cases = {
      {"four progeny stay",
       four_prg,
       four_gtyp,
       2,
       true,
       {"D", "S"},
       "2 ungenotyped individuals are added (1 M, 1 F).\n"},
      {"below min_fsize", four_prg, "P1 1 01\nP2 1 12\nP3 1 20\n", 4, true, {}, ""},
      {"two progeny taken back",
       "S 0 0 M\nP1 S 0 M\nP2 S 0 F\n",
       "P1 1 01\nP2 1 12\n",
       2,
       true,
       {},
       ""},
      {"two progeny and a genotyped sire",
       "G 0 0 M\nS G 0 M\nP1 S 0 M\nP2 S 0 F\n",
       "G 1 11\nP1 1 01\nP2 1 12\n",
       2,
       true,
       {"S"},
       "1 ungenotyped individuals are added (1 M, 0 F).\n"},
      {"family imputation off", four_prg, four_gtyp, 2, false, {}, ""},
  };
  // Each case gets a fresh run and temporary folder, so no work file or list is carried over.
  for (const UngenCase& c : cases) {
    GenoRun run;
    run.mo.AddUngen = true;
    run.mo.MinFsize = c.min_fsize;
    run.mo.FamImpOn = c.fam_imp_on;
    run.SNPInfo(kTwoSNP);
    run.Pedigree("ID Sire Dam Sex\n" + c.pedigree);
    run.Genotypes("g.txt", "h\n" + c.genotypes);
    testing::internal::CaptureStdout();
    run.PreScanAndRead();
    const std::string out = testing::internal::GetCapturedStdout();

    CGenotype& g = run.G();
    EXPECT_EQ(g.GIList.NoAdded, static_cast<int>(c.added.size())) << c.name;
    std::vector<std::string> added;
    for (const SGINode* n = g.FirstAdded; n != nullptr; n = n->Next) added.emplace_back(n->Rec->ID);
    EXPECT_EQ(added, c.added) << c.name;
    // Added animals count in GIList.Count but not among records read in; with four progeny
    // staying, 6 - 2 gives 4.
    const int no_gtyp = g.GIList.Count - g.GIList.NoAdded;
    const std::string counts =
        "No. records read in                           :  " + std::to_string(no_gtyp) + "\n";
    // The added line sits between the count line and the blank line before the Individuals block,
    // so an empty line means the counts run straight into it.
    EXPECT_NE(out.find(counts + c.line + "\n---"), std::string::npos) << c.name << "\n" << out;

    // Every record's chip: genotyped 1, added 0, the rest -1.
    for (int code = 1; code <= run.Ped().NoAnim; ++code) {
      const SRecord& rec = run.Ped().Rec[code];
      const bool is_added = std::find(c.added.begin(), c.added.end(), rec.ID) != c.added.end();
      // An animal is in the file when its ID followed by " 1" starts a line of the genotype text.
      const bool in_file = c.genotypes.find(std::string(rec.ID) + " 1") == 0 ||
                           c.genotypes.find("\n" + std::string(rec.ID) + " 1") != std::string::npos;
      EXPECT_EQ(rec.Chip, in_file ? 1 : is_added ? 0 : -1) << c.name << " " << rec.ID;
    }

    // The work file ends with -Code of each added animal.
    bool ok = false;
    const std::vector<WorkRecord> recs =
        DecodeWorkFile(run.Path("tg01.bin"), g.GIList.Count, 2, false, ok);
    EXPECT_TRUE(ok) << c.name;
    ASSERT_EQ(recs.size(), static_cast<size_t>(g.GIList.Count));
    for (size_t k = 0; k < c.added.size(); ++k) {
      // Added records follow all genotyped ones in the work file, in list order.
      const WorkRecord& rec = recs[static_cast<size_t>(no_gtyp) + k];
      // The written code is the negative of the pedigree code that BinarySearchID finds for the
      // identifier.
      EXPECT_EQ(rec.Code, -run.Ped().BinarySearchID(c.added[k].c_str())) << c.name;
      EXPECT_TRUE(rec.Codes.empty());
    }
  }
}

// Q has no genotyped progeny and is neither genotyped nor added.
TEST(GenoUngen, AddedAnimalsHaveNoRowInIndividuals) {
  GenoRun run;
  run.mo.AddUngen = true;
  run.mo.MinFsize = 2;
  run.SNPInfo(kTwoSNP);
  run.Pedigree(
      "ID Sire Dam Sex\nS 0 0 M\nD 0 0 F\nP1 S D M\nP2 S D F\nP3 S D M\nP4 S D F\nQ 0 0 M\n");
  run.Genotypes("g.txt", "h\nP1 1 01\nP2 1 12\nP3 1 20\nP4 1 00\n");
  testing::internal::CaptureStdout();
  run.PreScanAndRead();
  const std::string out = testing::internal::GetCapturedStdout();
  // Entry 0 counts the two added parents, so Overall is 2 + 4 + 1 = 7, yet the block shows rows
  // only for chip 1 and Other.
  EXPECT_EQ(run.G().NoAnimChip[0], 2);
  EXPECT_EQ(run.G().NoAnimChip[1], 4);
  EXPECT_EQ(run.G().NoAnimChip[kOtherAnimChip], 1);
  EXPECT_NE(out.find("Chip            No.    Missing%\n"
                     "1                 4       0.00\n"
                     "Other             1\n"
                     "Overall           7\n"),
            std::string::npos)
      << out;
}

}  // namespace
