// The simulated SNP map: chromosomes, SNP positions and names, and the chips.
// Chip 1 carries every SNP in map order; each low-density chip carries an
// evenly spread subset, ordered on the chip by SNP name as vendors do, so its
// order differs from the map order.
#ifndef TOLVANE_TOOLS_SIM_MAP_H
#define TOLVANE_TOOLS_SIM_MAP_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sim_config.h"
#include "tools/sim_random.h"

namespace sim {

struct SimChromosome {
  int number = 0;       // as written in the SNP info file
  bool is_sex = false;  // males carry one copy
  double length_mb = 0;
  size_t first_snp = 0;  // snp_idx of its first SNP
  size_t snp_ct = 0;
};

struct SimMap {
  std::vector<SimChromosome> chromosomes;
  // Per snp_idx (map order: chromosome, then position).
  std::vector<size_t> chr_idx;
  std::vector<int64_t> position;
  std::vector<std::string> name;
  // Chips 1..ChipCount(); entry 0 unused.
  // chip_order[chip][snp_idx]: 1-based place on the chip, 0 when not on it.
  std::vector<std::vector<int>> chip_order;
  // chip_snps[chip][chip_snp_idx]: snp_idx of the SNP at that place.
  std::vector<std::vector<size_t>> chip_snps;

