// Settings of the population simulator: the presets, the command line and the
// checks that keep every setting inside what the program's readers accept.
#ifndef TOLVANE_TOOLS_SIM_CONFIG_H
#define TOLVANE_TOOLS_SIM_CONFIG_H

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/sim_files.h"

namespace sim {

struct SimConfig {
  std::string preset = "small";
  uint64_t seed = 1;

  // Genome. SNPs are spread evenly over the autosomes; the sex chromosome, on
  // request, gets as many as one autosome on top of them.
  int chromosome_ct = 2;
  double chromosome_mb = 60.0;
  int snp_ct = 3000;
  bool sex_chromosome = false;
  int ancestral_ct = 20;         // K ancestral haplotypes of the founder mosaic
  double switch_per_mb = 2.0;    // rate at which a founder haplotype changes source
  double mutation_rate = 0.005;  // founder alleles flipped after copying

  // Pedigree: founders, then generation_ct cohorts of calves.
  int animal_ct = 300;
  int generation_ct = 4;
  int sires_per_generation = 0;  // 0: derived from animal_ct
  int founder_dam_ct = 0;        // 0: derived from animal_ct

  // Chips: chip 1 carries every SNP, chips 2.. the given shares of the SNPs.
  std::vector<double> ld_chip_shares = {0.1};
  double untyped_share = 0.15;  // animals that are not sires left ungenotyped
  double old_hd_share = 0.7;    // typed older animals on the high-density chip
  double young_hd_share = 0.1;  // typed young animals on the high-density chip
  double missing_rate = 0.01;
  double error_rate = 0.001;

  // Pedigree errors of the recorded pedigree.
  double wrong_sire_rate = 0.02;
  double unknown_parent_rate = 0.03;

