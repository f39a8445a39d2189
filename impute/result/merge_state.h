// The state the merge of the chromosome result files builds for the report
// and the output files: the run-wide imputation records of every animal and
// their sums. The engine owns one; the merge writes it, the statistics and
// output files read it.
#ifndef TOLVANE_IMPUTE_RESULT_MERGE_STATE_H
#define TOLVANE_IMPUTE_RESULT_MERGE_STATE_H

#include <vector>

#include "impute/result/stat.h"

struct SMergeState {
  std::vector<SEHIStat> EHISum;  // run-wide, per lgi_idx 1..N
  SEHIStat EHITotal = {};        // sums over animals of the run-wide rates
};

#endif  // TOLVANE_IMPUTE_RESULT_MERGE_STATE_H
