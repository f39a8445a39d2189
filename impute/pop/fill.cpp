// Fill of one animal over a segment from the two library haplotypes chosen
// for it: the genotypes they imply, checked against the parents and the
// animal's own calls, written with one confidence for the whole fill that
// only replaces calls of lower confidence.
#include <algorithm>

#include "data/func_pedigree.h"
#include "impute/family/conflict_codes.h"
#include "impute/func_impute.h"
#include "support/func_bytes16.h"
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

constexpr int kRun = 64;  // places whose parents' confidences are screened at once

// What a fill reads at the places of its span, indexed from the segment's
// start: the two haplotypes (hap_a paternal unless Swap), the animal's work
// codes and its parents' rows.
struct SFillRows {
  const char* HapA;
  const char* HapB;
  const unsigned char* Work;
  const unsigned char* Sire;
  const unsigned char* Dam;
  char Swap;
  bool Phased;  // a filled heterozygote is written phased
};

// The parent check of one mode as flags: which parents' calls are read, and
// whether a heterozygote conflicts whatever they are (a male on the sex
// chromosome).
struct SParentCheck {
  bool UseSire;
  bool UseDam;
  bool HetConflicts;
  SParentCheck(int mode, bool on, bool male_x)
      : UseSire(on && mode < 3 && mode != 1 && !male_x),
        UseDam(on && mode < 3 && mode != 2),
        HetConflicts(on && mode < 3 && male_x) {}
};

// One place of the fill, without a branch on the data: whether both alleles
// are known, whether the call is lost to a parent's or counted as a conflict,
// and the byte for the fill buffer (kMissing where nothing is filled).
struct SPlace {
  bool Known;
  bool Conflict;
  unsigned char Out;
};

// The two alleles of place j, hap_a's first: the library haplotypes', with
// the animal's own allele where its work code holds one side only.
struct SAlleles {
  char A;
  char B;
  bool Known() const { return (A != 0) & (B != 0); }
};
inline SAlleles AllelesAt(const SFillRows& in, int j) {
  const unsigned char d = in.Work[j];
  const char la = in.HapA[j];
  const char lb = in.HapB[j];
  char pat = in.Swap ? lb : la;
  char mat = in.Swap ? la : lb;
  pat = d == geno::kPat1 ? 1 : d == geno::kPat2 ? 2 : pat;
  mat = d == geno::kMat1 ? 1 : d == geno::kMat2 ? 2 : mat;
  return {in.Swap ? mat : pat, in.Swap ? pat : mat};
}

// The call of place j under check c, as the family conflict table judges
// it: a homozygote against a parent of the other homozygote, a heterozygote
// against two parents of the same homozygote; the animal's own call (a
// phased heterozygote read as one) that differs also counts.
inline SPlace PlaceAt(const SFillRows& in, int j, const SParentCheck& c) {
  const unsigned char d = in.Work[j];
  const SAlleles x = AllelesAt(in, j);
  const char a = x.A;
  const char b = x.B;
  const bool known = x.Known();
  const bool hom1 = (a == 1) & (b == 1);
  const bool hom2 = (a == 2) & (b == 2);
  const unsigned char g = hom1 ? geno::kHom1 : hom2 ? geno::kHom2 : geno::kHet;
  const unsigned char s = c.UseSire ? in.Sire[j] : geno::kMissing;
  const unsigned char m = c.UseDam ? in.Dam[j] : geno::kMissing;
  const unsigned char other = static_cast<unsigned char>(geno::kHom2 - g);
  const bool same_hom = (s == m) & ((s == geno::kHom1) | (s == geno::kHom2));
  const bool het = g == geno::kHet;
  const bool lost = het ? c.HetConflicts | same_hom : (s == other) | (m == other);
  const unsigned char h = geno::DropPhase(d);
  const bool differs = geno::IsCall(h) & (h != g);
  const unsigned char phased =
      static_cast<unsigned char>(a == 1 ? geno::kPhased12 + in.Swap : geno::kPhased21 - in.Swap);
  const unsigned char call = (het && in.Phased) ? phased : g;
  return {known, lost || differs, known && !lost ? call : geno::kMissing};
}