  // Files.
  std::string out_dir;
  std::string ctr_name = "run.ctr";
  std::string output_folder = "run_output";
};

// Sets the genome, pedigree and chip sizes of a named preset; false when the
// name is unknown. Rates and file names keep their values.
inline bool ApplyPreset(const std::string& name, SimConfig& cfg) {
  struct Preset {
    const char* name;
    int animal_ct, generation_ct, chromosome_ct;
    double chromosome_mb;
    int snp_ct;
    std::vector<double> ld_chip_shares;
  };
  const Preset presets[] = {
      {"small", 300, 4, 2, 60.0, 3000, {0.1}},
      {"medium", 3000, 5, 5, 80.0, 25000, {0.2, 0.05}},
      {"large", 20000, 6, 10, 100.0, 100000, {0.1, 0.03}},
  };
  for (const Preset& p : presets) {
    if (name != p.name) continue;
    cfg.preset = p.name;
    cfg.animal_ct = p.animal_ct;
    cfg.generation_ct = p.generation_ct;
    cfg.chromosome_ct = p.chromosome_ct;
    cfg.chromosome_mb = p.chromosome_mb;
    cfg.snp_ct = p.snp_ct;
    cfg.ld_chip_shares = p.ld_chip_shares;
    return true;
  }
  return false;
}

// Number of sires in use per cohort: few, each used widely.
inline int SiresPerGeneration(const SimConfig& cfg) {
  if (cfg.sires_per_generation > 0) return cfg.sires_per_generation;
  const int derived =
      static_cast<int>(std::lround(std::sqrt(static_cast<double>(cfg.animal_ct)) / 2.0));
  return derived < 3 ? 3 : derived;
}

inline int FounderDamCount(const SimConfig& cfg) {
  if (cfg.founder_dam_ct > 0) return cfg.founder_dam_ct;
  const int derived = static_cast<int>(std::lround(cfg.animal_ct * 0.125));
  return derived < 4 ? 4 : derived;
}

// Chromosome number of the sex chromosome: 30 as in cattle, or after the
// autosomes when there are 30 or more of them.
inline int SexChromosomeNumber(const SimConfig& cfg) {
  return cfg.chromosome_ct < 30 ? 30 : cfg.chromosome_ct + 1;
}

// Throws std::invalid_argument naming the first setting out of range.
inline void ValidateConfig(const SimConfig& cfg) {
  auto require = [](bool ok, const std::string& what) {
    if (!ok) throw std::invalid_argument(what);
  };
  auto is_share = [](double x) { return x >= 0.0 && x <= 1.0; };
  require(!cfg.out_dir.empty(), "an output directory (--out) is required");
  require(cfg.chromosome_ct >= 1 && cfg.chromosome_ct <= 99, "chromosomes must be 1 to 99");
  require(cfg.chromosome_mb >= 1.0 && cfg.chromosome_mb <= 2000.0,
          "chromosome length must be 1 to 2000 Mb");
  require(cfg.snp_ct >= cfg.chromosome_ct, "at least one SNP per chromosome is needed");
  require(cfg.snp_ct <= 5000000, "at most 5,000,000 SNPs");
  require(static_cast<double>(cfg.snp_ct) / cfg.chromosome_ct <= cfg.chromosome_mb * 1.0e6 / 2.0,
          "too many SNPs for the chromosome length");
  require(cfg.ancestral_ct >= 4 && cfg.ancestral_ct <= 64, "ancestral haplotypes must be 4 to 64");
  require(cfg.switch_per_mb > 0.0, "the switch rate must be above 0");
  require(cfg.mutation_rate >= 0.0 && cfg.mutation_rate <= 0.5,
          "the mutation rate must be 0 to 0.5");
  require(cfg.generation_ct >= 1 && cfg.generation_ct <= 50, "generations must be 1 to 50");
  require(cfg.animal_ct >= 1 && cfg.animal_ct <= 999999, "animals must be at most 999,999");
  require(cfg.animal_ct > SiresPerGeneration(cfg) + FounderDamCount(cfg) + cfg.generation_ct,
          "too few animals for the founders and generations");
  require(!cfg.ld_chip_shares.empty() && cfg.ld_chip_shares.size() <= 9,
          "one to nine low-density chips");
  for (double share : cfg.ld_chip_shares) {
    require(share > 0.0 && share < 1.0, "low-density chip shares must be above 0 and below 1");
  }
  require(is_share(cfg.untyped_share) && is_share(cfg.old_hd_share) && is_share(cfg.young_hd_share),
          "typing shares must be 0 to 1");
  require(is_share(cfg.missing_rate) && is_share(cfg.error_rate), "call rates must be 0 to 1");
  require(is_share(cfg.wrong_sire_rate) && is_share(cfg.unknown_parent_rate),
          "pedigree error rates must be 0 to 1");
  require(!cfg.ctr_name.empty() && !cfg.output_folder.empty(), "file names must not be empty");
  // The control file holds the output folder between double quotes on one
  // line, and must not take the place of a file of the data set.
  require(cfg.output_folder.find_first_of("\"\n\r") == std::string::npos,
          "the output folder name must not hold a double quote or a line break");
  std::vector<std::string> data_files = {kSnpMapFile, kPedigreeFile, kTruthPedigreeFile,
                                         kTruthHaplotypesFile};
  for (size_t chip = 1; chip <= cfg.ld_chip_shares.size() + 1; ++chip)
    data_files.push_back(GenotypeFileName(static_cast<int>(chip)));
  for (const std::string& name : data_files)
    require(cfg.ctr_name != name, "the control file cannot be named " + name);
}

inline const char* SimUsage() {
  return "usage: tolvane_sim --out DIR [options]\n"
         "  --preset small|medium|large   sizes to start from (default small)\n"
         "  --seed N                      random seed (default 1)\n"
         "  --animals N --generations N   pedigree size and calf cohorts\n"
         "  --chromosomes N --chromosome-mb MB --snps N\n"
         "  --sex-chromosome              add a sex chromosome (males hemizygous)\n"
         "  --ld-chips S[,S]              SNP shares of the low-density chips\n"
         "  --missing R --errors R        missing-call and genotyping-error rates\n"
         "  --wrong-sires R --unknown-parents R   pedigree error rates\n"
         "  --untyped R                   share of non-sires left ungenotyped\n"
         "  --old-hd R --young-hd R       shares of typed older and younger non-sires\n"
         "                                on the high-density chip\n"
         "  --ancestral K --switch-rate R --mutation R   founder haplotype model\n"
         "  --ctr NAME --output-folder NAME   control file and the run's folder\n";
}

namespace config_detail {

inline double ParseDouble(const std::string& option, const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value)) {
    throw std::invalid_argument(option + " expects a number, got \"" + text + "\"");
  }
  return value;
}

