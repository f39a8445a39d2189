// Founder haplotypes with linkage disequilibrium: each founder haplotype is a
// mosaic of the K ancestral haplotypes (sim_ancestral.h), switching source at
// an exponential rate per Mb, with a little mutation noise on top. SNPs that come out
// monomorphic in the founders are then dropped from the map.
#ifndef TOLVANE_TOOLS_SIM_FOUNDERS_H
#define TOLVANE_TOOLS_SIM_FOUNDERS_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/sim_ancestral.h"
#include "tools/sim_config.h"
#include "tools/sim_haplotypes.h"
#include "tools/sim_map.h"
#include "tools/sim_pedigree.h"
#include "tools/sim_random.h"

namespace sim {

// True when the animal carries a paternal copy of the chromosome (males carry
// only their dam's copy of the sex chromosome).
inline bool HasPaternalCopy(const SimChromosome& chr, const SimAnimal& animal) {
  return !(chr.is_sex && animal.sex == 'M');
}

// One founder haplotype of one chromosome into `row` (WordCount(pos.size())
// words, all bits written): segments copied from random ancestral rows, then
// each allele flipped with probability mutation_rate.
inline void DrawMosaic(const std::vector<uint64_t>& ancestral, int k,
                       const std::vector<int64_t>& pos, const SimConfig& cfg, SimRng& rng,
                       uint64_t* row) {
  const size_t snp_ct = pos.size();
  const size_t word_ct = WordCount(snp_ct);
  std::fill(row, row + word_ct, 0);
  size_t begin = 0;
  double switch_bp = rng.Exponential(cfg.switch_per_mb) * 1.0e6;
  while (begin < snp_ct) {
    const size_t source = rng.Below(static_cast<uint64_t>(k));
    size_t end = static_cast<size_t>(
        std::lower_bound(pos.begin(), pos.end(), static_cast<int64_t>(switch_bp)) - pos.begin());
    if (end > snp_ct) end = snp_ct;
    CopyBitRange(row, ancestral.data() + source * word_ct, begin, end);
    begin = std::max(begin, end);
    switch_bp += rng.Exponential(cfg.switch_per_mb) * 1.0e6;
  }
  for (uint64_t snp = rng.GeometricGap(cfg.mutation_rate); snp < snp_ct;
       snp = StepPast(snp, rng.GeometricGap(cfg.mutation_rate))) {
    FlipBit(row, static_cast<size_t>(snp));
  }
}

// Haplotypes of the founders (animals of cohort 0, which come first in the
// pedigree) over the candidate map; the other animals' rows stay empty.
inline HaplotypeStore DrawFounders(const SimMap& map, const SimPedigree& ped, const SimConfig& cfg,
                                   SimRng& rng) {
  std::vector<size_t> snp_cts;
  for (const SimChromosome& chr : map.chromosomes) snp_cts.push_back(chr.snp_ct);
  size_t founder_ct = 0;
  while (founder_ct < ped.animals.size() && ped.animals[founder_ct].cohort == 0) ++founder_ct;
  HaplotypeStore store(founder_ct, snp_cts);
  for (size_t chr_idx = 0; chr_idx < map.chromosomes.size(); ++chr_idx) {
    const SimChromosome& chr = map.chromosomes[chr_idx];
    const std::vector<int64_t> pos = ChromosomePositions(map, chr_idx);
    const std::vector<uint64_t> ancestral = DrawAncestral(pos, cfg.ancestral_ct, rng);
    for (size_t a = 0; a < founder_ct; ++a) {
      for (int hap : {kPaternal, kMaternal}) {
        if (hap == kPaternal && !HasPaternalCopy(chr, ped.animals[a])) continue;
        DrawMosaic(ancestral, cfg.ancestral_ct, pos, cfg, rng, store.Row(chr_idx, a, hap));
      }
    }
  }
  return store;
}

// Per snp_idx of the map: 1 when both alleles occur among the founders'
// haplotypes (the missing paternal copy of a male's sex chromosome left out).
inline std::vector<char> PolymorphicInFounders(const SimMap& map, const SimPedigree& ped,
                                               const HaplotypeStore& founders) {
  std::vector<char> poly(map.SnpCount(), 0);
  for (size_t chr_idx = 0; chr_idx < map.chromosomes.size(); ++chr_idx) {
    const SimChromosome& chr = map.chromosomes[chr_idx];
    const size_t word_ct = founders.WordCt(chr_idx);
    std::vector<uint64_t> any(word_ct, 0);
    std::vector<uint64_t> all(word_ct, ~uint64_t{0});
    for (size_t a = 0; a < founders.AnimalCount(); ++a) {
      for (int hap : {kPaternal, kMaternal}) {
        if (hap == kPaternal && !HasPaternalCopy(chr, ped.animals[a])) continue;
        const uint64_t* row = founders.Row(chr_idx, a, hap);
        for (size_t w = 0; w < word_ct; ++w) {
          any[w] |= row[w];
          all[w] &= row[w];
        }
      }
    }
    for (size_t snp = 0; snp < chr.snp_ct; ++snp) {
      poly[chr.first_snp + snp] =
          static_cast<char>(GetBit(any.data(), snp) && !GetBit(all.data(), snp));
    }
  }
  return poly;
}

// Copies the founders' rows from `founders` (candidate map) into `store` (map
// after KeepSnps), keeping the bits whose flag in `keep` (candidate snp_idx)
// is set. `old_map` is the candidate map.
inline void CopyKeptFounderBits(const SimMap& old_map, const std::vector<char>& keep,
                                const HaplotypeStore& founders, HaplotypeStore& store) {
  for (size_t chr_idx = 0; chr_idx < old_map.chromosomes.size(); ++chr_idx) {
    const SimChromosome& chr = old_map.chromosomes[chr_idx];
    const bool all_kept =
        std::all_of(keep.begin() + static_cast<std::ptrdiff_t>(chr.first_snp),
                    keep.begin() + static_cast<std::ptrdiff_t>(chr.first_snp + chr.snp_ct),
                    [](char k) { return k != 0; });
    for (size_t a = 0; a < founders.AnimalCount(); ++a) {
      for (int hap : {kPaternal, kMaternal}) {
        const uint64_t* src = founders.Row(chr_idx, a, hap);
        uint64_t* dst = store.Row(chr_idx, a, hap);
        if (all_kept) {
          std::copy(src, src + founders.WordCt(chr_idx), dst);
          continue;
        }
        size_t out = 0;
        for (size_t snp = 0; snp < chr.snp_ct; ++snp) {
          if (keep[chr.first_snp + snp]) SetBit(dst, out++, GetBit(src, snp));
        }
      }
    }
  }
}

}  // namespace sim

#endif  // TOLVANE_TOOLS_SIM_FOUNDERS_H
