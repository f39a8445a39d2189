// Invariants of a simulated data set, checked on the files the simulator
// writes: inheritance of the true haplotypes, chips against the SNP info
// file, call spoiling at the set rates, the pedigree file, the sex
// chromosome, and byte-identical output for one seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_binary_support.h"
#include "tools/score_truth.h"
#include "tools/sim_run.h"

namespace {

using tolvane_test::ReadFile;
using tolvane_test::TempDir;

sim::SimConfig SmallConfig(const std::string& out_dir) {
  sim::SimConfig cfg;
  sim::ApplyPreset("small", cfg);
  cfg.seed = 7;
  cfg.sex_chromosome = true;
  cfg.missing_rate = 0.05;
  cfg.error_rate = 0.02;
  cfg.out_dir = out_dir;
  return cfg;
}

void Generate(const sim::SimConfig& cfg) {
  sim::ValidateConfig(cfg);
  sim::WriteDataSet(cfg, sim::Simulate(cfg));
}

// One data set written once for the whole suite, read back from its files.
class SimPopulation : public ::testing::Test {
 protected:
  struct DataSet {
    TempDir dir;
    sim::SimConfig cfg;
    score::TruthMap map;
    score::TruthPedigree ped;
    std::vector<std::string> codes;  // truth codes per animal, pedigree order
    std::vector<int> chr_number;     // per truth_snp_idx
  };

  static void SetUpTestSuite() {
    data_ = std::make_unique<DataSet>();
    data_->cfg = SmallConfig(data_->dir.path());
    Generate(data_->cfg);
    const std::string& d = data_->dir.path();
    data_->map = score::ReadTruthMap(d + "/snp_map.txt");
    data_->ped = score::ReadTruthPedigree(d + "/truth_pedigree.txt");
    score::TruthHaplotypes haps(d + "/truth_haplotypes.txt");
    data_->codes.resize(data_->ped.animals.size());
    for (size_t i = 0; i < data_->ped.animals.size(); ++i)
      haps.Read(data_->ped.animals[i].id, data_->codes[i]);
    std::ifstream in(d + "/snp_map.txt");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
      data_->chr_number.push_back(std::stoi(score::SplitFields(line)[1]));
  }
  static void TearDownTestSuite() { data_.reset(); }

  static const DataSet& D() { return *data_; }
  static int SexChr() { return sim::SexChromosomeNumber(D().cfg); }
  // Index of an animal named in the pedigree, -1 for "0".
  static int Idx(const std::string& id) {
    return id == "0" ? -1 : static_cast<int>(D().ped.index.at(id));
  }