// Lanes of yes where mask is set, of no elsewhere.
inline bytes16::V16 Select(bytes16::V16 mask, bytes16::V16 yes, bytes16::V16 no) {
  return (mask & yes) | (~mask & no);
}

// PlaceAt over the sixteen places from j, the known ones and the counted
// conflicts added to byte-lane counters (at most 1 a lane a call).
struct SLaneCounts {
  bytes16::V16 Known{};
  bytes16::V16 Conflicts{};
};
inline void PlacesAt16(const SFillRows& in, int j, const SParentCheck& c, unsigned char* buf,
                       SLaneCounts& counts) {
  using bytes16::Equal;
  using bytes16::Load;
  using bytes16::Splat;
  using bytes16::V16;
  const V16 d = Load(in.Work + j);
  const V16 la = Load(reinterpret_cast<const unsigned char*>(in.HapA) + j);
  const V16 lb = Load(reinterpret_cast<const unsigned char*>(in.HapB) + j);
  V16 pat = in.Swap ? lb : la;
  V16 mat = in.Swap ? la : lb;
  pat = Select(Equal(d, geno::kPat1), Splat(1), Select(Equal(d, geno::kPat2), Splat(2), pat));
  mat = Select(Equal(d, geno::kMat1), Splat(1), Select(Equal(d, geno::kMat2), Splat(2), mat));
  const V16 a = in.Swap ? mat : pat;
  const V16 b = in.Swap ? pat : mat;
  const V16 known = ~Equal(a, 0) & ~Equal(b, 0);
  const V16 hom1 = Equal(a, 1) & Equal(b, 1);
  const V16 hom2 = Equal(a, 2) & Equal(b, 2);
  const V16 het = ~(hom1 | hom2);
  const V16 g = (hom2 & Splat(geno::kHom2)) | (het & Splat(geno::kHet));
  const V16 s = c.UseSire ? Load(in.Sire + j) : Splat(geno::kMissing);
  const V16 m = c.UseDam ? Load(in.Dam + j) : Splat(geno::kMissing);
  const V16 other = Splat(geno::kHom2) - g;
  const V16 same_hom = (V16)(s == m) & (Equal(s, geno::kHom1) | Equal(s, geno::kHom2));
  const V16 het_lost = c.HetConflicts ? Splat(0xFF) : same_hom;
  const V16 lost = (het & het_lost) | (~het & ((V16)(s == other) | (V16)(m == other)));
  const V16 h = Select(Equal(d, geno::kPhased12) | Equal(d, geno::kPhased21), Splat(geno::kHet), d);
  const V16 differs = ~bytes16::AtLeast(h, geno::kMissing) & ~(V16)(h == g);
  const V16 phased =
      Select(Equal(a, 1), Splat(static_cast<unsigned char>(geno::kPhased12 + in.Swap)),
             Splat(static_cast<unsigned char>(geno::kPhased21 - in.Swap)));
  const V16 call = in.Phased ? Select(het, phased, g) : g;
  bytes16::Store(Select(known & ~lost, call, Splat(geno::kMissing)), buf + j);
  counts.Known -= known;
  counts.Conflicts -= known & (lost | differs);
}

// Whether a parent's confidence in [from, to) would lower check mode.
bool LowersMode(int mode, const unsigned char* sire_gp, const unsigned char* dam_gp, int from,
                int to) {
  using bytes16::AtLeast;
  using bytes16::Load;
  const bool sire = mode != 1;
  const bool dam = mode != 2;
  bytes16::V16 low{};
  int j = from;
  for (; j + bytes16::kLanes <= to; j += bytes16::kLanes) {
    if (sire) low |= ~AtLeast(Load(sire_gp + j), kParentGP);
    if (dam) low |= ~AtLeast(Load(dam_gp + j), kParentGP);
  }
  bool any = bytes16::Any(low);
  for (; j < to; ++j) any |= (sire && sire_gp[j] < kParentGP) || (dam && dam_gp[j] < kParentGP);
  return any;
}

