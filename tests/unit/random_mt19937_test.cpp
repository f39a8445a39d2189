// The generator must reproduce the reference MT19937 sequence exactly: a
// run's random fill is only reproducible if every draw matches.
#include <gtest/gtest.h>

#include <ctime>
#include <random>

#include "support/func_random.h"

namespace {

TEST(RandomMt19937, PublishedFirstOutputsAfterSeed5489) {
  CMyRnd rnd;
  rnd.init_genrand(5489);
  EXPECT_EQ(rnd.genrand_int32(), 3499211612UL);
  EXPECT_EQ(rnd.genrand_int32(), 581869302UL);
  EXPECT_EQ(rnd.genrand_int32(), 3890346734UL);
}

TEST(RandomMt19937, FirstUniformDrawsAfterSeed5489) {
  CMyRnd rnd;
  rnd.init_genrand(5489);
  EXPECT_DOUBLE_EQ(rnd.URnd(), 0.8147236919030547);
  EXPECT_DOUBLE_EQ(rnd.URnd(), 0.13547700410708785);
  EXPECT_DOUBLE_EQ(rnd.URnd(), 0.9057919341139495);
}

TEST(RandomMt19937, TenThousandthOutputOfDefaultSeed) {
  CMyRnd rnd;
  rnd.init_genrand(5489);
  unsigned long y = 0;
  for (int i = 0; i < 10000; i++) y = rnd.genrand_int32();
  EXPECT_EQ(y, 4123659995UL);
}

TEST(RandomMt19937, NeverSeededDrawsTheDefaultSequence) {
  CMyRnd rnd;
  std::mt19937 reference;  // default seed 5489
  for (int i = 0; i < 2000; i++) ASSERT_EQ(rnd.genrand_int32(), reference()) << "draw " << i;
}

// Several regenerations of the state for seeds at the edges of 32 bits; a
// seed above 2^32 keeps only its low 32 bits.
TEST(RandomMt19937, MatchesReferenceAcrossSeeds) {
  const unsigned long long seeds[] = {0ULL,        1ULL,          5489ULL,
                                      19650218ULL, 0xffffffffULL, 0x1234567890ULL};
  for (unsigned long long seed : seeds) {
    CMyRnd rnd;
    rnd.init_genrand(static_cast<unsigned long>(seed));
    std::mt19937 reference(static_cast<std::mt19937::result_type>(seed & 0xffffffffULL));
    for (int i = 0; i < 5000; i++) {
      ASSERT_EQ(rnd.genrand_int32(), reference()) << "seed " << seed << " draw " << i;
    }
  }
}

TEST(RandomMt19937, UniformIsOutputTimesTwoToMinus32) {
  CMyRnd a;
  CMyRnd b;
  a.init_genrand(42);
  b.init_genrand(42);
  for (int i = 0; i < 5000; i++) {
    const double u = a.URnd();
    ASSERT_EQ(u, static_cast<double>(b.genrand_int32()) / 4294967296.0);
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

TEST(RandomMt19937, ReseedingRestartsTheSequence) {
  CMyRnd rnd;
  rnd.init_genrand(7);
  const double first = rnd.URnd();
  for (int i = 0; i < 700; i++) (void)rnd.URnd();
  rnd.init_genrand(7);
  EXPECT_EQ(rnd.URnd(), first);
}

// A copy (as a forked job holds) continues with the same draws.
TEST(RandomMt19937, CopyContinuesTheSameSequence) {
  CMyRnd rnd;
  rnd.init_genrand(99);
  for (int i = 0; i < 1000; i++) (void)rnd.URnd();
  CMyRnd copy = rnd;
  for (int i = 0; i < 1000; i++) ASSERT_EQ(copy.URnd(), rnd.URnd());
}

// The clock seed is the time in seconds: two generators seeded within the
// same second agree. Retried when a second boundary falls between them.
TEST(RandomMt19937, ClockSeedIsTheTimeInSeconds) {
  for (int attempt = 0; attempt < 5; attempt++) {
    const time_t before = time(nullptr);
    CMyRnd clock_seeded;
    clock_seeded.InitSeed();
    const time_t after = time(nullptr);
    if (before != after) continue;
    CMyRnd explicit_seed;
    explicit_seed.init_genrand(static_cast<unsigned long>(before) & 0xffffffffUL);
    for (int i = 0; i < 100; i++)
      ASSERT_EQ(clock_seeded.genrand_int32(), explicit_seed.genrand_int32());
    return;
  }
  GTEST_SKIP() << "clock kept crossing second boundaries";
}

}  // namespace