  static std::unique_ptr<DataSet> data_;
};
std::unique_ptr<SimPopulation::DataSet> SimPopulation::data_;

// Paternal and maternal allele (0 or 1) of a truth code; -1 when absent.
int PaternalAllele(char c) { return c == '0' || c == '3' ? 0 : c == '2' || c == '4' ? 1 : -1; }
int MaternalAllele(char c) {
  return c == '0' || c == '4' || c == '8' ? 0 : c == '2' || c == '3' || c == '9' ? 1 : -1;
}

TEST_F(SimPopulation, SizesFollowTheSettings) {
  EXPECT_EQ(D().ped.animals.size(), 300u);
  // 3,000 autosomal SNPs plus one autosome's worth on the sex chromosome,
  // less the few that came out monomorphic.
  EXPECT_LE(D().map.name.size(), 4500u);
  EXPECT_GE(D().map.name.size(), 4450u);
  EXPECT_EQ(D().map.ChipCount(), 2);
}

// Each allele a calf got from a parent is one of that parent's two alleles,
// and the calf's haplotype switches between the parent's haplotypes about as
// often as 1 Morgan per 100 Mb predicts.
TEST_F(SimPopulation, TrueHaplotypesFollowTheTrueParents) {
  const int sex_chr = SexChr();
  long switches = 0, meioses = 0;
  for (size_t a = 0; a < D().ped.animals.size(); ++a) {
    const score::TruthAnimal& calf = D().ped.animals[a];
    if (calf.cohort == 0) {
      EXPECT_EQ(calf.sire, "0");
      continue;
    }
    const int parents[2] = {Idx(calf.sire), Idx(calf.dam)};
    ASSERT_GE(parents[0], 0) << calf.id;
    ASSERT_GE(parents[1], 0) << calf.id;
    ASSERT_LT(parents[0], static_cast<int>(a));
    ASSERT_LT(parents[1], static_cast<int>(a));
    for (int side = 0; side < 2; ++side) {
      const std::string& pc = D().codes[static_cast<size_t>(parents[side])];
      const std::string& cc = D().codes[a];
      int chr = -1, source = -1;
      for (size_t s = 0; s < cc.size(); ++s) {
        if (D().chr_number[s] != chr) {
          chr = D().chr_number[s];
          source = -1;
          if (chr != sex_chr) ++meioses;
        }
        const int got = side == 0 ? PaternalAllele(cc[s]) : MaternalAllele(cc[s]);
        if (chr == sex_chr && side == 0) {
          // Sons get no paternal copy; daughters get the sire's single one.
          if (calf.sex == 'M') {
            ASSERT_EQ(got, -1) << calf.id << " SNP " << s;
          } else {
            ASSERT_EQ(got, MaternalAllele(pc[s])) << calf.id << " SNP " << s;
          }
          continue;
        }
        const int h[2] = {PaternalAllele(pc[s]), MaternalAllele(pc[s])};
        ASSERT_TRUE(got == h[0] || got == h[1]) << calf.id << " SNP " << s;
        if (chr == sex_chr || h[0] == h[1]) continue;
        const int from = got == h[0] ? 0 : 1;
        if (source >= 0 && from != source) ++switches;
        source = from;
      }
    }
  }
  // Chromosomes of 60 Mb: 0.6 crossovers per meiosis, a few hidden between
  // uninformative SNPs.
  const double per_meiosis = static_cast<double>(switches) / static_cast<double>(meioses);
  EXPECT_GT(per_meiosis, 0.45);
  EXPECT_LT(per_meiosis, 0.70);
}

TEST_F(SimPopulation, EverySnpIsPolymorphicInTheFounders) {
  const size_t n = D().map.name.size();
  std::vector<char> seen0(n, 0), seen1(n, 0);
  for (size_t a = 0; a < D().ped.animals.size(); ++a) {
    if (D().ped.animals[a].cohort != 0) continue;
    for (size_t s = 0; s < n; ++s) {
      for (int allele : {PaternalAllele(D().codes[a][s]), MaternalAllele(D().codes[a][s])}) {
        if (allele == 0) seen0[s] = 1;
        if (allele == 1) seen1[s] = 1;
      }
    }
  }
  for (size_t s = 0; s < n; ++s) ASSERT_TRUE(seen0[s] && seen1[s]) << D().map.name[s];
}

// Chip 1 carries every SNP in file order; every chip's column numbers its
// SNPs 1..n without gaps; each genotype line has as many calls as its chip
// and shows the true genotypes at the chip's places (spoiled calls aside).
TEST_F(SimPopulation, ChipsAgreeWithTheSnpInfoFileAndTheTruth) {
  const std::string text = ReadFile(D().dir / "snp_map.txt");
  std::vector<std::vector<int>> order(3);
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const std::vector<std::string> f = score::SplitFields(line);
    ASSERT_EQ(f.size(), 5u);
    order[1].push_back(std::stoi(f[3]));
    order[2].push_back(std::stoi(f[4]));
  }
  std::vector<std::vector<size_t>> place_to_snp(3);
  for (int chip = 1; chip <= 2; ++chip) {
    std::vector<int> places;
    for (size_t s = 0; s < order[chip].size(); ++s) {
      if (order[chip][s] > 0) places.push_back(order[chip][s]);
    }
    std::vector<int> sorted = places;
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 0; k < sorted.size(); ++k)
      ASSERT_EQ(sorted[k], static_cast<int>(k) + 1) << "chip " << chip;
    place_to_snp[chip].resize(places.size());
    for (size_t s = 0; s < order[chip].size(); ++s) {
      if (order[chip][s] > 0) place_to_snp[chip][static_cast<size_t>(order[chip][s] - 1)] = s;
    }
  }
  for (size_t s = 0; s < order[1].size(); ++s) ASSERT_EQ(order[1][s], static_cast<int>(s) + 1);
  EXPECT_NEAR(static_cast<double>(place_to_snp[2].size()) / static_cast<double>(order[1].size()),
              0.1, 0.01);
  EXPECT_FALSE(std::is_sorted(place_to_snp[2].begin(), place_to_snp[2].end()))
      << "the low-density chip should have an order of its own";

  std::map<std::string, int> typed;
  long agree = 0, called = 0;
  for (int chip = 1; chip <= 2; ++chip) {
    std::istringstream g(ReadFile(D().dir / ("genotypes_chip" + std::to_string(chip) + ".txt")));
    std::getline(g, line);
    EXPECT_EQ(line, "ID Chip Calls");
    while (std::getline(g, line)) {
      const std::vector<std::string> f = score::SplitFields(line);
      ASSERT_EQ(f.size(), 3u);
      ASSERT_LE(f[0].size(), 30u);
      ASSERT_EQ(std::stoi(f[1]), chip);
      ASSERT_EQ(f[2].size(), place_to_snp[chip].size());
      ASSERT_TRUE(typed.emplace(f[0], chip).second) << f[0] << " genotyped twice";
      const std::string& truth = D().codes[static_cast<size_t>(Idx(f[0]))];
      for (size_t k = 0; k < f[2].size(); ++k) {
        ASSERT_TRUE(f[2][k] == '0' || f[2][k] == '1' || f[2][k] == '2' || f[2][k] == '5');
        if (f[2][k] == '5') continue;
        ++called;
        agree += f[2][k] - '0' == score::TruthDosage(truth[place_to_snp[chip][k]]);
      }
    }
  }
  for (const score::TruthAnimal& a : D().ped.animals) {
    const auto it = typed.find(a.id);
    EXPECT_EQ(it == typed.end() ? 0 : it->second, a.chip) << a.id;
  }
  EXPECT_NEAR(static_cast<double>(agree) / static_cast<double>(called), 0.98, 0.003);
}

