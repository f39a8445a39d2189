#include "impute/func_impute_callcount.h"

#include <algorithm>
#include <cstring>

#include "impute/func_codes_swar.h"

namespace {

constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kEachLane16 = 0x0001000100010001ULL;
constexpr std::uint64_t kLowByteOfLane16 = 0x00FF00FF00FF00FFULL;
constexpr int kFoldRows = 255;      // rows a lane takes before it is folded
constexpr int kRowFoldWords = 128;  // words a row accumulator takes (16-bit sums of 2 x 254 a word)
constexpr int kNoClass = 3;         // classes counted; the fourth is what remains

// Class of a byte for the plain count of the tail: 0, 1, 2, or 3 for
// everything else.
int ClassOf(unsigned char b) {
  if (b == 1 || b == 3 || b == 4) return 1;
  return b <= 2 ? b : 3;
}

// 0x01 in every byte of x that is 0, else 0; exact for every byte value.
std::uint64_t OnesWhereZero(std::uint64_t x) {
  const std::uint64_t nonzero = ((x & kLow7) + kLow7) | x;
  return (~nonzero >> 7) & kEachByte;
}

using codes_swar::kHighBits;
using codes_swar::Load;
using codes_swar::SumBytes;

// True when a byte of x is 10 or more (exact for every byte value).
bool HasByteAbove9(std::uint64_t x) {
  return ((x | ((x & kLow7) + (128 - 10) * kEachByte)) & kHighBits) != 0;
}

// The 0x01 masks of classes 0, 1 and 2 of eight codes 0..9.
void ClassMasks(std::uint64_t x, std::uint64_t m[3]) {
  const std::uint64_t ge1 = (x + 0x7F * kEachByte) & kHighBits;
  const std::uint64_t ge5 = (x + 0x7B * kEachByte) & kHighBits;
  const std::uint64_t eq2 = ~((x ^ 0x02 * kEachByte) + 0x7F * kEachByte) & kHighBits;
  m[0] = (ge1 ^ kHighBits) >> 7;
  m[1] = ((ge1 & ~ge5) ^ eq2) >> 7;  // 1..4 but 2
  m[2] = eq2 >> 7;
}

// The same masks for eight bytes of any value, byte by byte.
void ClassMasksPlain(std::uint64_t x, std::uint64_t m[3]) {
  m[0] = m[1] = m[2] = 0;
  for (int j = 0; j < 8; ++j) {
    const int c = ClassOf(static_cast<unsigned char>(x >> (8 * j)));
    if (c < 3) m[c] |= std::uint64_t{1} << (8 * j);
  }
}

// Sum of the four 16-bit lanes of x.
std::int64_t SumLanes16(std::uint64_t x) {
  return static_cast<std::int64_t>((x & 0xFFFF) + ((x >> 16) & 0xFFFF) + ((x >> 32) & 0xFFFF) +
                                   (x >> 48));
}

}  // namespace

