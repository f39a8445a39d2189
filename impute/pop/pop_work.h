// The state of the population stage of a chromosome: the windows of every
// chip on the chromosome, the library sources of the chip in hand, and the
// work rows and settings of the window step (query, hits, the animal's
// haplotypes, fill buffers). The engine owns one; only the population stage
// reads or writes it. Rows are sized by CImpute::EnsurePopWork.
#ifndef TOLVANE_IMPUTE_POP_POP_WORK_H
#define TOLVANE_IMPUTE_POP_POP_WORK_H

#include <vector>

#include "impute/pop/allele_bits.h"
#include "support/func_chip.h"
#include "support/func_segm.h"

struct SPopWork {
  // Window lists of the current chromosome, per chip 1..10: the sw
  // statement's windows, or the plan of SplitChr2Segm; never written back.
  std::vector<SSegmInfo> ChrSw[kNoChipEntry];
  std::vector<int> ChipTgtList;  // library sources of the chip in hand
  int NoChipTgt = 0;
  double WorkSimilarity = 0.9995;  // similarity of the window in hand
  std::vector<int> QueryPos;       // positions of the query in hand
  std::vector<char> QueryAllele;   // alleles expected there
  std::vector<int> HitListA, HitListB, HitScoreA, HitScoreB;
  int NoSubLevel = 0;
  bool UnphasedOnly = false;
  bool WritePhased = true;
  bool ChipPosOnly = false;
  // Work rows of the window step over a segment's span (+1): the work copy
  // of an animal's codes, its two haplotypes, a fill buffer, saved codes and
  // confidences, a scratch row and the expected alleles of the pair search.
  std::vector<unsigned char> WorkCodes, FillBuf, SaveCodes, SaveGP;
  std::vector<char> HapFirst, HapSecond, Scratch, Expected;
  CAlleleBits CandWork;  // candidate haplotypes of the library in hand, packed
};

#endif  // TOLVANE_IMPUTE_POP_POP_WORK_H
