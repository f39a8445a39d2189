// Window imputation (PopImpute): one window of one chip on the chromosome.
// Until the window step is built, a window only cuts its segments.
#include "impute/func_impute.h"

void CImpute::PopImpute(SSegmInfo* run, SSegmInfo* chip, bool subsegm, bool chip_pos) {
  (void)chip;
  (void)subsegm;
  (void)chip_pos;
  WorkSimilarity = run->Similarity;
  GetSegmData(run);
  run->SegmData.clear();
  run->NoSegm = 0;
}
