// Progeny records (SPrgInfo): for every parent of an animal with genotype
// rows, its progeny with rows per chip and the list of their rows. Built by
// CGenotype::GetNoPrg; the family steps of imputation read them and cut
// progeny from them.
#ifndef TOLVANE_DATA_FUNC_GENOTYPE_PRG_H
#define TOLVANE_DATA_FUNC_GENOTYPE_PRG_H

#include <vector>

#include "data/func_pedigree.h"

struct SPrgInfo {
  // Per chip 0..NoChip: progeny with genotype rows on that chip; [0] counts
  // the added ungenotyped progeny.
  std::vector<int> NoPrgChip;
  CLLGPrg PrgList;  // lgi_idx of each such progeny, in code order
};

#endif  // TOLVANE_DATA_FUNC_GENOTYPE_PRG_H