  size_t SnpCount() const { return position.size(); }
  int ChipCount() const { return chip_order.empty() ? 0 : static_cast<int>(chip_order.size()) - 1; }
};

inline std::string SnpName(int chr_number, int64_t position) {
  return "s" + std::to_string(chr_number) + "_" + std::to_string(position);
}

// Distinct positions drawn uniformly on [1, length_bp], ascending.
// count <= length_bp / 2 (checked by ValidateConfig), so the top-up loop ends.
inline std::vector<int64_t> DrawPositions(size_t count, int64_t length_bp, SimRng& rng) {
  std::vector<int64_t> pos;
  while (pos.size() < count) {
    while (pos.size() < count)
      pos.push_back(1 + static_cast<int64_t>(rng.Below(static_cast<uint64_t>(length_bp))));
    std::sort(pos.begin(), pos.end());
    pos.erase(std::unique(pos.begin(), pos.end()), pos.end());
  }
  return pos;
}

// The map before monomorphic SNPs are dropped: the autosomes share snp_ct
// (the first ones take the remainder), the sex chromosome comes last with
// as many SNPs as one autosome. No chips yet.
inline SimMap DrawCandidateMap(const SimConfig& cfg, SimRng& rng) {
  SimMap map;
  const int64_t length_bp = static_cast<int64_t>(cfg.chromosome_mb * 1.0e6);
  const int total_chr = cfg.chromosome_ct + (cfg.sex_chromosome ? 1 : 0);
  for (int c = 0; c < total_chr; ++c) {
    SimChromosome chr;
    chr.is_sex = c == cfg.chromosome_ct;
    chr.number = chr.is_sex ? SexChromosomeNumber(cfg) : c + 1;
    chr.length_mb = cfg.chromosome_mb;
    chr.first_snp = map.SnpCount();
    chr.snp_ct = static_cast<size_t>(cfg.snp_ct / cfg.chromosome_ct);
    if (!chr.is_sex && c < cfg.snp_ct % cfg.chromosome_ct) ++chr.snp_ct;
    for (int64_t p : DrawPositions(chr.snp_ct, length_bp, rng)) {
      map.chr_idx.push_back(static_cast<size_t>(c));
      map.position.push_back(p);
      map.name.push_back(SnpName(chr.number, p));
    }
    map.chromosomes.push_back(chr);
  }
  return map;
}

// Keeps the SNPs whose keep flag (per snp_idx) is set, in order, and updates
// the chromosome table. Must run before the chips are assigned. A chromosome
// may end with no SNP; the writers then leave it out.
inline void KeepSnps(SimMap& map, const std::vector<char>& keep) {
  SimMap kept;
  kept.chromosomes = map.chromosomes;
  for (SimChromosome& chr : kept.chromosomes) chr.snp_ct = 0;
  for (size_t snp_idx = 0; snp_idx < map.SnpCount(); ++snp_idx) {
    if (!keep[snp_idx]) continue;
    kept.chr_idx.push_back(map.chr_idx[snp_idx]);
    kept.position.push_back(map.position[snp_idx]);
    kept.name.push_back(map.name[snp_idx]);
    ++kept.chromosomes[map.chr_idx[snp_idx]].snp_ct;
  }
  size_t first = 0;
  for (SimChromosome& chr : kept.chromosomes) {
    chr.first_snp = first;
    first += chr.snp_ct;
  }
  map = std::move(kept);
}

// Evenly spread share of one chromosome's SNPs (at least one when the
// chromosome has any): places floor((i + u) * n / m) for a random offset u.
inline std::vector<size_t> EvenSubset(const SimChromosome& chr, double share, SimRng& rng) {
  std::vector<size_t> picked;
  if (chr.snp_ct == 0) return picked;
  size_t m = static_cast<size_t>(static_cast<double>(chr.snp_ct) * share + 0.5);
  m = std::max<size_t>(1, std::min(m, chr.snp_ct));
  const double step = static_cast<double>(chr.snp_ct) / static_cast<double>(m);
  const double offset = rng.Uniform();
  for (size_t i = 0; i < m; ++i) {
    size_t place = static_cast<size_t>((static_cast<double>(i) + offset) * step);
    if (place >= chr.snp_ct) place = chr.snp_ct - 1;
    if (picked.empty() || picked.back() != chr.first_snp + place)
      picked.push_back(chr.first_snp + place);
  }
  return picked;
}

// Sets chip_order and chip_snps: chip 1 every SNP in map order, then one
// chip per low-density share, each ordered by SNP name.
inline void AssignChips(SimMap& map, const SimConfig& cfg, SimRng& rng) {
  const int chip_ct = 1 + static_cast<int>(cfg.ld_chip_shares.size());
  map.chip_order.assign(static_cast<size_t>(chip_ct) + 1, std::vector<int>(map.SnpCount(), 0));
  map.chip_snps.assign(static_cast<size_t>(chip_ct) + 1, std::vector<size_t>());
  for (size_t snp_idx = 0; snp_idx < map.SnpCount(); ++snp_idx) map.chip_snps[1].push_back(snp_idx);
  for (int chip = 2; chip <= chip_ct; ++chip) {
    std::vector<size_t>& snps = map.chip_snps[static_cast<size_t>(chip)];
    for (const SimChromosome& chr : map.chromosomes) {
      const std::vector<size_t> part =
          EvenSubset(chr, cfg.ld_chip_shares[static_cast<size_t>(chip - 2)], rng);
      snps.insert(snps.end(), part.begin(), part.end());
    }
    std::sort(snps.begin(), snps.end(),
              [&map](size_t a, size_t b) { return map.name[a] < map.name[b]; });
  }
  for (int chip = 1; chip <= chip_ct; ++chip) {
    const std::vector<size_t>& snps = map.chip_snps[static_cast<size_t>(chip)];
    for (size_t chip_snp_idx = 0; chip_snp_idx < snps.size(); ++chip_snp_idx) {
      map.chip_order[static_cast<size_t>(chip)][snps[chip_snp_idx]] =
          static_cast<int>(chip_snp_idx) + 1;
    }
  }
}

// Positions of one chromosome's SNPs, ascending.
inline std::vector<int64_t> ChromosomePositions(const SimMap& map, size_t chr_idx) {
  const SimChromosome& chr = map.chromosomes[chr_idx];
  return std::vector<int64_t>(
      map.position.begin() + static_cast<std::ptrdiff_t>(chr.first_snp),
      map.position.begin() + static_cast<std::ptrdiff_t>(chr.first_snp + chr.snp_ct));
}

}  // namespace sim

#endif  // TOLVANE_TOOLS_SIM_MAP_H
