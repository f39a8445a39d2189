// The state the merge of the chromosome result files builds for the report
// and the output files: the run-wide imputation records of every animal and
// their sums. The engine owns one; the merge writes it, the statistics and
// output files read it.
#ifndef TOLVANE_IMPUTE_RESULT_MERGE_STATE_H
#define TOLVANE_IMPUTE_RESULT_MERGE_STATE_H

#include <cstdint>
#include <vector>

#include "impute/result/stat.h"

struct SMergeState {
  std::vector<SEHIStat> EHISum;  // run-wide, per lgi_idx 1..N
  SEHIStat EHITotal = {};        // sums over animals of the run-wide rates
};

// Calls written to one genotype output file, and how many of them are
// missing ('5').
struct SCallsWritten {
  std::int64_t call_ct = 0;
  std::int64_t missing_ct = 0;
};

// What the genotype output files hold: "genotypes_imp.txt" and, when added
// animals are written apart, "genotypes_imp_chip0.txt".
struct SWrittenCalls {
  SCallsWritten Imp;
  SCallsWritten Chip0;
};

#endif  // TOLVANE_IMPUTE_RESULT_MERGE_STATE_H
