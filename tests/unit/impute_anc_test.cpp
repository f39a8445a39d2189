// Imputation from ancestors on rows set up by hand (phased codes 3 and 4
// and haplotyping accuracies as pedigree phasing leaves them): the side
// copied from a phased sire follows the haplotype the animal inherited,
// switching at the crossover, and a run of crossovers on a short
// chromosome completes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/func_genotype.h"
#include "tests/unit/impute_support.h"

namespace {

// n SNPs on chromosome 1, 1 Mb apart, all on chip 1; every fourth on chip 2.
std::string Map(int n) {
  std::string text = "SNPID Chr Pos Chip1 Chip2\n";
  int on2 = 0;
  for (int k = 0; k < n; ++k)
    text += "s" + std::to_string(k) + " 1 " + std::to_string((k + 1) * 1000000) + " " +
            std::to_string(k + 1) + " " + (k % 4 == 0 ? std::to_string(++on2) : "0") + "\n";
  return text;
}

// A trio S x D -> A with every animal's row set by hand, ready for
// ImputeFromAnc: S on chip 1, A on chip 2, D on chip 1.
class AncRows : public impute_test::ImpRun {
 public:
  explicit AncRows(int n) : n_(n) {
    SNPInfo(Map(n));
    Pedigree("ID Sire Dam Sex\nS 0 0 M\nD 0 0 F\nA S D F\n");
    const std::string all(static_cast<size_t>(n), '0');
    const std::string sparse(static_cast<size_t>((n + 3) / 4), '0');
    Genotypes("g.txt", "ID Chip Calls\nS 1 " + all + "\nD 1 " + all + "\nA 2 " + sparse + "\n");
    mo.FamImpOn = true;
    Prepare();
    CImpute& imp = Imp();
    imp.CurChr = 1;
    imp.NoSNPChr = n;
    imp.IsChrX = false;
    imp.MapPos.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) imp.MapPos[static_cast<size_t>(k)] = k + 1.0;
    imp.ChipSNP.assign(3, std::vector<unsigned char>(static_cast<size_t>(n), 1));
    imp.EHI.assign(static_cast<size_t>(imp.NoLGI) + 1, SEHIStat{});
    for (int c = 0; c < kImpChipEntry; ++c) imp.MinSegmLenChr[c] = 2.0;
    imp.GtypMat.Allocate(imp.NoLGI + 1, n, imp.NoLGI + 1);
    imp.Gtyp = imp.GtypMat.Row;
    memset(imp.Gtyp[0], 5, static_cast<size_t>(n));
  }
  ~AncRows() { Imp().FreeFamilyWork(); }

  int Idx(const char* id) {
    for (int i = 1; i <= Imp().NoLGI; ++i)
      if (std::string(Ped().LGI[i].Rec->ID) == id) return i;
    return 0;
  }
  // Sets an animal's row, accuracy and missing rate.
  void Row(const char* id, const std::string& codes, double accuracy) {
    const int i = Idx(id);
    for (int k = 0; k < n_; ++k)
      Imp().Gtyp[i][k] = static_cast<unsigned char>(codes[static_cast<size_t>(k)] - '0');
    SEHIStat& e = Imp().EHI[static_cast<size_t>(i)];
    e.HapAccuracy = accuracy;
    long missing = 0;
    for (char c : codes) missing += c >= '5';
    e.MissFam = static_cast<double>(missing) / n_;
  }
  std::string RowOf(const char* id) {
    std::string s;
    for (int k = 0; k < n_; ++k) s += static_cast<char>('0' + Imp().Gtyp[Idx(id)][k]);
    return s;
  }

 private:
  int n_;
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