TEST_F(SimPopulation, MissingAndErrorRatesAreCloseToTheSettings) {
  long calls = 0, missing = 0, wrong = 0;
  for (int chip = 1; chip <= 2; ++chip) {
    std::istringstream g(ReadFile(D().dir / ("genotypes_chip" + std::to_string(chip) + ".txt")));
    std::string line;
    std::getline(g, line);
    while (std::getline(g, line)) {
      const std::string calls_text = score::SplitFields(line)[2];
      calls += static_cast<long>(calls_text.size());
      missing += std::count(calls_text.begin(), calls_text.end(), '5');
    }
  }
  // Wrong calls measured against the truth on the high-density chip, whose
  // order is the file order.
  std::istringstream g(ReadFile(D().dir / "genotypes_chip1.txt"));
  std::string line;
  long hd_called = 0;
  std::getline(g, line);
  while (std::getline(g, line)) {
    const std::vector<std::string> f = score::SplitFields(line);
    const std::string& truth = D().codes[static_cast<size_t>(Idx(f[0]))];
    for (size_t k = 0; k < f[2].size(); ++k) {
      if (f[2][k] == '5') continue;
      ++hd_called;
      wrong += f[2][k] - '0' != score::TruthDosage(truth[k]);
    }
  }
  EXPECT_NEAR(static_cast<double>(missing) / static_cast<double>(calls), 0.05, 0.003);
  EXPECT_NEAR(static_cast<double>(wrong) / static_cast<double>(hd_called), 0.02, 0.002);
}

