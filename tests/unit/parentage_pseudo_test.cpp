// The pseudo pedigree on the small family of tests/data/parentage: which
// substitute parents the trio and pair phases set in the pedigree records.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "parentage/func_parentagetest.h"
#include "tests/unit/geno_support.h"

namespace {

TEST(ParentagePseudo, TrioAndPairPhasesSetTheExpectedParents) {
  const std::string dir = std::string(TOLVANE_SOURCE_DIR) + "/tests/data/parentage/";
  geno_test::GenoRun run;
  run.mo.SNPInfoFile = dir + "map.txt";
  run.mo.PedFiles = {dir + "ped.txt"};
  run.mo.NoPedFile = 1;
  run.mo.GenotypeFiles = {dir + "geno.txt"};
  run.mo.NoGenotypeFile = 1;
  run.mo.Genotype->ChrX = 2;
  run.PreScanAndRead();
  run.mo.Ped->Get_LGI_rPed(run.G().GIList.Count, run.mo.RemoveParentChip);
  run.mo.ParentTest->ParentageTest(&run.mo);
  std::map<std::string, std::string> recorded;  // ID -> "sire dam"
  std::istringstream ped(tolvane_test::ReadFile(dir + "ped.txt"));
  std::string id, sire, dam, sex;
  ped >> id >> sire >> dam >> sex;  // head
  while (ped >> id >> sire >> dam >> sex) recorded[id] = sire + " " + dam;

  // Where the pseudo pair differs from the recorded one: K3, whose sire is
  // unknown and dam genotyped, gets its true sire S2 from the trio phase;
  // K2B (K2's genotypes: a daughter of S1 and D1) takes the free dam slots
  // of S1 and D1 in the pair phase, the direction the genotypes cannot tell.
  // K4's ungenotyped sire S3 stays: K4 has a genotyped dam.
  const std::map<std::string, std::pair<std::string, std::string>> changed = {
      {"K3", {"S2", "D2"}}, {"S1", {"0", "K2B"}}, {"D1", {"0", "K2B"}}};
  for (int k = 1; k <= run.Ped().NoAnim; ++k) {
    const SRecord& r = run.Ped().Rec[k];
    SCOPED_TRACE(r.ID);
    const auto it = changed.find(r.ID);
    if (it == changed.end()) {
      EXPECT_EQ(r.PseudoSire, r.Sire);
      EXPECT_EQ(r.PseudoDam, r.Dam);
    } else {
      EXPECT_EQ(r.PseudoSire->ID, it->second.first);
      EXPECT_EQ(r.PseudoDam->ID, it->second.second);
    }
    // The current pedigree stays as read.
    EXPECT_EQ(std::string(r.Sire->ID) + " " + r.Dam->ID, recorded.at(r.ID));
  }
}

}  // namespace
