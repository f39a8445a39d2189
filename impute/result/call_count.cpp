#include "impute/result/call_count.h"

#include <algorithm>

#include "support/func_geno_codes.h"

namespace {

using bytes16::V16;
using bytes16::V8x16;

constexpr int kFoldRows = 255;  // rows a lane takes before it is folded
constexpr int kNoClass = 3;     // classes counted; the fourth is what remains
constexpr unsigned char kFirstHalfKnown = 6;

// Class of a byte for the plain count of the tail: 0, 1, 2, or 3 for
// everything else.
int ClassOf(unsigned char b) {
  const unsigned char call = geno::DropPhase(b);
  return call <= geno::kHom2 ? call : 3;
}

// Adds the class masks of the row's whole blocks to the row's counts and,
// with kToSNP, to lane[0..2][b] (the SNPs of block b). The classes are
// written out one by one so that the counters stay in registers.
template <bool kToSNP>
void CountCodeBlocks(const unsigned char* row, int n, V16* const lane[kNoClass], SRowCallCount& r) {
  V16 acc0 = {}, acc1 = {}, acc2 = {}, acc_half = {};
  V16* const lane0 = lane[0];
  V16* const lane1 = lane[1];
  V16* const lane2 = lane[2];
  bytes16::ForEachBlock(
      n,
      [&](int at) {
        bytes16::PrefetchAhead(row + at);
        const V16 x = bytes16::Load(row + at);
        const V16 m0 = bytes16::Equal(x, 0);
        const V16 m2 = bytes16::Equal(x, 2);
        const V16 m1 = bytes16::InRange(x, 1, 4) & ~m2;  // 1, 3 or 4
        acc0 -= m0;
        acc1 -= m1;
        acc2 -= m2;
        acc_half -= bytes16::AtLeast(x, kFirstHalfKnown);
        if (kToSNP) {
          const int b = at / bytes16::kLanes;
          lane0[b] -= m0;
          lane1[b] -= m1;
          lane2[b] -= m2;
        }
      },
      [&] {
        r.Slot[0] += bytes16::SumLanes(acc0);
        r.Slot[1] += bytes16::SumLanes(acc1);
        r.Slot[2] += bytes16::SumLanes(acc2);
        r.HalfKnown += bytes16::SumLanes(acc_half);
        acc0 = acc1 = acc2 = acc_half = V16{};
      });
}

// Sum of the eight 16-bit lanes of x.
std::int64_t SumLanes16(V8x16 x) {
  std::int64_t sum = 0;
  for (int i = 0; i < bytes16::kLanes / 2; ++i) sum += x[i];
  return sum;
}

// Counts the confidences of the row's whole blocks that are at least `from`
// and below 255 into the row's counts and, with kToSNP, into the lanes of
// block b: count_lane[b], and the sums of the low and the high byte of each
// 16-bit lane in sum_low[b] and sum_high[b].
template <bool kToSNP>
void CountConfidenceBlocks(const unsigned char* gp, int n, unsigned char from, V16* count_lane,
                           V8x16* sum_low, V8x16* sum_high, SRowCallCount& r) {
  V16 count_acc = {};
  V8x16 low_acc = {};
  V8x16 high_acc = {};
  bytes16::ForEachBlock(
      n,
      [&](int at) {
        bytes16::PrefetchAhead(gp + at);
        const V16 x = bytes16::Load(gp + at);
        const V16 in = bytes16::AtLeast(x, from) & ~bytes16::Equal(x, 255);
        const V16 counted = x & in;
        const V8x16 low = (V8x16)counted & 0xFF;
        const V8x16 high = (V8x16)counted >> 8;
        count_acc -= in;
        low_acc += low;
        high_acc += high;
        if (kToSNP) {
          const int b = at / bytes16::kLanes;
          count_lane[b] -= in;
          sum_low[b] += low;
          sum_high[b] += high;
        }
      },
      [&] {
        r.NoGP += bytes16::SumLanes(count_acc);
        r.GPSum += SumLanes16(low_acc) + SumLanes16(high_acc);
        count_acc = V16{};
        low_acc = high_acc = V8x16{};
      });
}

}  // namespace

CCallCounter::CCallCounter(int n, int gp_min)
    : N(std::max(n, 0)), NoBlock(N / bytes16::kLanes), GPMin(std::min(std::max(gp_min, 0), 256)) {
  const size_t blocks = static_cast<size_t>(NoBlock);
  for (int h = 0; h < 2; ++h) {
    for (int c = 0; c < kNoClass; ++c) {
      CodeLane[h][c].assign(blocks, V16{});
      Slot[h][c].assign(static_cast<size_t>(N), 0);
    }
    GPSumLane[h].assign(blocks, V8x16{});
  }
  GPCountLane.assign(blocks, V16{});
  GPCount.assign(static_cast<size_t>(N), 0);
  GPSum.assign(static_cast<size_t>(N), 0);
}