// The pedigree file is one the program reads: a header, four fields, M or F,
// every parent defined on an earlier line; sires male, dams female.
TEST_F(SimPopulation, PedigreeFileIsReadable) {
  std::istringstream in(ReadFile(D().dir / "pedigree.txt"));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "ID Sire Dam Sex");
  std::map<std::string, char> sex_of;
  int wrong_sires = 0, recorded_sires = 0;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = score::SplitFields(line);
    ASSERT_EQ(f.size(), 4u);
    ASSERT_TRUE(f[3] == "M" || f[3] == "F") << line;
    for (int p = 1; p <= 2; ++p) {
      if (f[static_cast<size_t>(p)] == "0") continue;
      ASSERT_EQ(sex_of.count(f[static_cast<size_t>(p)]), 1u) << line;
      EXPECT_EQ(sex_of[f[static_cast<size_t>(p)]], p == 1 ? 'M' : 'F') << line;
    }
    const score::TruthAnimal& a = D().ped.animals[static_cast<size_t>(Idx(f[0]))];
    EXPECT_EQ(a.recorded_sire, f[1]);
    EXPECT_EQ(a.recorded_dam, f[2]);
    if (f[1] != "0") {
      ++recorded_sires;
      wrong_sires += f[1] != a.sire;
    }
    sex_of[f[0]] = f[3][0];
  }
  EXPECT_EQ(sex_of.size(), 300u);
  EXPECT_GT(wrong_sires, 0);
  EXPECT_LT(wrong_sires, recorded_sires / 10);
  const std::string ctr = ReadFile(D().dir / "run.ctr");
  EXPECT_NE(ctr.find("snp_info_file = \"snp_map.txt\" /chrx = 30;\n"), std::string::npos) << ctr;
  EXPECT_NE(ctr.find("genotype_file = \"genotypes_chip1.txt\" \"genotypes_chip2.txt\";\n"),
            std::string::npos);
  for (const char* name :
       {"pedigree.txt", "snp_map.txt", "genotypes_chip1.txt", "genotypes_chip2.txt", "run.ctr",
        "truth_pedigree.txt", "truth_haplotypes.txt"}) {
    const std::string text = ReadFile(D().dir / name);
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_EQ(text.back(), '\n') << name;
  }
}

// Males carry one copy of the sex chromosome: truth codes 8 or 9 only, and
// homozygous calls (wrong calls aside).
TEST_F(SimPopulation, MalesAreHemizygousOnTheSexChromosome) {
  long male_x_calls = 0, male_x_hets = 0;
  std::istringstream g(ReadFile(D().dir / "genotypes_chip1.txt"));
  std::string line;
  std::getline(g, line);
  while (std::getline(g, line)) {
    const std::vector<std::string> f = score::SplitFields(line);
    const size_t a = static_cast<size_t>(Idx(f[0]));
    const bool male = D().ped.animals[a].sex == 'M';
    for (size_t s = 0; s < f[2].size(); ++s) {
      if (D().chr_number[s] != SexChr()) continue;
      const char t = D().codes[a][s];
      ASSERT_EQ(t == '8' || t == '9', male) << f[0] << " SNP " << s;
      if (!male || f[2][s] == '5') continue;
      ++male_x_calls;
      male_x_hets += f[2][s] == '1';
    }
  }
  ASSERT_GT(male_x_calls, 10000);
  // Only wrong calls (2% of calls, half of them heterozygous) show a
  // heterozygous genotype on a male's sex chromosome.
  EXPECT_LT(static_cast<double>(male_x_hets) / static_cast<double>(male_x_calls), 0.02);
}

