// Random fill from allele frequencies: the last resort of the chromosome
// step. Every target call that is not a full genotype gets one, allele by
// allele, from a homozygous parent where there is one, else drawn with the
// reference animals' allele frequency. The draw order (animals in list
// order, SNPs in order, sire before dam, draws only where a parent is not
// homozygous) is part of the result.
#include <vector>

#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "support/func_geno_codes.h"
#include "support/func_utilities.h"

namespace {

// Allele (1, 2) taken from a homozygous parent's call, else 0.
int ParentAllele(unsigned char call) {
  if (call == geno::kHom1) return 1;
  if (call == geno::kHom2) return 2;
  return 0;
}

}  // namespace

void CImpute::FillInAlleleFrq(double share) {
  const size_t n_snp = static_cast<size_t>(NoSNPChr);
  std::vector<double> count2(n_snp, 0.0);
  std::vector<int> counted(n_snp, 0);
  for (int r = 0; r < NoRef; ++r) {
    const int a = RefList[static_cast<size_t>(r)];
    const unsigned char* row = Gtyp[a];
    const bool male_x = IsXMale(LGI[a].Rec->Sex);
    for (size_t k = 0; k < n_snp; ++k) {
      const unsigned char c = row[k];
      if (male_x) {
        if (c <= geno::kHom2) ++counted[k];
        if (c == geno::kHom2) count2[k] += 1;
        continue;
      }
      if (!geno::IsCall(c)) continue;
      counted[k] += 2;
      count2[k] += c == geno::kHom1 ? 0 : (c == geno::kHom2 ? 2 : 1);
    }
  }
  std::vector<double> p(n_snp, 0.0);
  std::vector<double> maf(n_snp, 0.0);
  for (size_t k = 0; k < n_snp; ++k) {
    p[k] = Divide(count2[k], counted[k]);
    maf[k] = p[k] > 0.5 ? 1.0 - p[k] : p[k];
  }
  for (int i = 1; i <= NoLGI; ++i) {
    const SLGI& e = LGI[i];
    if ((e.PopRole & 2) == 0 || e.Rec->Chip == 0) continue;
    unsigned char* row = Gtyp[i];
    const unsigned char* sire = Gtyp[e.SireLGI];  // row 0: all 5
    const unsigned char* dam = Gtyp[e.DamLGI];
    const bool male_x = IsXMale(e.Rec->Sex);
    for (size_t k = 0; k < n_snp; ++k) {
      if (geno::IsCall(row[k]) || counted[k] == 0 || maf[k] > share) continue;
      int s = ParentAllele(sire[k]);
      if (s == 0) s = p[k] < Rnd.URnd() ? 1 : 2;
      int d = ParentAllele(dam[k]);
      if (d == 0) d = p[k] < Rnd.URnd() ? 1 : 2;
      if (male_x)
        row[k] = d == 1 ? geno::kHom1 : geno::kHom2;
      else
        row[k] = s == d ? (s == 1 ? geno::kHom1 : geno::kHom2) : geno::kHet;
    }
  }
}