CCallCounter::CCallCounter(int n, int gp_min)
    : N(std::max(n, 0)), NoWord(N / 8), GPMin(std::min(std::max(gp_min, 0), 256)) {
  const size_t words = static_cast<size_t>(NoWord);
  for (int h = 0; h < 2; ++h) {
    for (int c = 0; c < kNoClass; ++c) {
      CodeLane[h][c].assign(words, 0);
      Slot[h][c].assign(static_cast<size_t>(N), 0);
    }
    GPSumLane[h].assign(words, 0);
  }
  GPCountLane.assign(words, 0);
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

namespace {

// Adds the class masks of the row's whole words to the byte lanes acc (the
// row) and, with kToSNP, lane[0..2][w] (the SNPs); acc is summed into
// slot[0..2] every kLaneWords words.
template <bool kToSNP>
void CountCodeWords(const unsigned char* row, int no_word, std::uint64_t* const lane[3],
                    std::int32_t slot[3]) {
  std::uint64_t acc0 = 0, acc1 = 0, acc2 = 0;
  int in_acc = 0;
  for (int w = 0; w < no_word; ++w) {
    const std::uint64_t x = Load(row + 8 * w);
    std::uint64_t m[3];
    if (HasByteAbove9(x)) {
      ClassMasksPlain(x, m);
    } else {
      ClassMasks(x, m);
    }
    acc0 += m[0];
    acc1 += m[1];
    acc2 += m[2];
    if (kToSNP) {
      lane[0][w] += m[0];
      lane[1][w] += m[1];
      lane[2][w] += m[2];
    }
    if (++in_acc == codes_swar::kLaneWords) {
      slot[0] += SumBytes(acc0);
      slot[1] += SumBytes(acc1);
      slot[2] += SumBytes(acc2);
      acc0 = acc1 = acc2 = 0;
      in_acc = 0;
    }
  }
  slot[0] += SumBytes(acc0);
  slot[1] += SumBytes(acc1);
  slot[2] += SumBytes(acc2);
}

}  // namespace

void CCallCounter::CountCodes(const unsigned char* row, bool add_to_snp, int half,
                              SRowCallCount& r) {
  std::uint64_t* const lane[kNoClass] = {CodeLane[half][0].data(), CodeLane[half][1].data(),
                                         CodeLane[half][2].data()};
  if (add_to_snp) {
    CountCodeWords<true>(row, NoWord, lane, r.Slot);
  } else {
    CountCodeWords<false>(row, NoWord, lane, r.Slot);
  }
  for (int k = 8 * NoWord; k < N; ++k) {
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
  const std::uint64_t from_min = static_cast<std::uint64_t>(0x100 - GPMin) * kEachLane16;
  // In four 16-bit lanes each holding a confidence 0..255: 1 in the lanes
  // whose confidence is in [GPMin, 255), else 0.
  auto in_range = [from_min](std::uint64_t v) {
    return (((v + from_min) >> 8) & ~((v + kEachLane16) >> 8)) & kEachLane16;
  };
  std::uint64_t* count_lane = GPCountLane.data();
  std::uint64_t count_acc = 0;  // byte lanes
  std::uint64_t sum_acc = 0;    // 16-bit lanes
  int in_acc = 0;
  for (int w = 0; w < NoWord; ++w) {
    const std::uint64_t x = Load(gp + 8 * w);
    if (x == ~std::uint64_t{0}) continue;  // eight observed calls count nothing
    const std::uint64_t zero = OnesWhereZero(x);
    std::uint64_t in;  // 0x01 in the bytes counted
    if ((zero | OnesWhereZero(~x)) == kEachByte) {
      // Only 0 and 255: the zeros count (when GPMin is 0) and add nothing.
      if (GPMin > 0) continue;
      in = zero;
    } else {
      const std::uint64_t even = x & kLowByteOfLane16;
      const std::uint64_t odd = (x >> 8) & kLowByteOfLane16;
      const std::uint64_t in_even = in_range(even);
      const std::uint64_t in_odd = in_range(odd);
      in = in_even | (in_odd << 8);
      const std::uint64_t sum_even = even & (in_even * 0xFFFF);
      const std::uint64_t sum_odd = odd & (in_odd * 0xFFFF);
      sum_acc += sum_even + sum_odd;
      if (add_to_snp) {
        GPSumLane[0][static_cast<size_t>(w)] += sum_even;
        GPSumLane[1][static_cast<size_t>(w)] += sum_odd;
      }
    }
    count_acc += in;
    if (add_to_snp) count_lane[w] += in;
    if (++in_acc == kRowFoldWords) {
      r.NoGP += SumBytes(count_acc);
      r.GPSum += SumLanes16(sum_acc);
      count_acc = sum_acc = 0;
      in_acc = 0;
    }
  }
  r.NoGP += SumBytes(count_acc);
  r.GPSum += SumLanes16(sum_acc);
  for (int k = 8 * NoWord; k < N; ++k) {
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
    for (int w = 0; w < NoWord; ++w) {
      std::uint64_t& lane = CodeLane[half][c][static_cast<size_t>(w)];
      for (int j = 0; j < 8; ++j)
        total[8 * w + j] += static_cast<std::int32_t>((lane >> (8 * j)) & 0xFF);
      lane = 0;
    }
  }
  LaneRows[half] = 0;
}

void CCallCounter::FoldConfidences() {
  for (int w = 0; w < NoWord; ++w) {
    std::uint64_t& count = GPCountLane[static_cast<size_t>(w)];
    for (int j = 0; j < 8; ++j)
      GPCount[static_cast<size_t>(8 * w + j)] +=
          static_cast<std::int32_t>((count >> (8 * j)) & 0xFF);
    count = 0;
    for (int p = 0; p < 2; ++p) {
      std::uint64_t& sum = GPSumLane[p][static_cast<size_t>(w)];
      for (int j = 0; j < 4; ++j)
        GPSum[static_cast<size_t>(8 * w + 2 * j + p)] +=
            static_cast<std::int64_t>((sum >> (16 * j)) & 0xFFFF);
      sum = 0;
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