// Close SNPs are in linkage disequilibrium, distant ones hardly; allele
// frequencies look like a chip's (mostly common SNPs).
TEST_F(SimPopulation, LinkageDisequilibriumFadesWithDistance) {
  std::vector<std::vector<int>> haps;
  for (const std::string& c : D().codes) {
    std::vector<int> p, m;
    for (char x : c) {
      p.push_back(PaternalAllele(x));
      m.push_back(MaternalAllele(x));
    }
    haps.push_back(p);
    haps.push_back(m);
  }
  auto r2 = [&haps](size_t i, size_t j) {
    double n = 0, si = 0, sj = 0, sij = 0;
    for (const std::vector<int>& h : haps) {
      if (h[i] < 0 || h[j] < 0) continue;
      ++n;
      si += h[i];
      sj += h[j];
      sij += h[i] * h[j];
    }
    const double pi = si / n, pj = sj / n, d = sij / n - pi * pj;
    const double v = pi * (1 - pi) * pj * (1 - pj);
    return v > 0 ? d * d / v : 0.0;
  };
  std::vector<int64_t> pos;
  std::istringstream in(ReadFile(D().dir / "snp_map.txt"));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) pos.push_back(std::stoll(score::SplitFields(line)[2]));
  double near_sum = 0, far_sum = 0, maf_sum = 0;
  int near_ct = 0, far_ct = 0, maf_ct = 0;
  for (size_t i = 0; i + 1 < pos.size(); ++i) {
    if (D().chr_number[i] == SexChr()) break;
    double freq = 0;
    for (const std::vector<int>& h : haps) freq += h[i];
    freq /= static_cast<double>(haps.size());
    maf_sum += std::min(freq, 1 - freq);
    ++maf_ct;
    if (D().chr_number[i + 1] == D().chr_number[i] && pos[i + 1] - pos[i] < 50000) {
      near_sum += r2(i, i + 1);
      ++near_ct;
    }
    const size_t j = i + 997;  // about 20 Mb further on
    if (j < pos.size() && D().chr_number[j] == D().chr_number[i] && i % 5 == 0) {
      far_sum += r2(i, j);
      ++far_ct;
    }
  }
  ASSERT_GT(near_ct, 500);
  ASSERT_GT(far_ct, 100);
  EXPECT_GT(near_sum / near_ct, 0.2);
  EXPECT_LT(far_sum / far_ct, 0.06);
  const double mean_maf = maf_sum / maf_ct;
  EXPECT_GT(mean_maf, 0.15);
  EXPECT_LT(mean_maf, 0.35);
}

// With few founders some SNPs come out monomorphic: exactly those are
// dropped, the chromosome table follows, and the founders keep, at every
// remaining SNP, the alleles drawn for them before the drop. (The data sets
// above have founders enough to drop none.)
TEST(SimFounders, MonomorphicSnpsAreDroppedAndTheOthersKeepTheirAlleles) {
  sim::SimConfig cfg;
  sim::ApplyPreset("small", cfg);
  cfg.animal_ct = 40;
  cfg.generation_ct = 2;
  cfg.sex_chromosome = true;
  cfg.out_dir = "unused";
  sim::ValidateConfig(cfg);
  const sim::SimPopulation pop = sim::Simulate(cfg);
  ASSERT_GT(pop.dropped_snp_ct, 50u);

  // The draws before the drop, from the same streams.
  sim::SimRng map_rng(cfg.seed, sim::kStreamMap), ped_rng(cfg.seed, sim::kStreamPedigree),
      founder_rng(cfg.seed, sim::kStreamFounders);
  const sim::SimMap candidates = sim::DrawCandidateMap(cfg, map_rng);
  const sim::SimPedigree ped = sim::BuildPedigree(cfg, ped_rng);
  const sim::HaplotypeStore founders = sim::DrawFounders(candidates, ped, cfg, founder_rng);
  ASSERT_EQ(pop.map.SnpCount() + pop.dropped_snp_ct, candidates.SnpCount());
  ASSERT_EQ(pop.map.chromosomes.size(), candidates.chromosomes.size());

  size_t first = 0;
  for (size_t chr = 0; chr < pop.map.chromosomes.size(); ++chr) {
    ASSERT_EQ(pop.map.chromosomes[chr].first_snp, first);
    first += pop.map.chromosomes[chr].snp_ct;
    for (size_t s = pop.map.chromosomes[chr].first_snp; s < first; ++s)
      ASSERT_EQ(pop.map.chr_idx[s], chr);
  }
  ASSERT_EQ(first, pop.map.SnpCount());

  size_t kept = 0;
  for (size_t c = 0; c < candidates.SnpCount(); ++c) {
    const size_t chr = candidates.chr_idx[c];
    const size_t at = c - candidates.chromosomes[chr].first_snp;
    bool seen[2] = {false, false};
    for (size_t a = 0; a < founders.AnimalCount(); ++a) {
      for (int hap : {sim::kPaternal, sim::kMaternal}) {
        if (!sim::HasPaternalCopy(candidates.chromosomes[chr], ped.animals[a]) &&
            hap == sim::kPaternal)
          continue;
        seen[sim::GetBit(founders.Row(chr, a, hap), at)] = true;
      }
    }
    const bool polymorphic = seen[0] && seen[1];
    const bool is_kept = kept < pop.map.SnpCount() && pop.map.name[kept] == candidates.name[c];
    ASSERT_EQ(is_kept, polymorphic) << candidates.name[c];
    if (!is_kept) continue;
    ASSERT_EQ(pop.map.chr_idx[kept], chr);
    const size_t kept_at = kept - pop.map.chromosomes[chr].first_snp;
    for (size_t a = 0; a < founders.AnimalCount(); ++a) {
      for (int hap : {sim::kPaternal, sim::kMaternal}) {
        ASSERT_EQ(sim::GetBit(pop.haplotypes.Row(chr, a, hap), kept_at),
                  sim::GetBit(founders.Row(chr, a, hap), at))
            << candidates.name[c] << " founder " << a;
      }
    }
    ++kept;
  }
  EXPECT_EQ(kept, pop.map.SnpCount());
}

