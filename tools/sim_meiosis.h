// Meioses: each parent passes one recombinant of its two haplotypes, with
// crossovers at a rate of 1 Morgan per 100 Mb (a Poisson process along the
// chromosome). A sire passes his single sex chromosome unchanged to his
// daughters and none to his sons.
#ifndef TOLVANE_TOOLS_SIM_MEIOSIS_H
#define TOLVANE_TOOLS_SIM_MEIOSIS_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/sim_founders.h"
#include "tools/sim_haplotypes.h"
#include "tools/sim_map.h"
#include "tools/sim_pedigree.h"
#include "tools/sim_random.h"

namespace sim {

constexpr double kBasePairsPerMorgan = 1.0e8;

// Writes into `gamete` (WordCount(pos.size()) words) a recombinant of the two
// parental rows: a random starting row, switching at each crossover.
// Returns the number of crossovers.
inline int MakeGamete(const uint64_t* first, const uint64_t* second,
                      const std::vector<int64_t>& pos, double length_mb, SimRng& rng,
                      uint64_t* gamete) {
  const uint64_t* rows[2] = {first, second};
  int current = static_cast<int>(rng.Below(2));
  const double length_morgan = length_mb * 1.0e6 / kBasePairsPerMorgan;
  size_t begin = 0;
  int crossovers = 0;
  for (double at = rng.Exponential(1.0); at < length_morgan; at += rng.Exponential(1.0)) {
    const int64_t bp = static_cast<int64_t>(at * kBasePairsPerMorgan);
    const size_t end =
        static_cast<size_t>(std::lower_bound(pos.begin(), pos.end(), bp) - pos.begin());
    CopyBitRange(gamete, rows[current], begin, end);
    begin = std::max(begin, end);
    current ^= 1;
    ++crossovers;
  }
  CopyBitRange(gamete, rows[current], begin, pos.size());
  return crossovers;
}

// Fills the rows of every animal after the founders, in birth order, from its
// true parents' rows. The founders' rows must already be in `store`.
inline void TransmitHaplotypes(const SimMap& map, const SimPedigree& ped, SimRng& rng,
                               HaplotypeStore& store) {
  std::vector<std::vector<int64_t>> positions;
  for (size_t chr_idx = 0; chr_idx < map.chromosomes.size(); ++chr_idx) {
    positions.push_back(ChromosomePositions(map, chr_idx));
  }
  for (size_t a = 0; a < ped.animals.size(); ++a) {
    const SimAnimal& calf = ped.animals[a];
    if (calf.sire == kUnknown || calf.dam == kUnknown) continue;
    const size_t sire = static_cast<size_t>(calf.sire);
    const size_t dam = static_cast<size_t>(calf.dam);
    for (size_t chr_idx = 0; chr_idx < map.chromosomes.size(); ++chr_idx) {
      const SimChromosome& chr = map.chromosomes[chr_idx];
      if (!chr.is_sex) {
        MakeGamete(store.Row(chr_idx, sire, kPaternal), store.Row(chr_idx, sire, kMaternal),
                   positions[chr_idx], chr.length_mb, rng, store.Row(chr_idx, a, kPaternal));
      } else if (calf.sex == 'F') {
        const uint64_t* sire_x = store.Row(chr_idx, sire, kMaternal);
        std::copy(sire_x, sire_x + store.WordCt(chr_idx), store.Row(chr_idx, a, kPaternal));
      }
      MakeGamete(store.Row(chr_idx, dam, kPaternal), store.Row(chr_idx, dam, kMaternal),
                 positions[chr_idx], chr.length_mb, rng, store.Row(chr_idx, a, kMaternal));
    }
  }
}

}  // namespace sim

#endif  // TOLVANE_TOOLS_SIM_MEIOSIS_H
