// The Mendelian check before imputation: which calls it takes for errors,
// as the "Genotyping errors" block counts them and as the imputed calls
// show them; and the conflict codes it rests on.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/unit/impute_family_support.h"

namespace {

using family_test::ErrorBlock;
using family_test::FamilyRun;
using family_test::kTestSNP;
using family_test::Line;

// n progeny of sire S (dams unknown), named prefix1.., with call `at`.
std::string Progeny(const std::string& prefix, int n, const std::string& sire, std::string& ped,
                    char at) {
  std::string geno;
  for (int i = 1; i <= n; ++i) {
    const std::string id = prefix + std::to_string(100 + i);
    ped += id + " " + sire + " 0 F\n";
    geno += Line(id, at);
  }
  return geno;
}

struct MErrCase {
  const char* name;
  std::string ped;
  std::string geno;
  bool chr_x;
  bool fam;
  int snps;
  long errors;
  long missing;
  std::set<std::string> changed;  // animals whose call at the test SNP is not as read
};

std::vector<MErrCase> Cases() {
  std::vector<MErrCase> cases;
  const std::string trio = "ID Sire Dam Sex\nS 0 0 M\nD 0 0 F\nP S D F\n";
  cases.push_back({"progeny opposite to a homozygous sire",
                   trio,
                   Line("S", '0') + Line("D", '1') + Line("P", '2'),
                   false,
                   true,
                   1,
                   1,
                   1,
                   {"P"}});
  cases.push_back({"heterozygote of two identical homozygotes",
                   trio,
                   Line("S", '0') + Line("D", '0') + Line("P", '1'),
                   false,
                   true,
                   1,
                   1,
                   1,
                   {"P"}});
  cases.push_back({"the same trio without family imputation",
                   trio,
                   Line("S", '0') + Line("D", '1') + Line("P", '2'),
                   false,
                   false,
                   0,
                   0,
                   0,
                   {}});
  {
    std::string ped = "ID Sire Dam Sex\nS 0 0 M\n";
    std::string geno = Line("S", '2');
    geno += Progeny("A", 5, "S", ped, '0') + Progeny("B", 1, "S", ped, '2');
    cases.push_back({"6 typed progeny, 5 conflicting: the sire's call goes",
                     ped,
                     geno,
                     false,
                     true,
                     1,
                     1,
                     1,
                     {"S"}});
  }
  {
    std::string ped = "ID Sire Dam Sex\nS 0 0 M\n";
    std::string geno = Line("S", '2');
    geno += Progeny("A", 5, "S", ped, '0') + Progeny("B", 29, "S", ped, '2');
    std::set<std::string> changed;
    for (int i = 1; i <= 5; ++i) changed.insert("A" + std::to_string(100 + i));
    cases.push_back({"34 typed progeny, 5 conflicting: the progeny's calls go", ped, geno, false,
                     true, 1, 5, 5, changed});
  }
  {
    std::string ped = "ID Sire Dam Sex\nS 0 0 M\n";
    std::string geno = Line("S", '2');
    geno += Progeny("A", 5, "S", ped, '0') + Progeny("B", 28, "S", ped, '2');
    cases.push_back({"33 typed progeny, 5 conflicting: the sire's call goes",
                     ped,
                     geno,
                     false,
                     true,
                     1,
                     1,
                     1,
                     {"S"}});
  }
  // G is opposite-homozygous to its sire S but agrees with its 11 typed
  // progeny: S is wrong. A sibling with the same conflict then no longer
  // conflicts (S's call is gone) when it comes after G; before G it is
  // taken for wrong itself.
  for (const char* sib : {"", "H", "A"}) {
    std::string ped = "ID Sire Dam Sex\nS 0 0 M\nG S 0 M\n";
    std::string geno = Line("S", '2') + Line("G", '0');
    if (*sib != '\0') {
      ped += std::string(sib) + " S 0 F\n";
      geno += Line(sib, '0');
    }
    geno += Progeny("P", 11, "G", ped, '0');
    const bool before = std::string(sib) == "A";
    std::set<std::string> changed = {"S"};
    if (before) changed.insert("A");
    cases.push_back({*sib == '\0' ? "11 typed progeny clean: the parent is blamed"
                     : before     ? "a sibling before the blamed parent's progeny loses its call"
                                  : "a sibling after it keeps its call",
                     ped, geno, false, true, 1, before ? 2 : 1, before ? 2 : 1, changed});
  }
  cases.push_back({"heterozygous male on the sex chromosome",
                   "ID Sire Dam Sex\nS 0 0 M\nD 0 0 F\nM S D M\n",
                   Line("S", '0') + Line("D", '0') + Line("M", '1'),
                   true,
                   true,
                   1,
                   1,
                   1,
                   {"M"}});
  return cases;
}

TEST(ImputeMErr, GenotypingErrorsBlockAndTheCallsThatGo) {
  for (const MErrCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    FamilyRun run(family_test::TenSNPMap(), c.ped, c.geno, c.chr_x, c.fam);
    const std::string report = run.Run();
    const int n = run.Imp().NoLGI;
    EXPECT_NE(report.find(ErrorBlock(c.snps, c.errors, c.missing, 10, n)), std::string::npos)
        << report;
    std::set<std::string> changed;
    std::istringstream in(c.geno);
    std::string id, chip, calls;
    const auto imputed = run.Imputed();
    while (in >> id >> chip >> calls) {
      char v = imputed.at(id)[kTestSNP];
      if (v == '3' || v == '4') v = '1';
      if (v != calls[kTestSNP]) changed.insert(id);
    }
    EXPECT_EQ(changed, c.changed);
  }
}

// On a run of the family steps no conflict is left for the final check:
// the stat_snp_imp.txt column is 0 while stat_snp.txt counts the errors.
TEST(ImputeMErr, NothingLeftInConflictAfterTheFamilySteps) {
  FamilyRun run(family_test::TenSNPMap(), "ID Sire Dam Sex\nS 0 0 M\nD 0 0 F\nP S D F\n",
                Line("S", '0', '2') + Line("D", '0') + Line("P", '2'), false, true);
  run.Run();
  auto last_fields = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line)) out.push_back(line.substr(line.rfind(' ') + 1));
    return out;
  };
  const std::vector<std::string> before = last_fields(run.Out("stat_snp.txt"));
  const std::vector<std::string> after = last_fields(run.Out("stat_snp_imp.txt"));
  ASSERT_EQ(before.size(), 10u);
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(after[static_cast<size_t>(k)], "0") << k;
    EXPECT_EQ(before[static_cast<size_t>(k)], "1") << k;
  }
}

}  // namespace

