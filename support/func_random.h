// Uniform random numbers of the run: the 32-bit Mersenne Twister (MT19937),
// seeded from the clock once per run by the imputation driver. Tests seed it
// with init_genrand to get a fixed sequence.
#ifndef TOLVANE_SUPPORT_FUNC_RANDOM_H
#define TOLVANE_SUPPORT_FUNC_RANDOM_H

#include <cstdint>

class CMyRnd {
 public:
  static constexpr int kN = 624;  // state words

  // Seeds with the low 32 bits of time(NULL); runs started within the same
  // second therefore draw the same sequence.
  void InitSeed();
  // Next output times 2^-32: in [0, 1); 0 can occur, 1 cannot.
  double URnd();

  // The standard routines. init_genrand keeps s mod 2^32; a generator that
  // was never seeded draws as if seeded with 5489.
  void init_genrand(unsigned long s);
  unsigned long genrand_int32();
  double genrand_real2();

 private:
  void Regenerate();

  // Words are held 64 bits wide and masked back below 2^32 at every step.
  std::uint64_t mt[kN] = {};
  // Next word to temper: kN = used up, kN + 1 = never seeded.
  int mti = kN + 1;
};

#endif  // TOLVANE_SUPPORT_FUNC_RANDOM_H
