// Seeded random numbers of the population simulator. The generator and every
// distribution are our own (the standard library's distributions differ
// between library implementations), so one seed gives the same files wherever
// the tool is built.
#ifndef TOLVANE_TOOLS_SIM_RANDOM_H
#define TOLVANE_TOOLS_SIM_RANDOM_H

#include <cmath>
#include <cstdint>
#include <limits>

namespace sim {

// xoshiro256** seeded through splitmix64. Each concern of the simulation draws
// from its own stream (seed, stream), so changing, say, the SNP count leaves
// the pedigree unchanged.
class SimRng {
 public:
  SimRng(uint64_t seed, uint64_t stream) {
    uint64_t x = seed ^ (0x9e3779b97f4a7c15ULL * (stream + 1));
    for (uint64_t& word : state_) word = SplitMix(x);
  }

  uint64_t Next() {
    const uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }

  // Uniform on [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  // Uniform integer on [0, n); n >= 1. Rejection keeps it unbiased.
  uint64_t Below(uint64_t n) {
    const uint64_t threshold = (0 - n) % n;
    for (;;) {
      const uint64_t r = Next();
      if (r >= threshold) return r % n;
    }
  }

  bool Chance(double p) { return Uniform() < p; }

  // Exponential with the given rate (> 0).
  double Exponential(double rate) { return -std::log1p(-Uniform()) / rate; }

  // Number of failures before the first success of Bernoulli(p) trials: the
  // gap to the next event when events strike each item with probability p.
  // p <= 0 gives the largest value (no event ever).
  uint64_t GeometricGap(double p) {
    if (p <= 0.0) return std::numeric_limits<uint64_t>::max();
    if (p >= 1.0) return 0;
    const double gap = std::floor(std::log1p(-Uniform()) / std::log1p(-p));
    if (gap >= 9.0e18) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(gap);
  }

 private:
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  static uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  uint64_t state_[4];
};

// Place of the next event after the one at `at`, `gap` items further on;
// saturates instead of wrapping, so loops over events always end.
inline uint64_t StepPast(uint64_t at, uint64_t gap) {
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  return gap >= max - at - 1 ? max : at + 1 + gap;
}

// The streams of one simulation, one per concern.
enum SimStream : uint64_t {
  kStreamMap = 1,
  kStreamFounders = 2,
  kStreamPedigree = 3,
  kStreamMeiosis = 4,
  kStreamChips = 5,
  kStreamCalls = 6,
};

}  // namespace sim

#endif  // TOLVANE_TOOLS_SIM_RANDOM_H
