// Fill of one animal over a segment from the two library haplotypes chosen
// for it: the genotypes they imply, checked against the parents and the
// animal's own calls, written with one confidence for the whole fill that
// only replaces calls of lower confidence.
#include <algorithm>
#include <cstring>

#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "support/func_geno_codes.h"
#include "support/func_utilities.h"

namespace {

constexpr int kParentGP = 150;  // a parent's call below this is not checked against
constexpr double kTrimShare = 0.05;

// Parent check mode from the parents' chips: 0 both on the HD chip, 2 only
// the sire, 1 only the dam, 3 neither.
int ParentMode(const SRecord& rec, int hd) {
  const bool s = rec.Sire->Chip == hd;
  const bool d = rec.Dam->Chip == hd;
  if (s && d) return 0;
  if (s) return 2;
  if (d) return 1;
  return 3;
}

// The mode after looking at the parents' confidences at one SNP; a mode so
// lowered holds for the rest of the fill.
int DegradeMode(int mode, int sire_gp, int dam_gp) {
  if (mode == 0) {
    if (sire_gp >= kParentGP) return dam_gp < kParentGP ? 2 : 0;
    return dam_gp >= kParentGP ? 1 : 3;
  }
  if (mode == 1 && dam_gp < kParentGP) return 3;
  if (mode == 2 && sire_gp < kParentGP) return 3;
  return mode;
}

}  // namespace

void CImpute::PopFillIn(int animal, const SSegmData& segm, double overlap, const SPopFill& fill,
                        unsigned char* buf, unsigned char* work) {
  const char* hap_a = fill.HapA;
  const char* hap_b = fill.HapB;
  const char swap = fill.Swap;
  const bool write_phased = fill.Phase == FillPhase::kPhased;
  const SRecord& rec = *LGI[animal].Rec;
  int mode = ParentMode(rec, HDChip);
  const unsigned char* sire_gp = GP[rec.Sire->LGIIdx];
  const unsigned char* dam_gp = GP[rec.Dam->LGIIdx];
  const SSpan span = TrimSegm(hap_a, segm, overlap, kTrimShare, work, HapLibKind::kSpan);
  const int first = span.First;
  const int last = span.Last;
  memset(buf, geno::kMissing, static_cast<size_t>(segm.NoSNPAll) + 1);
  const int start = segm.StartSNP;
  int n = 0;
  int conflicts = 0;
  for (int j = first; j <= last; ++j) {
    const unsigned char d = work[j];
    char a = hap_a[j];
    char b = hap_b[j];
    char& pat = swap ? b : a;  // the library allele on the animal's paternal side
    char& mat = swap ? a : b;
    if (d == geno::kPat1) pat = 1;
    if (d == geno::kPat2) pat = 2;
    if (d == geno::kMat1) mat = 1;
    if (d == geno::kMat2) mat = 2;
    if (a == 0 || b == 0) continue;
    unsigned char g =
        a == 1 && b == 1 ? geno::kHom1 : (a == 2 && b == 2 ? geno::kHom2 : geno::kHet);
    ++n;
    if (CheckParent && mode < 3) {
      mode = DegradeMode(mode, sire_gp[start + j], dam_gp[start + j]);
      if (mode < 3 && IsCompatible(animal, start + j, g, mode) != 0) {
        ++conflicts;
        continue;
      }
    }
    const unsigned char h = d == geno::kPhased12 || d == geno::kPhased21 ? geno::kHet : d;
    if (geno::IsCall(h) && h != g) ++conflicts;
    if (g == geno::kHet && write_phased)
      g = static_cast<unsigned char>(a == 1 ? geno::kPhased12 + swap : geno::kPhased21 - swap);
    buf[j] = g;
  }
  // No position with both alleles known: nothing to write, no confidence.
  if (n == 0) return;
  const double e = std::max(0.05, 1.0 - 3.0 * conflicts / n);
  const double q = std::min(1.0, fill.Quality);
  double k = q;
  if (e < 0.99) {
    const float e_single = static_cast<float>(e);
    const float e2 = e_single * e_single;
    k = q * e2;
  }
  const int r = std::clamp(MyRound(conf::kFamilyFilled * k), 1, int{conf::kFamilyFilled});
  unsigned char* row = Gtyp[animal];
  unsigned char* gp = GP[animal];
  for (int j = first; j <= last; ++j) {
    if (!geno::IsCall(buf[j])) continue;
    if (gp[start + j] < r) {
      gp[start + j] = static_cast<unsigned char>(r);
      work[j] = buf[j];
      row[start + j] = buf[j];
      Pop.RowWritten = true;
    } else if (work[j] == geno::kHet && (buf[j] == geno::kPhased12 || buf[j] == geno::kPhased21)) {
      work[j] = buf[j];
      row[start + j] = buf[j];
      Pop.RowWritten = true;
    }
  }
}