// The fill's calls in buf[first..last] written to the animal's work codes,
// row and confidences (the last two from the segment's start): a call
// replaces one of confidence below r, and a phased heterozygote also an
// unphased one. Returns whether a call was written.
bool WriteFill(const unsigned char* buf, int first, int last, unsigned char r, unsigned char* work,
               unsigned char* row, unsigned char* gp) {
  using bytes16::Equal;
  using bytes16::Load;
  using bytes16::V16;
  V16 written{};
  int j = first;
  for (; j + bytes16::kLanes <= last + 1; j += bytes16::kLanes) {
    const V16 call = Load(buf + j);
    const V16 is_call = ~bytes16::AtLeast(call, geno::kMissing);
    const V16 conf = Load(gp + j);
    const V16 w = Load(work + j);
    const V16 higher = is_call & (V16)(conf < bytes16::Splat(r));
    const V16 phases = is_call & Equal(w, geno::kHet) &
                       (Equal(call, geno::kPhased12) | Equal(call, geno::kPhased21));
    const V16 take = higher | phases;
    bytes16::Store(Select(higher, bytes16::Splat(r), conf), gp + j);
    bytes16::Store(Select(take, call, w), work + j);
    bytes16::Store(Select(take, call, Load(row + j)), row + j);
    written |= take;
  }
  bool any = bytes16::Any(written);
  for (; j <= last; ++j) {
    if (!geno::IsCall(buf[j])) continue;
    if (gp[j] < r) {
      gp[j] = r;
    } else if (!(work[j] == geno::kHet &&
                 (buf[j] == geno::kPhased12 || buf[j] == geno::kPhased21))) {
      continue;
    }
    work[j] = buf[j];
    row[j] = buf[j];
    any = true;
  }
  return any;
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
  const int start = segm.StartSNP;
  const family::SParentRows parents(*this, animal);
  const SFillRows in{hap_a, hap_b,       work, parents.Sire + start, parents.Dam + start,
                     swap,  write_phased};
  const bool check_parent = CheckParent;
  int n = 0;
  int conflicts = 0;
  // Runs where no parent's confidence lowers the mode take it as fixed; in a
  // run that may lower it, each place with both alleles known looks at the
  // parents' confidences first.
  for (int from = first; from <= last; from += kRun) {
    const int to = std::min(from + kRun, last + 1);
    const bool checked = check_parent && mode < 3;
    const bool fixed = !checked || !LowersMode(mode, sire_gp + start, dam_gp + start, from, to);
    SParentCheck c(mode, checked, parents.MaleX);
    int j = from;
    if (fixed) {
      SLaneCounts counts;
      for (; j + bytes16::kLanes <= to; j += bytes16::kLanes) PlacesAt16(in, j, c, buf, counts);
      n += bytes16::SumLanes(counts.Known);
      conflicts += bytes16::SumLanes(counts.Conflicts);
    }
    for (; j < to; ++j) {
      if (!fixed && mode < 3 && AllelesAt(in, j).Known()) {
        mode = DegradeMode(mode, sire_gp[start + j], dam_gp[start + j]);
        c = SParentCheck(mode, true, parents.MaleX);
      }
      const SPlace p = PlaceAt(in, j, c);
      n += p.Known;
      conflicts += p.Known & p.Conflict;
      buf[j] = p.Out;
    }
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
  if (WriteFill(buf, first, last, static_cast<unsigned char>(r), work, Gtyp[animal] + start,
                GP[animal] + start))
    Pop.RowWritten = true;
}
