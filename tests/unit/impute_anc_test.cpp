// Imputation from ancestors on rows set up by hand (phased codes 3 and 4
// and haplotyping accuracies as pedigree phasing leaves them): the side
// copied from a phased sire follows the haplotype the animal inherited,
// switching at the crossover, and a run of crossovers on a short
// chromosome completes.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/impute_family_support.h"

namespace {

using family_test::HandRows;

// A trio S x D -> A: S and D on chip 1, A on chip 2.
class AncRows : public HandRows {
 public:
  explicit AncRows(int n)
      : HandRows(n, "ID Sire Dam Sex\nS 0 0 M\nD 0 0 F\nA S D F\n",
                 {{"S", 1}, {"D", 1}, {"A", 2}}) {}
};

// S is phased 3 everywhere (first haplotype all allele 1, second all 2); A
// took S's first haplotype up to SNP 16 and the second from SNP 20 on, and
// shows it (with D's allele 1) at every fourth SNP. The paternal side is
// copied from the haplotype A inherited; between the two informative SNPs
// around the crossover the source is unknown and A stays missing.
TEST(ImputeAnc, SideFollowsTheInheritedHaplotypeOfAPhasedSire) {
  AncRows rows(40);
  std::string s(40, '3');
  std::string a(40, '5');
  for (int k = 0; k < 40; k += 4) a[static_cast<size_t>(k)] = k <= 16 ? '0' : '4';
  rows.Row("S", s, 1.0);
  rows.Row("D", std::string(40, '0'), 1.0);
  rows.Row("A", a, 1.0);
  rows.Imp().ImputeFromAnc(false);
  EXPECT_EQ(rows.RowOf("A"), std::string(17, '0') + "555" + std::string(20, '4'));
}

// A shows its paternal allele only where S is homozygous: nothing tells
// which of S's haplotypes it carries, so S's homozygous calls are copied
// and its phased heterozygotes are not.
TEST(ImputeAnc, NoEvidenceOfTheInheritedHaplotypeCopiesOnlyHomozygousCalls) {
  AncRows rows(8);
  rows.Row("S", "00003333", 1.0);
  rows.Row("D", "00000000", 1.0);
  rows.Row("A", "05555555", 1.0);
  rows.Imp().ImputeFromAnc(false);
  EXPECT_EQ(rows.RowOf("A"), "00005555");
}

// An animal homozygous 0, 2, 0, 2, 0, 2 under a sire phased 3 at all six
// SNPs changes origin at every SNP: five crossovers on a six-SNP
// chromosome, which the run takes in its stride.
TEST(ImputeAnc, SixSNPsWithFiveCrossoversComplete) {
  AncRows rows(6);
  rows.Row("S", "333333", 1.0);
  rows.Row("D", "000000", 1.0);
  rows.Row("A", "040404", 1.0);
  rows.Imp().ImputeFromAnc(true);
  rows.Imp().ImputeFromAnc(false);
  EXPECT_EQ(rows.RowOf("A"), "040404");
}

}  // namespace

namespace {

// A, H1 and H2 are progeny of the ungenotyped sire S and of D (homozygous
// 0). H1 and H2 are phased 3 everywhere: they, like A, got allele 1 from S.
// A is missing at SNPs 30-39: the two half-sibs fill its paternal side
// there with the default min_nsib_imp of 1; with 3 it stays unknown and the
// final pass writes only the maternal allele (8: allele 1 from the dam).
TEST(ImputeAnc, HalfSibsFillThePaternalSideOnlyWhenEnoughOfThem) {
  for (const int min_nsib : {1, 3}) {
    SCOPED_TRACE(min_nsib);
    HandRows rows(40, "ID Sire Dam Sex\nS 0 0 M\nD 0 0 F\nA S D F\nH1 S D F\nH2 S D M\n",
                  {{"D", 1}, {"A", 1}, {"H1", 1}, {"H2", 1}});
    rows.Row("D", std::string(40, '0'), 1.0);
    rows.Row("A", std::string(30, '0') + std::string(10, '5'), 1.0);
    rows.Row("H1", std::string(40, '3'), 1.0);
    rows.Row("H2", std::string(40, '3'), 1.0);
    rows.Imp().MinNsibImp = min_nsib;
    rows.Imp().ImputeFromAnc(false);
    EXPECT_EQ(rows.RowOf("A"), std::string(30, '0') + std::string(10, min_nsib == 1 ? '0' : '8'));
  }
}

// B (chip 2, so all its progeny count) is filled from allele rows at SNPs 0
// and 1. At SNP 1 the added progeny Q contradicts the candidate: Q's call
// goes when the candidate stands. At SNP 0 two progeny reject B's candidate
// when they disagree with it, and the window undo then withdraws SNP 1 too:
// Q keeps its call.
TEST(ImputeAnc, AddedProgenyLosesItsCallOnlyToACandidateThatStands) {
  for (const bool rejected : {false, true}) {
    SCOPED_TRACE(rejected);
    HandRows rows(8, "ID Sire Dam Sex\nB 0 0 M\nP1 B 0 F\nP2 B 0 F\nQ B 0 F\n",
                  {{"B", 2}, {"P1", 1}, {"P2", 1}, {"Q", 1}});
    rows.Ped().LGI[rows.Idx("Q")].Rec->Chip = 0;
    const char p0 = rejected ? '2' : '0';
    rows.Row("B", "55000000", 0.0);
    rows.Row("P1", std::string(1, p0) + "0000000", 0.0);
    rows.Row("P2", std::string(1, p0) + "0000000", 0.0);
    rows.Row("Q", "52000000", 0.0);
    std::vector<char> first(8, 0), second(8, 0);
    first[0] = second[0] = first[1] = second[1] = 1;
    rows.Imp().FillIn(rows.Idx("B"), true, first.data(), second.data(), true, false);
    EXPECT_EQ(rows.RowOf("B"), rejected ? "55000000" : "00000000");
    EXPECT_EQ(rows.RowOf("Q"), rejected ? "52000000" : "55000000");
  }
}

}  // namespace

namespace {

// Chromosome 1 as the sex chromosome: the male M takes the haplotype of his
// phased dam D that he shows at SNP 0 (D's first), on both sides. He gets no
// heterozygous call and none opposite to his dam's homozygous calls (SNP 4
// and 5); his sire is not consulted.
TEST(ImputeAnc, MaleOnTheSexChromosomeTakesHisDamsHaplotype) {
  HandRows rows(8, "ID Sire Dam Sex\nS 0 0 M\nD 0 0 F\nM S D M\n", {{"S", 1}, {"D", 1}, {"M", 1}});
  rows.Imp().IsChrX = true;
  rows.Row("S", "22222222", 0.0);
  rows.Row("D", "33440244", 1.0);
  rows.Row("M", "05555555", 0.0);
  rows.Imp().ImputeFromAnc(false);
  EXPECT_EQ(rows.RowOf("M"), "00220222");
}

}  // namespace
