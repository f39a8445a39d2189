// Codes of the genotype rows PTGtyp of the parentage test (0, 1, 2 and 5
// only), and the least chosen SNP count on the sex chromosome for the sex
// check, which the job and the merge must share. Internal to parentage/.
#ifndef TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_ROWS_H
#define TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_ROWS_H

#include "support/func_geno_codes.h"

namespace parentage {

using geno::kMissing;

inline bool IsCalled(char c) { return c != kMissing; }
inline bool IsHom(char c) { return c == 0 || c == 2; }

constexpr int kMinXSNPForSexCheck = 100;

}  // namespace parentage

#endif  // TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_ROWS_H