namespace {

// On the sex chromosome a male's heterozygous calls are errors and go; a
// female keeps hers. Without a pedigree the sexes are unknown (every record
// reads male only as a stand-in), so no animal is hemizygous and every call
// stays. stat_snp.txt counts at each SNP the calls taken for errors.
TEST(ImputeMErr, SexChromosomeHeterozygousCallsGoOnlyForKnownMales) {
  struct Case {
    const char* name;
    const char* ped;  // null: no pedigree file
    const char* x1;   // X1's imputed calls
    const char* errors;
  };
  const Case cases[] = {
      {"male X1, female X2", "ID Sire Dam Sex\nX1 0 0 M\nX2 0 0 F\n", "0550000002", "0110000000"},
      {"no pedigree", nullptr, "0110000002", "0000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    impute_test::ImpRun run;
    run.SNPInfo(family_test::TenSNPMap());
    if (c.ped != nullptr) run.Pedigree(c.ped);
    run.Genotypes("g.txt", "ID Chip Calls\nX1 1 0110000002\nX2 1 1100000005\n");
    run.G().ChrX = 1;
    run.Prepare();
    run.RunChromosomes();
    run.Imp().ReadChrStat();
    const std::string geno = run.Out("genotypes_imp.txt");
    EXPECT_NE(geno.find(std::string(" ") + c.x1 + "\n"), std::string::npos) << geno;
    EXPECT_NE(geno.find(" 1100000005\n"), std::string::npos) << geno;
    std::istringstream in(run.Out("stat_snp.txt"));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::string errors;
    while (std::getline(in, line)) errors += line.substr(line.rfind(' ') + 1);
    EXPECT_EQ(errors, c.errors);
  }
}

}  // namespace

namespace {

// A call the check after the family steps sets missing loses its
// confidence too: population imputation may fill it again, and the
// statistics no longer count it as observed.
TEST(ImputeMErr, CallSetMissingLosesItsConfidence) {
  family_test::HandRows rows(4, "ID Sire Dam Sex\nS 0 0 M\nD 0 0 F\nP S D F\n",
                             {{"S", 1}, {"D", 1}, {"P", 1}});
  CImpute& imp = rows.Imp();
  rows.Row("S", "0000", 1.0);
  rows.Row("D", "0000", 1.0);
  rows.Row("P", "2000", 1.0);
  imp.GPMat.Allocate(imp.NoLGI + 1, 4, imp.NoLGI + 1);
  imp.GP = imp.GPMat.Row;
  for (int a = 1; a <= imp.NoLGI; ++a)
    for (int k = 0; k < 4; ++k) imp.GP[a][k] = 255;
  imp.RemoveMErr(true, true, false);
  EXPECT_EQ(rows.RowOf("P"), "5000");
  EXPECT_EQ(imp.GP[rows.Idx("P")][0], 0);
  EXPECT_EQ(imp.GP[rows.Idx("P")][1], 255);
  EXPECT_EQ(imp.GP[rows.Idx("S")][0], 255);
  imp.GP = nullptr;
}

}  // namespace