inline long long ParseInteger(const std::string& option, const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0) {
    throw std::invalid_argument(option + " expects an integer, got \"" + text + "\"");
  }
  return value;
}

inline int ParseInt(const std::string& option, const std::string& text) {
  const long long value = ParseInteger(option, text);
  if (value < -2147483647LL || value > 2147483647LL)
    throw std::invalid_argument(option + " is out of range");
  return static_cast<int>(value);
}

inline std::vector<double> ParseShares(const std::string& option, const std::string& text) {
  std::vector<double> shares;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    shares.push_back(ParseDouble(option, text.substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return shares;
}

}  // namespace config_detail

// Reads the command line (argv[1..]) into a configuration: the preset first,
// wherever it stands, then every other option over it. Throws
// std::invalid_argument on an unknown option, a missing value or a bad number.
inline SimConfig ParseSimArgs(const std::vector<std::string>& args) {
  using namespace config_detail;
  SimConfig cfg;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--preset" && !ApplyPreset(args[i + 1], cfg)) {
      throw std::invalid_argument("unknown preset \"" + args[i + 1] + "\"");
    }
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& opt = args[i];
    if (opt == "--sex-chromosome") {
      cfg.sex_chromosome = true;
      continue;
    }
    if (i + 1 >= args.size()) throw std::invalid_argument("option " + opt + " needs a value");
    const std::string& val = args[++i];
    if (opt == "--preset") {
      // applied above
    } else if (opt == "--out") {
      cfg.out_dir = val;
    } else if (opt == "--seed") {
      const long long seed = ParseInteger(opt, val);
      if (seed < 0) throw std::invalid_argument("--seed must not be negative");
      cfg.seed = static_cast<uint64_t>(seed);
    } else if (opt == "--animals") {
      cfg.animal_ct = ParseInt(opt, val);
    } else if (opt == "--generations") {
      cfg.generation_ct = ParseInt(opt, val);
    } else if (opt == "--chromosomes") {
      cfg.chromosome_ct = ParseInt(opt, val);
    } else if (opt == "--chromosome-mb") {
      cfg.chromosome_mb = ParseDouble(opt, val);
    } else if (opt == "--snps") {
      cfg.snp_ct = ParseInt(opt, val);
    } else if (opt == "--ld-chips") {
      cfg.ld_chip_shares = ParseShares(opt, val);
    } else if (opt == "--missing") {
      cfg.missing_rate = ParseDouble(opt, val);
    } else if (opt == "--errors") {
      cfg.error_rate = ParseDouble(opt, val);
    } else if (opt == "--wrong-sires") {
      cfg.wrong_sire_rate = ParseDouble(opt, val);
    } else if (opt == "--unknown-parents") {
      cfg.unknown_parent_rate = ParseDouble(opt, val);
    } else if (opt == "--untyped") {
      cfg.untyped_share = ParseDouble(opt, val);
    } else if (opt == "--old-hd") {
      cfg.old_hd_share = ParseDouble(opt, val);
    } else if (opt == "--young-hd") {
      cfg.young_hd_share = ParseDouble(opt, val);
    } else if (opt == "--ancestral") {
      cfg.ancestral_ct = ParseInt(opt, val);
    } else if (opt == "--switch-rate") {
      cfg.switch_per_mb = ParseDouble(opt, val);
    } else if (opt == "--mutation") {
      cfg.mutation_rate = ParseDouble(opt, val);
    } else if (opt == "--ctr") {
      cfg.ctr_name = val;
    } else if (opt == "--output-folder") {
      cfg.output_folder = val;
    } else {
      throw std::invalid_argument("unknown option " + opt);
    }
  }
  ValidateConfig(cfg);
  return cfg;
}

}  // namespace sim

#endif  // TOLVANE_TOOLS_SIM_CONFIG_H
