// Small helpers shared by the family steps of the imputation engine (the
// Mendelian checks, the fills from parents, progeny, ancestors and half-sibs):
// genotype-code facts, the progeny list of a list animal, and the share of
// missing calls of a row.
#ifndef TOLVANE_IMPUTE_FAMILY_FAMILY_H
#define TOLVANE_IMPUTE_FAMILY_FAMILY_H

#include <algorithm>
#include <vector>

#include "data/func_genotype_prg.h"
#include "data/func_pedigree.h"
#include "impute/family/family_work.h"
#include "impute/func_impute.h"
#include "support/func_bytes16.h"
#include "support/func_geno_codes.h"
#include "support/func_utilities.h"

namespace family {

using geno::kMissing;                  // codes from it on hold no full call
constexpr double kMinMissFill = 0.01;  // animals below this missing rate are left alone

using geno::IsCall;
inline bool IsHet(int code) { return code == 1 || code == 3 || code == 4; }
inline bool IsMale(const SRecord& rec) { return rec.Sex == 'm'; }

// On the sex chromosome a son has no X of his sire: he is no evidence for
// a male parent's calls there (nor they for his).
inline bool CarriesNoXOf(const CImpute& imp, const SRecord& prg, const SRecord& parent) {
  return imp.IsXMale(parent.Sex) && IsMale(prg);
}

// The allele of a call given the haplotype it came from (source 1 or 2), 0
// when none: homozygous calls give theirs, phased ones need a source (3
// paternal 1, 4 paternal 2). The allele from the parent on side (0 sire, 1
// dam) is AlleleOf(code, side + 1).
constexpr char AlleleOf(int code, int source) {
  if (code == 0) return 1;
  if (code == 2) return 2;
  if (source == 0) return 0;
  if (code == 3) return static_cast<char>(source);
  if (code == 4) return static_cast<char>(3 - source);
  return 0;
}

// The unphased call of two known alleles (1 or 2 each).
inline int CallOf(char s, char d) { return s != d ? 1 : s == 1 ? 0 : 2; }

// Progeny list of a record; null for a record without a progeny record.
inline const CLLGPrg* PrgListOf(const SRecord& rec) {
  return rec.PrgInfo != nullptr ? &rec.PrgInfo->PrgList : nullptr;
}

// Progeny of the record on chip c (0 when it has no progeny record).
inline int NoPrgOnChip(const SRecord& rec, int c) {
  if (rec.PrgInfo == nullptr || c < 0 || c >= static_cast<int>(rec.PrgInfo->NoPrgChip.size()))
    return 0;
  return rec.PrgInfo->NoPrgChip[static_cast<size_t>(c)];
}

// Share of codes 5 or more in a row of n codes.
inline double MissShare(const unsigned char* row, int n) {
  return Divide(bytes16::CountAtLeast(row, n, kMissing), n);
}

// Calls f(lgi_idx) for every progeny in the list, in list order; a null list
// has none.
template <typename F>
void ForEachPrg(const CLLGPrg* list, F f) {
  if (list == nullptr) return;
  for (const SPrgNode* node = list->Head; node != nullptr; node = node->Next) f(node->Idx);
}

// Segments of the source row between inconsistent marks, in the current
// GetHapAnc or GetHapList: segments with fewer than min_inf positively
// marked SNPs or shorter than min_len lose their source and marks; the
// others are trimmed at their inner ends and give their SNPs their count as
// support (the list Segments; SNPs outside it have none).
void AcceptSegments(CImpute& imp, int min_inf, double min_len);

// Marks of the animal's allele on `side` against the haplotypes of source
// animal `src` (ancestor or half-sib) into MarkRow, and the origin of each
// informative SNP into SourceRow (1 or 2; 0 elsewhere); the informative SNPs
// in order into InfList. hemi: src is a male on the sex chromosome. Returns
// the number of informative SNPs.
int MarkAlleles(CImpute& imp, int src, int animal, int side, bool hemi);

// MarkAlleles on rows of n codes: the animal's row arow, the source's srow;
// into mark, source and inf (room for n each).
int MarkRows(const unsigned char* arow, const unsigned char* srow, int n, int side, bool hemi,
             unsigned char* mark, char* source, int* inf);

// A parent's alleles copied into a side row of n SNPs where it is empty
// (0): AlleleOf(code[k], source[k]) (sources 0..2), the copied places taking
// parent_quality, an allele of 0 included. Places already holding an allele
// keep it and its quality.
void CopyFromParent(const unsigned char* code, const char* source, int n, char* side, int* quality,
                    int parent_quality);

// Writes the source row from the inf_ct >= 1 informative SNPs inf (in
// order): the origin of each holds up to the next, and a stretch of one
// origin is written once, when it ends. At a change of origin from cur to o
// between informative SNPs prev and k, gap(prev, k, cur, o) writes the SNPs
// between them and returns the first SNP of the stretch of o.
template <typename Gap>
void WalkStretches(const int* inf, int inf_ct, int n, char* source, Gap gap) {
  int prev = inf[0];
  char cur = source[prev];
  int run = 0;  // the stretch run .. prev takes cur
  for (int i = 1; i < inf_ct; ++i) {
    const int k = inf[i];
    const char o = source[k];
    if (o != cur) {
      std::fill(source + run, source + prev + 1, cur);
      run = gap(prev, k, cur, o);
      cur = o;
    }
    prev = k;
  }
  std::fill(source + run, source + n, cur);
}

// The source row of an ancestor match from the inf_ct informative SNPs
// inf (in order) of MarkAlleles' rows: the origin of each holds up to the
// next; at a change, the crossover's midpoint (of the map positions pos)
// splits the SNPs between, and the change goes into crossover (cleared
// first). Without any informative SNP the row stays as it is.
void WalkSource(const int* inf, int inf_ct, const double* pos, int n, char* source,
                std::vector<SFamilyWork::SCrossOver>& crossover);

// The source row of a half-sib match from the inf_ct >= 1 informative SNPs
// inf (in order) of MarkAlleles' rows: every change of origin between
// informative SNPs breaks the match there (the SNP is marked inconsistent
// and the SNPs back to the last informative one before it lose their
// source).
void MatchWalk(const int* inf, int inf_ct, int n, char* source, unsigned char* mark);

// Adds one progeny's row of n codes to the per-SNP counts of a parent's
// check: typed where the call is a call (below 5), conflicting where its
// conflict code blames the parent (own, the code that parent's sex gives,
// or 3, both parents).
void CountPrgRow(const unsigned char* row, const char* code, int n, int own, int* typed,
                 int* conflicting);

// The half-sib step of one side of animal, after its ancestors: half-sibs
// through the side's parent vote on the side row.
void SibStep(CImpute& imp, int animal, int side);

constexpr unsigned char kInformative = 1;
constexpr unsigned char kConsistent = 2;
constexpr unsigned char kInconsistent = 255;

}  // namespace family

#endif  // TOLVANE_IMPUTE_FAMILY_FAMILY_H