SRowCallCount CCallCounter::AddRow(const unsigned char* row, const unsigned char* gp,
                                   bool add_to_snp, int half) {
  SRowCallCount r;
  CountCodes(row, add_to_snp, half, r);
  if (gp != nullptr) CountConfidences(gp, add_to_snp, r);
  return r;
}

void CCallCounter::CountCodes(const unsigned char* row, bool add_to_snp, int half,
                              SRowCallCount& r) {
  V16* const lane[kNoClass] = {CodeLane[half][0].data(), CodeLane[half][1].data(),
                               CodeLane[half][2].data()};
  if (add_to_snp) {
    CountCodeBlocks<true>(row, N, lane, r);
  } else {
    CountCodeBlocks<false>(row, N, lane, r);
  }
  for (int k = NoBlock * bytes16::kLanes; k < N; ++k) {
    r.HalfKnown += row[k] >= kFirstHalfKnown;
    const int c = ClassOf(row[k]);
    if (c == kNoClass) continue;
    ++r.Slot[c];
    if (add_to_snp) ++Slot[half][c][static_cast<size_t>(k)];
  }
  r.Slot[3] = N - r.Slot[0] - r.Slot[1] - r.Slot[2];
  if (!add_to_snp) return;
  ++Rows[half];
  if (++LaneRows[half] == kFoldRows) FoldCodes(half);
}

void CCallCounter::CountConfidences(const unsigned char* gp, bool add_to_snp, SRowCallCount& r) {
  // Counted: confidences in [GPMin, 255); none when GPMin is 255 or more.
  const unsigned char from = static_cast<unsigned char>(std::min(GPMin, 255));
  if (add_to_snp) {
    CountConfidenceBlocks<true>(gp, N, from, GPCountLane.data(), GPSumLane[0].data(),
                                GPSumLane[1].data(), r);
  } else {
    CountConfidenceBlocks<false>(gp, N, from, nullptr, nullptr, nullptr, r);
  }
  for (int k = NoBlock * bytes16::kLanes; k < N; ++k) {
    const int g = gp[k];
    if (g >= 255 || g < GPMin) continue;
    ++r.NoGP;
    r.GPSum += g;
    if (add_to_snp) {
      ++GPCount[static_cast<size_t>(k)];
      GPSum[static_cast<size_t>(k)] += g;
    }
  }
  if (add_to_snp && ++GPLaneRows == kFoldRows) FoldConfidences();
}

void CCallCounter::FoldCodes(int half) {
  for (int c = 0; c < kNoClass; ++c) {
    std::int32_t* total = Slot[half][c].data();
    for (int b = 0; b < NoBlock; ++b) {
      V16& lane = CodeLane[half][c][static_cast<size_t>(b)];
      for (int j = 0; j < bytes16::kLanes; ++j) total[bytes16::kLanes * b + j] += lane[j];
      lane = V16{};
    }
  }
  LaneRows[half] = 0;
}

void CCallCounter::FoldConfidences() {
  for (int b = 0; b < NoBlock; ++b) {
    const size_t at = static_cast<size_t>(bytes16::kLanes * b);
    V16& count = GPCountLane[static_cast<size_t>(b)];
    for (int j = 0; j < bytes16::kLanes; ++j) GPCount[at + static_cast<size_t>(j)] += count[j];
    count = V16{};
    // Lane j of the low sums holds SNP 2j + kLowByte of the block.
    for (int p = 0; p < 2; ++p) {
      V8x16& sum = GPSumLane[p][static_cast<size_t>(b)];
      const int byte = p == 0 ? bytes16::kLowByte : 1 - bytes16::kLowByte;
      for (int j = 0; j < bytes16::kLanes / 2; ++j)
        GPSum[at + static_cast<size_t>(2 * j + byte)] += sum[j];
      sum = V8x16{};
    }
  }
  GPLaneRows = 0;
}

std::vector<SSNPCallCount> CCallCounter::SNPCounts() {
  FoldCodes(0);
  FoldCodes(1);
  FoldConfidences();
  std::vector<SSNPCallCount> out(static_cast<size_t>(N), SSNPCallCount{});
  for (size_t k = 0; k < out.size(); ++k) {
    SSNPCallCount& s = out[k];
    for (int h = 0; h < 2; ++h) {
      std::int32_t counted = 0;
      for (int c = 0; c < kNoClass; ++c) counted += s.Slot[h][c] = Slot[h][c][k];
      s.Slot[h][3] = Rows[h] - counted;
    }
    s.NoGP = GPCount[k];
    s.GPSum = GPSum[k];
  }
  return out;
}
