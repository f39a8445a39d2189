// Random fill from allele frequencies: parents' homozygous alleles, draws in
// their fixed order with a seeded generator, the sex-chromosome male rule,
// and what is never touched.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/pop_support.h"

namespace {

using pop_test::PopEngine;

TEST(PopRandomFill, HomozygousParentsGiveTheirAllelesWithoutADraw) {
  PopEngine e({"1111"});
  // The sire is homozygous for allele 1 at SNPs 0 and 1 and for allele 2 at SNPs 2 and 3; the dam
  // is the reverse, so every kid SNP is heterozygous.
  const int sire = e.Animal(1, "0022", 'm');
  const int dam = e.Animal(1, "2200");
  const int kid = e.Animal(1, "5678", 'f', sire, dam);
  e.Wire();
  e.References({sire, dam});
  e.imp.Rnd.init_genrand(7);
  CMyRnd copy;
  copy.init_genrand(7);
  e.imp.FillInAlleleFrq(0.5);
  EXPECT_EQ(e.Codes(kid), "1111");
  // Two generators seeded alike still give the same next number only if the filled one drew
  // nothing.
  EXPECT_EQ(e.imp.Rnd.URnd(), copy.URnd()) << "no random number was used";
}

TEST(PopRandomFill, DrawsFollowTheSireThenDamOrderWithTheReferenceFrequency) {
  PopEngine e({"111"});
  const int r1 = e.Animal(1, "012");  // allele-2 frequencies 0, 0.5, 0.75
  const int r2 = e.Animal(1, "011");
  const int kid = e.Animal(1, "555");
  e.Wire();
  e.References({r1, r2});
  e.imp.Rnd.init_genrand(11);
  CMyRnd draw;
  draw.init_genrand(11);
  std::string expected;
  // Allele-2 frequencies from the two references' codes: SNP 1 is (1+1)/4 = 0.5 and SNP 2 is
  // (2+1)/4 = 0.75.
  const double p[3] = {0.0, 0.5, 0.75};
  for (double pk : p) {
    // Allele 1 is taken when the frequency is below the draw, and the sire's draw comes before the
    // dam's at each SNP.
    const int s = pk < draw.URnd() ? 1 : 2;
    const int d = pk < draw.URnd() ? 1 : 2;
    // A code counts allele-2 copies: 1/1 gives 0, 2/2 gives 2, and a mixed pair gives 1.
    expected += static_cast<char>('0' + (s == d ? (s == 1 ? 0 : 2) : 1));
  }
  e.imp.FillInAlleleFrq(0.5);
  EXPECT_EQ(e.Codes(kid), expected);
  EXPECT_EQ(e.Codes(r1), "012") << "called codes are never touched";
}

TEST(PopRandomFill, MaleOnTheSexChromosomeTakesTheDamAlleleButStillDrawsForTheSire) {
  PopEngine e({"11"});
  const int r = e.Animal(1, "11");
  const int dam = e.Animal(1, "25");
  const int kid = e.Animal(1, "55", 'm', 0, dam);
  e.Wire();
  e.References({r});
  e.imp.LGI[dam].PopRole = 0;  // the dam's own fill would draw first
  e.imp.IsChrX = true;
  e.imp.Rnd.init_genrand(3);
  CMyRnd draw;
  draw.init_genrand(3);
  // The dam is homozygous at SNP 0, so the one dam draw is at SNP 1.
  draw.URnd();  // the sire's draw at SNP 0
  draw.URnd();  // the sire's draw at SNP 1
  // A male's sex-chromosome code is only 0 or 2, never heterozygous.
  const int d1 = 0.5 < draw.URnd() ? 0 : 2;
  e.imp.FillInAlleleFrq(0.5);
  EXPECT_EQ(e.Codes(kid), std::string("2") + static_cast<char>('0' + d1));
}

TEST(PopRandomFill, NonTargetsAddedAnimalsAndSNPsWithoutReferenceCallsStayMissing) {
  PopEngine e({"11"});
  const int r = e.Animal(1, "05");
  const int other = e.Animal(1, "55");
  const int added = e.Animal(0, "55");
  const int kid = e.Animal(1, "55");
  e.Wire();
  e.References({r});
  e.imp.LGI[other].PopRole = 0;
  e.imp.FillInAlleleFrq(0.5);
  EXPECT_EQ(e.Codes(other), "55");
  EXPECT_EQ(e.Codes(added), "55");
  // The reference's SNP 0 gives frequency 0, so the kid is filled as 0.
  EXPECT_EQ(e.Codes(kid), "05") << "monomorphic SNP filled homozygous; no reference call at SNP 1";
  EXPECT_EQ(e.GP(kid)[0], 0) << "confidences are not changed";
}

}  // namespace
