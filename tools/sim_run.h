// The whole simulation: map, pedigree, founders, meioses, chips and typing in
// memory (Simulate), then the files (WriteDataSet). Each step draws from its
// own random stream of the seed, so equal settings give identical files.
#ifndef TOLVANE_TOOLS_SIM_RUN_H
#define TOLVANE_TOOLS_SIM_RUN_H

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/sim_config.h"
#include "tools/sim_files.h"
#include "tools/sim_founders.h"
#include "tools/sim_haplotypes.h"
#include "tools/sim_map.h"
#include "tools/sim_meiosis.h"
#include "tools/sim_output.h"
#include "tools/sim_pedigree.h"
#include "tools/sim_random.h"

namespace sim {

// Result of Simulate. It holds the map after filtering, the pedigree, and haplotypes for every
// animal sized to the kept SNPs. dropped_snp_ct counts the candidates that were removed.
struct SimPopulation {
  SimMap map;
  SimPedigree pedigree;
  HaplotypeStore haplotypes;
  size_t dropped_snp_ct = 0;  // monomorphic in the founders
};

// The order of steps matters. BuildPedigree runs before DrawFounders because DrawFounders needs
// the pedigree. The store of all animals can only be sized once the filtered map exists. The bits
// are copied in before TransmitHaplotypes reads them.
inline SimPopulation Simulate(const SimConfig& cfg) {
  SimPopulation pop;
  // Each step gets its own stream, so extra draws in one step never shift the draws of another.
  SimRng map_rng(cfg.seed, kStreamMap);
  SimRng founder_rng(cfg.seed, kStreamFounders);
  SimRng ped_rng(cfg.seed, kStreamPedigree);
  SimRng meiosis_rng(cfg.seed, kStreamMeiosis);
  SimRng chip_rng(cfg.seed, kStreamChips);

  SimMap candidates = DrawCandidateMap(cfg, map_rng);
  pop.pedigree = BuildPedigree(cfg, ped_rng);
  const HaplotypeStore founders = DrawFounders(candidates, pop.pedigree, cfg, founder_rng);
  const std::vector<char> keep = PolymorphicInFounders(candidates, pop.pedigree, founders);
  // The map is copied, not moved. CopyKeptFounderBits still needs candidates in their unfiltered
  // layout to match founders against keep.
  pop.map = candidates;
  KeepSnps(pop.map, keep);
  // For example, 1000 candidates with 40 not kept give a map of 960 SNPs and a dropped count of
  // 40.
  pop.dropped_snp_ct = candidates.SnpCount() - pop.map.SnpCount();

  std::vector<size_t> snp_cts;
  for (const SimChromosome& chr : pop.map.chromosomes) snp_cts.push_back(chr.snp_ct);
  // Rows for every animal, not only the founders, with one block per chromosome sized to its kept
  // SNP count.
  pop.haplotypes = HaplotypeStore(pop.pedigree.animals.size(), snp_cts);
  CopyKeptFounderBits(candidates, keep, founders, pop.haplotypes);
  TransmitHaplotypes(pop.map, pop.pedigree, meiosis_rng, pop.haplotypes);

  // AssignChips and AssignTyping share chip_rng, so swapping these two calls changes both results.
  AssignChips(pop.map, cfg, chip_rng);
  AssignTyping(pop.pedigree, cfg, pop.map.ChipCount(), chip_rng);
  // ped_rng continues after BuildPedigree's draws, so any change to the pedigree step also shifts
  // what RecordPedigree draws.
  RecordPedigree(pop.pedigree, cfg, ped_rng);
  return pop;
}

struct DataSetSummary {
  std::vector<CallStats> calls;  // per chip, entry 0 unused
  std::vector<std::string> genotype_files;
};

// Writes every file into cfg.out_dir (created when missing).
inline DataSetSummary WriteDataSet(const SimConfig& cfg, const SimPopulation& pop) {
  std::error_code ec;
  std::filesystem::create_directories(cfg.out_dir, ec);
  if (ec) throw std::runtime_error("cannot create " + cfg.out_dir + ": " + ec.message());
  DataSetSummary summary;
  WriteSnpMap(JoinPath(cfg.out_dir, kSnpMapFile), pop.map);
  WritePedigree(JoinPath(cfg.out_dir, kPedigreeFile), pop.pedigree);
  // Fills summary.genotype_files through the reference and returns the call statistics indexed by
  // chip number.
  summary.calls = WriteGenotypeFiles(cfg.out_dir, cfg, pop.map, pop.pedigree, pop.haplotypes,
                                     summary.genotype_files);
  // Checked before the control file is written, because that file lists the genotype files. Files
  // already written stay in the folder.
  if (summary.genotype_files.empty()) throw std::runtime_error("no animal is genotyped");
  WriteControlFile(JoinPath(cfg.out_dir, cfg.ctr_name), cfg, pop.map, summary.genotype_files);
  WriteTruthPedigree(JoinPath(cfg.out_dir, kTruthPedigreeFile), pop.pedigree);
  WriteTruthHaplotypes(JoinPath(cfg.out_dir, kTruthHaplotypesFile), pop.map, pop.pedigree,
                       pop.haplotypes);
  return summary;
}

// A few lines on what was made, for the screen.
inline std::string DescribeDataSet(const SimConfig& cfg, const SimPopulation& pop,
                                   const DataSetSummary& summary) {
  // Founders are animals of cohort 0, and chip 0 means not genotyped. A wrong sire is counted only
  // when a sire was recorded. Unknown parents are counted per missing parent of a non-founder, so
  // one animal can add 2.
  const SimPedigree& ped = pop.pedigree;
  size_t founders = 0, untyped = 0, wrong_sires = 0, unknown_parents = 0;
  for (const SimAnimal& a : ped.animals) {
    founders += a.cohort == 0;
    untyped += a.chip == 0;
    wrong_sires += a.rec_sire != kUnknown && a.rec_sire != a.sire;
    unknown_parents +=
        (a.cohort > 0 && a.rec_sire == kUnknown) + (a.cohort > 0 && a.rec_dam == kUnknown);
  }
  // snprintf truncates any line longer than 255 characters, such as one with a long output path,
  // instead of overflowing.
  char buf[256];
  std::string text;
  std::snprintf(buf, sizeof buf, "Preset %s, seed %llu, written to %s\n", cfg.preset.c_str(),
                static_cast<unsigned long long>(cfg.seed), cfg.out_dir.c_str());
  text += buf;
  std::snprintf(buf, sizeof buf, "Chromosomes : %zu%s\n", pop.map.chromosomes.size(),
                cfg.sex_chromosome ? " (the last is the sex chromosome)" : "");
  text += buf;
  std::snprintf(buf, sizeof buf, "SNPs        : %zu (%zu monomorphic in the founders dropped)\n",
                pop.map.SnpCount(), pop.dropped_snp_ct);
  text += buf;
  std::snprintf(buf, sizeof buf, "Animals     : %zu (%zu founders, %zu not genotyped)\n",
                ped.animals.size(), founders, untyped);
  text += buf;
  std::snprintf(buf, sizeof buf, "Pedigree    : %zu wrong sires, %zu unknown parents recorded\n",
                wrong_sires, unknown_parents);
  text += buf;
  // Chips are numbered from 1. Both summary.calls and chip_snps are indexed by chip number, so
  // entry 0 is skipped.
  for (int chip = 1; chip <= pop.map.ChipCount(); ++chip) {
    const CallStats& s = summary.calls[static_cast<size_t>(chip)];
    std::snprintf(buf, sizeof buf,
                  "Chip %-2d     : %zu SNPs, %llu animals, %llu missing and %llu wrong calls\n",
                  chip, pop.map.chip_snps[static_cast<size_t>(chip)].size(),
                  static_cast<unsigned long long>(s.animal_ct),
                  static_cast<unsigned long long>(s.missing_ct),
                  static_cast<unsigned long long>(s.error_ct));
    text += buf;
  }
  return text;
}

}  // namespace sim

#endif  // TOLVANE_TOOLS_SIM_RUN_H
