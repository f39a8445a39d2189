// Fills from parents and progeny: how many transmitted alleles make a
// parent's call, the added animals' pass, the wrongly linked progeny that is
// cut off, and the fill of a progeny from two homozygous parents.
#include <gtest/gtest.h>

#include <string>

#include "data/func_genotype_prg.h"
#include "tests/unit/impute_family_support.h"

namespace {

using family_test::FamilyRun;
using family_test::kNoSNP;

// Progeny calls per SNP: one string per progeny of kNoSNP calls.
struct Sibship {
  std::string ped = "ID Sire Dam Sex\nB 0 0 M\n";
  std::string geno;
  void Add(int i, const std::string& calls, const char* sire = "B") {
    const std::string id = "P" + std::to_string(100 + i);
    ped += id + " " + sire + " 0 F\n";
    geno += id + " 1 " + calls + "\n";
  }
};

// Sire B is missing at SNPs 0-3; its 30 progeny (dams unknown) show, per
// SNP, how many received allele 1 (call 0) and allele 2 (call 2):
// SNP 0 11/0, SNP 1 12/0, SNP 2 1/1, SNP 3 28/2; elsewhere all 0. The
// heterozygote filled at SNP 2, B's first, is its phase anchor (3).
TEST(ImputePrg, TransmittedAllelesMakeTheParentsCall) {
  Sibship s;
  for (int i = 0; i < 30; ++i) {
    std::string calls(kNoSNP, '0');
    calls[0] = i < 11 ? '0' : '5';
    calls[1] = i < 12 ? '0' : '5';
    calls[2] = i == 0 ? '0' : i == 1 ? '2' : '5';
    calls[3] = i < 28 ? '0' : '2';
    s.Add(i, calls);
  }
  FamilyRun run(family_test::TenSNPMap(), s.ped, "B 1 5555000000\n" + s.geno, false, true);
  run.Run();
  EXPECT_EQ(run.Imputed().at("B"), "5035000000");
}

// An added sire (no genotypes of its own) needs only 4 alleles in the pass
// of the added animals: 4 progeny with call 0 make it 0, where 3 with a
// fourth progeny missing leave it missing.
TEST(ImputePrg, AddedParentsPassNeedsFourAlleles) {
  Sibship s;
  s.ped = "ID Sire Dam Sex\nB 0 0 M\n";
  for (int i = 0; i < 4; ++i) s.Add(i, i < 3 ? "0500000000" : "0000000000");
  FamilyRun run(family_test::TenSNPMap(), s.ped, s.geno, false, true, true);
  run.mo.OutputMinFsize = 0;
  run.Run();
  EXPECT_EQ(run.Imp().Opt->Genotype->GIList.NoAdded, 1);
  EXPECT_EQ(run.Imputed().at("B"), "0500000000");
}

// Sire B, missing at SNPs 0-8, has 32 progeny homozygous 0 there and one,
// W, homozygous 2: the lone opposite homozygote at 9 of 9 compared SNPs. The
// link is cut (the progeny records and lists lose it) and B is filled from
// the others.
TEST(ImputePrg, WrongLinkIsCutAndTheParentFilledFromTheOthers) {
  Sibship s;
  for (int i = 0; i < 32; ++i) s.Add(i, "0000000000");
  s.ped += "W B 0 F\n";
  s.geno += "W 1 2222222225\n";
  FamilyRun run(family_test::TenSNPMap(), s.ped, "B 1 5555555550\n" + s.geno, false, true);
  run.Run();
  EXPECT_EQ(run.Imputed().at("B"), "0000000000");
  EXPECT_EQ(run.Imputed().at("W"), "2222222225");
  const CPed& ped = run.Ped();
  for (int i = 1; i <= run.Imp().NoLGI; ++i) {
    const SRecord& rec = *ped.LGI[i].Rec;
    if (std::string(rec.ID) == "W") {
      EXPECT_EQ(ped.LGI[i].SireLGI, 0);
      EXPECT_EQ(rec.Sire->Code, 0);
      EXPECT_EQ(rec.PseudoSire->Code, 0);
    }
    if (std::string(rec.ID) == "B") {
      EXPECT_EQ(rec.PrgInfo->PrgList.Count, 32);
      EXPECT_EQ(rec.PrgInfo->NoPrgChip[1], 32);
    }
  }
}

// A progeny missing where both parents are homozygous gets their alleles;
// where one parent is heterozygous it stays missing. Its filled
// heterozygotes are phased as the homozygous sire implies (0: 3, 2: 4).
TEST(ImputePrg, ParentFillFromHomozygousParents) {
  FamilyRun run(family_test::TenSNPMap(), "ID Sire Dam Sex\nS 0 0 M\nD 0 0 F\nP S D F\n",
                "S 1 0022000000\nD 1 0202100000\nP 1 5555500000\n", false, true);
  run.Run();
  EXPECT_EQ(run.Imputed().at("P"), "0342500000");
}

}  // namespace

