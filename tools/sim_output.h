// Writes a simulated data set: the program's inputs (SNP info file, pedigree,
// one genotype file per chip, a control file) and the truth (true parents and
// phased haplotypes). Formats are described in tools/README.md.
#ifndef TOLVANE_TOOLS_SIM_OUTPUT_H
#define TOLVANE_TOOLS_SIM_OUTPUT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/sim_config.h"
#include "tools/sim_files.h"
#include "tools/sim_founders.h"
#include "tools/sim_haplotypes.h"
#include "tools/sim_map.h"
#include "tools/sim_pedigree.h"
#include "tools/sim_random.h"

namespace sim {

// Turns a pair of haplotype rows into one character per SNP: table[2 * p + m]
// for paternal allele p and maternal allele m; four SNPs per table look-up.
class CodeRenderer {
 public:
  explicit CodeRenderer(const char (&table)[5]) {
    for (int idx = 0; idx < 256; ++idx) {
      for (int j = 0; j < 4; ++j)
        lut_[idx][j] = table[2 * ((idx >> (4 + j)) & 1) + ((idx >> j) & 1)];
    }
  }

  // Writes WordCount(snp_ct) * 64 characters to out, the first snp_ct of them
  // meaningful. paternal may be null: allele 1 everywhere.
  void Render(const uint64_t* paternal, const uint64_t* maternal, size_t snp_ct, char* out) const {
    const size_t word_ct = WordCount(snp_ct);
    for (size_t w = 0; w < word_ct; ++w) {
      const uint64_t p = paternal != nullptr ? paternal[w] : 0;
      const uint64_t m = maternal[w];
      for (int nib = 0; nib < 16; ++nib) {
        const unsigned idx =
            static_cast<unsigned>((((p >> (4 * nib)) & 15) << 4) | ((m >> (4 * nib)) & 15));
        std::memcpy(out + 64 * w + 4 * static_cast<size_t>(nib), lut_[idx], 4);
      }
    }
  }

 private:
  char lut_[256][4];
};

// One character per SNP of the map for one animal, in map order.
// kTruthCodes: 0 = 1|1, 2 = 2|2, 3 = 1|2, 4 = 2|1 (paternal|maternal); a male's
// sex chromosome 8 or 9 (maternal allele 1 or 2 only). kGenotypeCodes: count
// of allele 2 (0, 1, 2); a male's sex chromosome 0 or 2.
enum class LineKind { kTruthCodes, kGenotypeCodes };

class AnimalLineWriter {
 public:
  AnimalLineWriter(const SimMap& map, const HaplotypeStore& store)
      : map_(map),
        store_(store),
        truth_("0342"),
        truth_male_x_("89??"),
        geno_("0112"),
        geno_male_x_("02??") {}

  // Returns a pointer to map.SnpCount() characters, valid until the next call.
  const char* Line(const SimAnimal& animal, size_t animal_idx, LineKind kind) {
    buf_.resize(map_.SnpCount() + 64);
    for (size_t chr_idx = 0; chr_idx < map_.chromosomes.size(); ++chr_idx) {
      const SimChromosome& chr = map_.chromosomes[chr_idx];
      if (chr.snp_ct == 0) continue;
      const bool hemizygous = !HasPaternalCopy(chr, animal);
      const CodeRenderer& r = kind == LineKind::kTruthCodes ? (hemizygous ? truth_male_x_ : truth_)
                                                            : (hemizygous ? geno_male_x_ : geno_);
      const uint64_t* paternal = hemizygous ? nullptr : store_.Row(chr_idx, animal_idx, kPaternal);
      r.Render(paternal, store_.Row(chr_idx, animal_idx, kMaternal), chr.snp_ct,
               buf_.data() + chr.first_snp);
    }
    return buf_.data();
  }