TEST(SimDeterminism, SameSeedSameFilesOtherSeedOtherFiles) {
  TempDir a, b, c;
  sim::SimConfig cfg = SmallConfig(a.path());
  cfg.animal_ct = 150;
  cfg.snp_ct = 800;
  Generate(cfg);
  cfg.out_dir = b.path();
  Generate(cfg);
  cfg.out_dir = c.path();
  cfg.seed = 8;
  Generate(cfg);
  const std::vector<std::string> names = tolvane_test::ListDir(a.path());
  EXPECT_EQ(names.size(), 7u);
  EXPECT_EQ(tolvane_test::ListDir(b.path()), names);
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFile(a / name), ReadFile(b / name)) << name;
    EXPECT_NE(ReadFile(a / name), ReadFile(c / name)) << name;
  }
}

// The settings written into the control file's comment give the data set
// back, byte for byte.
TEST(SimDeterminism, ControlFileCommentReproducesTheDataSet) {
  TempDir a, b;
  sim::SimConfig cfg = SmallConfig(a.path());
  cfg.animal_ct = 120;
  cfg.snp_ct = 500;
  cfg.ld_chip_shares = {0.3, 0.123456789};
  cfg.wrong_sire_rate = 0.1;
  Generate(cfg);
  std::istringstream ctr(ReadFile(a / "run.ctr"));
  std::string line;
  std::getline(ctr, line);
  std::getline(ctr, line);
  ASSERT_EQ(line.substr(0, 3), "// ");
  std::vector<std::string> args = score::SplitFields(line.substr(3));
  args.push_back("--out");
  args.push_back(b.path());
  Generate(sim::ParseSimArgs(args));
  for (const std::string& name : tolvane_test::ListDir(a.path()))
    EXPECT_EQ(ReadFile(a / name), ReadFile(b / name)) << name;
}

// The committed example is what the simulator writes with the settings in
// its control file. After a change to the simulator, regenerate it with the
// command in tools/README.md.
TEST(SimExample, MatchesTheSimulator) {
  const std::string examples = std::string(TOLVANE_SOURCE_DIR) + "/examples";
  std::istringstream ctr(ReadFile(examples + "/demo.ctr"));
  std::string line;
  std::getline(ctr, line);
  std::getline(ctr, line);
  ASSERT_EQ(line.substr(0, 3), "// ");
  TempDir dir;
  std::vector<std::string> args = score::SplitFields(line.substr(3));
  for (const char* extra : {"--ctr", "demo.ctr", "--output-folder", "demo_output", "--out"})
    args.push_back(extra);
  args.push_back(dir.path());
  Generate(sim::ParseSimArgs(args));
  for (const std::string& name : tolvane_test::ListDir(dir.path())) {
    EXPECT_EQ(ReadFile(dir / name), ReadFile(examples + "/" + name))
        << name << " differs from the simulator's";
  }
  EXPECT_NE(ReadFile(examples + "/demo.ctr").find("output_folder = \"demo_output\";\n"),
            std::string::npos);
}

}  // namespace