namespace {

// On the sex chromosome a male takes his dam's homozygous alleles twice and
// keeps no heterozygous call; his sire is not consulted.
TEST(ImputePrg, MaleOnTheSexChromosomeIsFilledFromHisDamAlone) {
  FamilyRun run(family_test::TenSNPMap(), "ID Sire Dam Sex\nS 0 0 M\nD 0 0 F\nM S D M\n",
                "S 1 2222200000\nD 1 0212000000\nM 1 5555100000\n", true, true);
  run.Run();
  const std::string m = run.Imputed().at("M");
  EXPECT_EQ(m, "0252000000");  // his heterozygous call goes, then his dam fills it
  for (size_t k = 0; k < m.size(); ++k) {
    EXPECT_TRUE(m[k] != '1' && m[k] != '3' && m[k] != '4') << k;
  }
}

}  // namespace

namespace {

// On the sex chromosome a sire gives every daughter his one copy: when his
// daughters show both alleles at SNP 0 he gets no call there (never a
// heterozygous one, which would fail and undo his fills around it), and 0
// where all 12 show allele 1.
TEST(ImputePrg, MaleOnTheSexChromosomeGetsNoHeterozygousCallFromDaughters) {
  Sibship s;
  for (int i = 0; i < 12; ++i) s.Add(i, std::string(1, i < 6 ? '0' : '2') + "000000000");
  FamilyRun run(family_test::TenSNPMap(), s.ped, "B 1 5555555555\n" + s.geno, true, true);
  run.Run();
  EXPECT_EQ(run.Imputed().at("B"), "5000000000");
}

}  // namespace

namespace {

// On the sex chromosome a son carries no X of his sire, so sons are no
// evidence for their sire's calls there. Sire B, missing at SNP 0, has 15
// daughters by dam M (homozygous 0): 13 show 0, two are heterozygous, which
// blames B's candidate 0 (2 of 15 typed daughters, above a tenth) and leaves
// B missing. Five sons, whatever they carry, change nothing: B stays
// missing and the two daughters keep their calls.
TEST(ImputePrg, SonsAreNoEvidenceForTheirSireOnTheSexChromosome) {
  for (const int sons : {0, 5}) {
    SCOPED_TRACE(std::to_string(sons) + " sons");
    std::string ped = "ID Sire Dam Sex\nB 0 0 M\nM 0 0 F\n";
    std::string geno = "B 1 5000000000\nM 1 0000000000\n";
    for (int i = 0; i < 15; ++i) {
      ped += "D" + std::to_string(i) + " B M F\n";
      geno += "D" + std::to_string(i) + " 1 " + (i < 2 ? "1" : "0") + "000000000\n";
    }
    for (int i = 0; i < sons; ++i) {
      ped += "S" + std::to_string(i) + " B M M\n";
      geno += "S" + std::to_string(i) + " 1 0000000000\n";
    }
    FamilyRun run(family_test::TenSNPMap(), ped, geno, true, true);
    run.Run();
    const auto calls = run.Imputed();
    EXPECT_EQ(calls.at("B"), "5000000000");
    EXPECT_EQ(calls.at("D0"), "4000000000");
    EXPECT_EQ(calls.at("D1"), "4000000000");
    EXPECT_EQ(calls.at("D2"), "0000000000");
  }
}

}  // namespace