 private:
  const SimMap& map_;
  const HaplotypeStore& store_;
  CodeRenderer truth_, truth_male_x_, geno_, geno_male_x_;
  std::vector<char> buf_;
};

// Calls written for one chip.
struct CallStats {
  uint64_t animal_ct = 0;
  uint64_t call_ct = 0;
  uint64_t missing_ct = 0;
  uint64_t error_ct = 0;  // non-missing calls that differ from the true genotype
};

inline std::string ParentId(const SimPedigree& ped, int animal_idx) {
  return animal_idx == kUnknown ? "0" : ped.animals[static_cast<size_t>(animal_idx)].id;
}

// SNP info file: a header, then name, chromosome, position and the SNP's
// 1-based place on each chip (0 = not on it), one line per SNP in map order.
inline void WriteSnpMap(const std::string& path, const SimMap& map) {
  OutFile out(path);
  std::string line = "SNP_Name Chr Position";
  for (int chip = 1; chip <= map.ChipCount(); ++chip) line += " chip_" + std::to_string(chip);
  out.Write(line + "\n");
  for (size_t snp_idx = 0; snp_idx < map.SnpCount(); ++snp_idx) {
    line = map.name[snp_idx] + " " + std::to_string(map.chromosomes[map.chr_idx[snp_idx]].number) +
           " " + std::to_string(map.position[snp_idx]);
    for (int chip = 1; chip <= map.ChipCount(); ++chip) {
      line += " " + std::to_string(map.chip_order[static_cast<size_t>(chip)][snp_idx]);
    }
    out.Write(line + "\n");
  }
  out.Close();
}

// Pedigree file: a header, then animal, recorded sire, recorded dam and sex
// (M or F), "0" for an unknown parent, in birth order.
inline void WritePedigree(const std::string& path, const SimPedigree& ped) {
  OutFile out(path);
  out.Write("ID Sire Dam Sex\n");
  for (const SimAnimal& a : ped.animals) {
    out.Write(a.id + " " + ParentId(ped, a.rec_sire) + " " + ParentId(ped, a.rec_dam) + " " +
              a.sex + "\n");
  }
  out.Close();
}

// Truth pedigree: true and recorded parents, cohort and genotyping chip.
inline void WriteTruthPedigree(const std::string& path, const SimPedigree& ped) {
  OutFile out(path);
  out.Write("ID Sex Cohort Sire Dam RecordedSire RecordedDam Chip\n");
  for (const SimAnimal& a : ped.animals) {
    out.Write(a.id + " " + a.sex + " " + std::to_string(a.cohort) + " " + ParentId(ped, a.sire) +
              " " + ParentId(ped, a.dam) + " " + ParentId(ped, a.rec_sire) + " " +
              ParentId(ped, a.rec_dam) + " " + std::to_string(a.chip) + "\n");
  }
  out.Close();
}

// Truth haplotypes: a header, then per animal its identifier and one phased
// code per SNP of the SNP info file, in its line order.
inline void WriteTruthHaplotypes(const std::string& path, const SimMap& map, const SimPedigree& ped,
                                 const HaplotypeStore& store) {
  OutFile out(path);
  out.Write("ID Haplotypes\n");
  AnimalLineWriter lines(map, store);
  for (size_t a = 0; a < ped.animals.size(); ++a) {
    out.Write(ped.animals[a].id + " ");
    out.Write(lines.Line(ped.animals[a], a, LineKind::kTruthCodes), map.SnpCount());
    out.Write("\n", 1);
  }
  out.Close();
}

// Spoils one chip line in place: each call becomes a wrong genotype with
// probability error_rate, then missing ('5') with probability missing_rate.
// Adds the outcome to stats.
inline void SpoilCalls(std::string& line, const SimConfig& cfg, SimRng& rng, CallStats& stats) {
  const uint64_t n = line.size();
  const std::string truth = line;
  for (uint64_t k = rng.GeometricGap(cfg.error_rate); k < n;
       k = StepPast(k, rng.GeometricGap(cfg.error_rate))) {
    const int g = line[k] - '0';
    line[k] = static_cast<char>('0' + (g + 1 + static_cast<int>(rng.Below(2))) % 3);
    ++stats.error_ct;
  }
  for (uint64_t k = rng.GeometricGap(cfg.missing_rate); k < n;
       k = StepPast(k, rng.GeometricGap(cfg.missing_rate))) {
    if (line[k] != truth[k]) --stats.error_ct;
    line[k] = '5';
    ++stats.missing_ct;
  }
  stats.call_ct += n;
}

// One genotype file per chip with animals: a header, then identifier, chip
// and the calls in the chip's order. Returns the stats per chip (entry 0
// unused) and the file names written, in chip order.
inline std::vector<CallStats> WriteGenotypeFiles(const std::string& dir, const SimConfig& cfg,
                                                 const SimMap& map, const SimPedigree& ped,
                                                 const HaplotypeStore& store,
                                                 std::vector<std::string>& file_names) {
  SimRng rng(cfg.seed, kStreamCalls);
  std::vector<CallStats> stats(static_cast<size_t>(map.ChipCount()) + 1);
  AnimalLineWriter lines(map, store);
  std::string chip_line;
  for (int chip = 1; chip <= map.ChipCount(); ++chip) {
    bool any = false;
    for (const SimAnimal& a : ped.animals) any = any || a.chip == chip;
    if (!any) continue;
    const std::vector<size_t>& snps = map.chip_snps[static_cast<size_t>(chip)];
    file_names.push_back(GenotypeFileName(chip));
    OutFile out(JoinPath(dir, file_names.back()));
    out.Write("ID Chip Calls\n");
    for (size_t a = 0; a < ped.animals.size(); ++a) {
      if (ped.animals[a].chip != chip) continue;
      const char* full = lines.Line(ped.animals[a], a, LineKind::kGenotypeCodes);
      chip_line.resize(snps.size());
      for (size_t chip_snp_idx = 0; chip_snp_idx < snps.size(); ++chip_snp_idx) {
        chip_line[chip_snp_idx] = full[snps[chip_snp_idx]];
      }
      SpoilCalls(chip_line, cfg, rng, stats[static_cast<size_t>(chip)]);
      ++stats[static_cast<size_t>(chip)].animal_ct;
      out.Write(ped.animals[a].id + " " + std::to_string(chip) + " " + chip_line + "\n");
    }
    out.Close();
  }
  return stats;
}

// The settings that reproduce a data set, as tolvane_sim options.
inline std::string SettingsLine(const SimConfig& cfg) {
  auto num = [](double x) {  // shortest text that reads back as x
    char buf[40];
    for (int digits = 6; digits <= 17; ++digits) {
      std::snprintf(buf, sizeof buf, "%.*g", digits, x);
      if (std::strtod(buf, nullptr) == x) break;
    }
    return std::string(buf);
  };
  std::string shares;
  for (double share : cfg.ld_chip_shares) shares += (shares.empty() ? "" : ",") + num(share);
  return "--seed " + std::to_string(cfg.seed) + " --animals " + std::to_string(cfg.animal_ct) +
         " --generations " + std::to_string(cfg.generation_ct) + " --chromosomes " +
         std::to_string(cfg.chromosome_ct) + " --chromosome-mb " + num(cfg.chromosome_mb) +
         " --snps " + std::to_string(cfg.snp_ct) + (cfg.sex_chromosome ? " --sex-chromosome" : "") +
         " --ld-chips " + shares + " --missing " + num(cfg.missing_rate) + " --errors " +
         num(cfg.error_rate) + " --wrong-sires " + num(cfg.wrong_sire_rate) +
         " --unknown-parents " + num(cfg.unknown_parent_rate) + " --untyped " +
         num(cfg.untyped_share) + " --old-hd " + num(cfg.old_hd_share) + " --young-hd " +
         num(cfg.young_hd_share) + " --ancestral " + std::to_string(cfg.ancestral_ct) +
         " --switch-rate " + num(cfg.switch_per_mb) + " --mutation " + num(cfg.mutation_rate);
}

// The control file that runs the program on the data set from its folder.
inline void WriteControlFile(const std::string& path, const SimConfig& cfg, const SimMap& map,
                             const std::vector<std::string>& genotype_files) {
  std::string text =
      "// Simulated population, written by tolvane_sim with\n// " + SettingsLine(cfg) + "\n";
  text += "title = \"Simulated population, seed " + std::to_string(cfg.seed) + "\";\n";
  text += "ped_file = \"" + std::string(kPedigreeFile) + "\";\n";
  text += "genotype_file =";
  for (const std::string& name : genotype_files) text += " \"" + name + "\"";
  text += ";\n";
  text += "snp_info_file = \"" + std::string(kSnpMapFile) + "\"";
  for (const SimChromosome& chr : map.chromosomes) {
    if (chr.is_sex && chr.snp_ct > 0) text += " /chrx = " + std::to_string(chr.number);
  }
  text += ";\n";
  text += "output_folder = \"" + cfg.output_folder + "\";\n";
  text += "add_ungen;\n";
  OutFile out(path);
  out.Write(text);
  out.Close();
}

}  // namespace sim

#endif  // TOLVANE_TOOLS_SIM_OUTPUT_H
