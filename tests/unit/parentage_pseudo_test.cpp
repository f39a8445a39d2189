// The pseudo pedigree on the small family of tests/data/parentage: which
// substitute parents the trio and pair phases set in the pedigree records;
// and on tests/data/pseudo_cycle, where the genotypes point to recorded
// descendants as parents: no pseudo link closes a cycle.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "parentage/func_parentagetest.h"
#include "tests/unit/geno_support.h"

namespace {

// The data steps and the parentage test on map.txt, ped.txt and geno.txt of
// the fixture folder dir, with the sex chromosome chr_x (0: none).
void RunParentageTest(geno_test::GenoRun& run, const std::string& dir, int chr_x) {
  run.mo.SNPInfoFile = dir + "map.txt";
  run.mo.PedFiles = {dir + "ped.txt"};
  run.mo.NoPedFile = 1;
  run.mo.GenotypeFiles = {dir + "geno.txt"};
  run.mo.NoGenotypeFile = 1;
  run.mo.Genotype->ChrX = chr_x;
  run.PreScanAndRead();
  run.mo.Ped->Get_LGI_rPed(run.G().GIList.Count, run.mo.RemoveParentChip);
  run.mo.ParentTest->ParentageTest(&run.mo);
}

TEST(ParentagePseudo, TrioAndPairPhasesSetTheExpectedParents) {
  const std::string dir = std::string(TOLVANE_SOURCE_DIR) + "/tests/data/parentage/";
  geno_test::GenoRun run;
  RunParentageTest(run, dir, 2);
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

// Whether record a is among its own ancestors through the links population
// imputation may see: the current pair and the pseudo pair.
bool OnACycle(const SRecord* a) {
  std::vector<const SRecord*> to_visit = {a->Sire, a->Dam, a->PseudoSire, a->PseudoDam};
  std::set<const SRecord*> seen;
  while (!to_visit.empty()) {
    const SRecord* r = to_visit.back();
    to_visit.pop_back();
    if (r == nullptr || r->Code == 0 || !seen.insert(r).second) continue;
    if (r == a) return true;
    for (const SRecord* p : {r->Sire, r->Dam, r->PseudoSire, r->PseudoDam}) to_visit.push_back(p);
  }
  return false;
}

// Two true parents recorded as descendants (tests/data/pseudo_cycle): GS, the
// true sire of the recorded founder X, is recorded as a son of X's son Y; C,
// a true daughter of the founder F, is recorded as F's granddaughter. The
// genotypes alone would make GS X's pseudo sire in the trio phase and C F's
// pseudo dam in the pair phase; neither becomes one, nor does any other link
// close a cycle. X and GD, X's true dam and no relative on record, are
// paired in the direction the pair phase meets them first: X becomes GD's
// pseudo sire, and so GD cannot become X's pseudo dam.
TEST(ParentagePseudo, NoPseudoParentIsARecordedDescendant) {
  const std::string dir = std::string(TOLVANE_SOURCE_DIR) + "/tests/data/pseudo_cycle/";
  geno_test::GenoRun run;
  RunParentageTest(run, dir, 0);

  std::map<std::string, const SRecord*> by_id;
  for (int k = 1; k <= run.Ped().NoAnim; ++k) by_id[run.Ped().Rec[k].ID] = &run.Ped().Rec[k];
  EXPECT_NE(by_id.at("X")->PseudoSire->ID, std::string("GS"));
  EXPECT_EQ(by_id.at("GD")->PseudoSire->ID, std::string("X"));
  EXPECT_EQ(by_id.at("X")->PseudoDam->Code, 0);
  EXPECT_NE(by_id.at("F")->PseudoDam->ID, std::string("C"));
  for (const auto& [id, r] : by_id) EXPECT_FALSE(OnACycle(r)) << id;
}

}  // namespace
