// Call counts of one chromosome for the ANIMSTAT and SNPSTAT blocks: per
// animal and per SNP, how many calls fall in each class (0; 1, 3 or 4; 2;
// anything else, missing and half-known calls and any byte above 9), and the
// confidences in [gp_min, 255). Rows are counted sixteen bytes at a time in
// byte (or 16-bit) lanes, folded into 32-bit totals before a lane can
// overflow; the counts equal a plain cell-by-cell count.
#ifndef TOLVANE_IMPUTE_RESULT_CALL_COUNT_H
#define TOLVANE_IMPUTE_RESULT_CALL_COUNT_H

#include <cstdint>
#include <vector>

#include "support/func_bytes16.h"

// Counts of one row.
struct SRowCallCount {
  std::int32_t Slot[4] = {};   // classes 0, 1 (1, 3, 4), 2, and every other byte
  std::int32_t HalfKnown = 0;  // bytes of 6 or more: half-known calls (and any byte above 9)
  std::int32_t NoGP = 0;       // confidences in [gp_min, 255)
  std::int64_t GPSum = 0;      // their sum
};

// Per-SNP counts of a chromosome; half 1 holds the males on the sex
// chromosome, half 0 every other animal.
struct SSNPCallCount {
  std::int32_t Slot[2][4];
  std::int32_t NoGP;
  std::int64_t GPSum;
};

// Counts of a chromosome: one row count per animal in genotype-list order,
// and the per-SNP counts.
struct SChrCallCount {
  std::vector<SRowCallCount> Rows;
  std::vector<SSNPCallCount> SNPs;
};

class CCallCounter {
 public:
  // n SNPs per row; confidences count from gp_min (0..255) up to 254.
  CCallCounter(int n, int gp_min);

  // Counts row[0..n-1] (and gp[0..n-1] unless gp is null) into the returned
  // row counts; with add_to_snp also into the per-SNP counts of `half`.
  SRowCallCount AddRow(const unsigned char* row, const unsigned char* gp, bool add_to_snp,
                       int half);
  // The per-SNP counts of every row added so far (folds the lanes).
  std::vector<SSNPCallCount> SNPCounts();

 private:
  void CountCodes(const unsigned char* row, bool add_to_snp, int half, SRowCallCount& r);
  void CountConfidences(const unsigned char* gp, bool add_to_snp, SRowCallCount& r);
  void FoldCodes(int half);
  void FoldConfidences();

  int N;
  int NoBlock;  // whole 16-byte blocks of a row; the tail is counted plainly
  int GPMin;
  // Byte lanes per half and class 0..2, one block per 16 SNPs.
  std::vector<bytes16::V16> CodeLane[2][3];
  int LaneRows[2] = {};  // rows in the code lanes since the last fold
  // Confidences counted, in byte lanes; their sums in 16-bit lanes, the low
  // and the high byte of each lane apart.
  std::vector<bytes16::V16> GPCountLane;
  std::vector<bytes16::V8x16> GPSumLane[2];
  int GPLaneRows = 0;
  std::vector<std::int32_t> Slot[2][3];  // folded totals per SNP
  std::int32_t Rows[2] = {};             // rows added per half
  std::vector<std::int32_t> GPCount;
  std::vector<std::int64_t> GPSum;
};

#endif  // TOLVANE_IMPUTE_RESULT_CALL_COUNT_H
