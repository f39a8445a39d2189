// The state of the family steps (Mendelian checks, fills from parents,
// progeny, ancestors and half-sibs): per-SNP and per-animal work rows sized
// once per chromosome (CImpute::FitFamilyWork) and released with the
// chromosome's other work (CImpute::FreeFamilyWork), and the position of the
// ancestor and half-sib walks. The engine owns one; only the family steps
// read or write it. Animals are lgi_idx, SNPs offsets on the current
// chromosome.
#ifndef TOLVANE_IMPUTE_FAMILY_FAMILY_WORK_H
#define TOLVANE_IMPUTE_FAMILY_FAMILY_WORK_H

#include <cstdint>
#include <utility>
#include <vector>

#include "support/func_matrix.h"

// How much an accepted ancestor or half-sib segment loses at each end: the
// share of its informative SNPs, at most MaxSNP of them.
struct SSegmTrim {
  double Share = 0.0;
  int MaxSNP = 0;
};

struct SFamilyWork {
  SMatrix_char MErrMat;                    // conflict rows, lgi_idx 0..N (the checks)
  std::vector<std::int32_t> SNPErr;        // per SNP: errors of one check
  std::vector<int> PrgAllele[2];           // per SNP: progeny alleles 1, 2 (progeny fill)
  std::vector<int> SNPCount[2];            // per SNP: counters of one step
  std::vector<unsigned char> BackupRow;    // the row before a fill
  std::vector<char> FlagRow;               // per SNP: fill flags
  std::vector<char> ConflictRow;           // conflict codes of one animal
  std::vector<char> AlleleRow[2];          // paternal (first), maternal (second)
  std::vector<int> WorkList;               // progeny or half-sib selection
  std::vector<std::pair<int, int>> Erase;  // (snp, progeny) calls to erase after a fill
  // Ancestor and half-sib work (one ImputeFromAnc call).
  std::vector<int> Quality[2];  // per side and SNP: support of the side's allele
  std::vector<char> SourceRow;  // per SNP: 1 or 2 = ancestor haplotype, 0 unknown
  // An accepted segment of the source row [From, To] and its informative
  // SNPs: the support of each of its SNPs.
  struct SSegment {
    int From;
    int To;
    int Count;
  };
  std::vector<SSegment> Segments;      // of one AcceptSegments call, in order; room for n + 1
  std::vector<int> InfList;            // the informative SNPs of one MarkAlleles call, in order
  std::vector<unsigned char> MarkRow;  // per SNP: 1 informative, 2 consistent, 255 inconsistent
  std::vector<int> Vote[2];            // per SNP: half-sib votes for allele 1, 2
  std::vector<double> SibScore;        // per candidate half-sib
  std::vector<int> SibOrder;           // places of the candidates in score order
  // Per lgi_idx: the trace (high 32 bits) and the depths (low bits) at which
  // GetHapAnc already ran for it; one trace per animal, side and chip.
  std::vector<std::uint64_t> AncDone;
  std::uint32_t AncTrace = 0;
  // A change of source between two informative SNPs (ancestor fill).
  struct SCrossOver {
    int Start;      // last informative SNP before the change
    int End;        // first informative SNP after it
    double Length;  // map distance between them
    double Mid;     // map position halfway
  };
  std::vector<SCrossOver> CrossOver;  // of one GetHapAnc call; room for every SNP
  bool FirstPass = false;             // first or final ancestor pass
  SSegmTrim Trim;                     // trim of accepted segments in this pass
  int AncDepth = 0;                   // current depth of TraceAnc
  double SegmMinLen = 0.0;            // current minimum segment length (map units)
  int SegmMinInf = 0;                 // current minimum informative SNPs
};

#endif  // TOLVANE_IMPUTE_FAMILY_FAMILY_WORK_H
