/*
 * Keeps the state words of the generator. init_genrand fills them from a seed, genrand_int32
 * tempers one word per call and regenerates the whole state once every word is used, and URnd and
 * genrand_real2 scale the 32-bit output into [0, 1).
 */
#include "support/func_random.h"

#include <ctime>

namespace {

constexpr int kM = 397;
constexpr std::uint64_t kMatrixA = 0x9908b0dfULL;
constexpr std::uint64_t kUpperMask = 0x80000000ULL;
constexpr std::uint64_t kLowerMask = 0x7fffffffULL;
constexpr std::uint64_t kWordMask = 0xffffffffULL;
constexpr unsigned long kDefaultSeed = 5489UL;
constexpr double kTwoToMinus32 = 1.0 / 4294967296.0;

}  // namespace

// time(nullptr) is cut to its low 32 bits before seeding.
void CMyRnd::InitSeed() { init_genrand(static_cast<unsigned long>(time(nullptr)) & kWordMask); }

double CMyRnd::URnd() { return genrand_real2(); }

void CMyRnd::init_genrand(unsigned long s) {
  mt[0] = s & kWordMask;
  for (int i = 1; i < kN; i++) {
    const std::uint64_t prev = mt[i - 1];
    // Each word is derived from the one before it, so the whole state follows from s. The mask
    // keeps the 64-bit product below 2^32.
    mt[i] = (1812433253ULL * (prev ^ (prev >> 30)) + static_cast<std::uint64_t>(i)) & kWordMask;
  }
  // Setting mti to kN makes the first draw regenerate the state before any word is tempered.
  mti = kN;
}

// Twists all kN words at once; word k mixes words k, k + 1 and k + kM (mod kN).
void CMyRnd::Regenerate() {
  for (int k = 0; k < kN; k++) {
    const std::uint64_t y = (mt[k] & kUpperMask) | (mt[(k + 1) % kN] & kLowerMask);
    mt[k] = mt[(k + kM) % kN] ^ (y >> 1) ^ ((y & 1ULL) ? kMatrixA : 0ULL);
  }
  mti = 0;
}

unsigned long CMyRnd::genrand_int32() {
  if (mti >= kN) {
    // mti is kN + 1 only when no seed was ever set, so the first draw matches that of
    // init_genrand(5489).
    if (mti == kN + 1) init_genrand(kDefaultSeed);
    Regenerate();
  }
  std::uint64_t y = mt[mti++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680ULL;
  y ^= (y << 15) & 0xefc60000ULL;
  y ^= y >> 18;
  return static_cast<unsigned long>(y & kWordMask);
}

// The largest output, 2^32 - 1, gives 1 - 2^-32, so the result stays below 1.
double CMyRnd::genrand_real2() { return static_cast<double>(genrand_int32()) * kTwoToMinus32; }
