// The simulator's pedigree, settings and random numbers, checked in memory.
#include "tools/sim_pedigree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tools/sim_config.h"
#include "tools/sim_haplotypes.h"
#include "tools/sim_random.h"

namespace {

// Builds a config from a named preset; an unknown name records a failure but the config is still
// returned, so callers keep running.
sim::SimConfig PresetConfig(const std::string& name) {
  sim::SimConfig cfg;
  EXPECT_TRUE(sim::ApplyPreset(name, cfg));
  cfg.out_dir = "unused";
  return cfg;
}

// Each preset must give its animal, chromosome, SNP and low-density chip counts and pass
// validation; an unknown preset name makes ApplyPreset return false.
TEST(SimConfig, PresetsHaveTheDocumentedSizes) {
  struct Case {
    const char* name;
    int animals, chromosomes, snps;
    size_t ld_chips;
  };
  for (const Case& c : {Case{"small", 300, 2, 3000, 1}, Case{"medium", 3000, 5, 25000, 2},
                        Case{"large", 20000, 10, 100000, 2}}) {
    const sim::SimConfig cfg = PresetConfig(c.name);
    EXPECT_EQ(cfg.animal_ct, c.animals) << c.name;
    EXPECT_EQ(cfg.chromosome_ct, c.chromosomes) << c.name;
    EXPECT_EQ(cfg.snp_ct, c.snps) << c.name;
    EXPECT_EQ(cfg.ld_chip_shares.size(), c.ld_chips) << c.name;
    EXPECT_NO_THROW(sim::ValidateConfig(cfg)) << c.name;
  }
  sim::SimConfig cfg;
  EXPECT_FALSE(sim::ApplyPreset("huge", cfg));
}

// --snps 500 comes before --preset medium, yet snp_ct stays 500 while animal_ct takes the preset's
// 3000, so the preset is applied before every other option whatever its position.
TEST(SimConfig, PresetAppliesFirstWhereverItStands) {
  const sim::SimConfig cfg =
      sim::ParseSimArgs({"--snps", "500", "--out", "d", "--preset", "medium", "--seed", "9",
                         "--sex-chromosome", "--ld-chips", "0.3,0.1"});
  EXPECT_EQ(cfg.snp_ct, 500);
  EXPECT_EQ(cfg.animal_ct, 3000);
  EXPECT_EQ(cfg.seed, 9u);
  EXPECT_TRUE(cfg.sex_chromosome);
  EXPECT_EQ(cfg.ld_chip_shares, (std::vector<double>{0.3, 0.1}));
  EXPECT_EQ(cfg.out_dir, "d");
}

TEST(SimConfig, BadCommandLinesAreRefused) {
  const std::vector<std::vector<std::string>> bad = {
      {"--preset", "small"},                    // no --out
      {"--out", "d", "--preset", "tiny"},       // unknown preset
      {"--out", "d", "--bogus", "1"},           // unknown option
      {"--out", "d", "--seed"},                 // missing value
      {"--out", "d", "--snps", "12x"},          // not a number
      {"--out", "d", "--seed", "-1"},           // negative seed
      {"--out", "d", "--missing", "1.5"},       // rate above 1
      {"--out", "d", "--ld-chips", "0.1,1.0"},  // a chip as dense as the map
      {"--out", "d", "--chromosomes", "100"},   // sex chromosome number would pass 100
      {"--out", "d", "--animals", "8"},         // fewer than the founders
      {"--out", "d", "--chromosome-mb", "1", "--snps", "2000000"},  // SNPs closer than 1 bp apart
      {"--out", "d", "--ctr", "pedigree.txt"},                      // a data file
      {"--out", "d", "--ld-chips", "0.2,0.1", "--ctr", "genotypes_chip3.txt"},
      {"--out", "d", "--output-folder", "a\"b"},  // cannot stand in the control file
  };
  // Every command line must throw invalid_argument; the message shows the second-last argument,
  // which for most cases is the offending option.
  for (const std::vector<std::string>& args : bad) {
    EXPECT_THROW(sim::ParseSimArgs(args), std::invalid_argument) << args[args.size() - 2];
  }
}

// Same seed and stream give the same draws; another stream or another seed must differ at each of
// the 100 draws, not just somewhere.
TEST(SimRandom, StreamsAreReproducibleAndDistinct) {
  sim::SimRng a(5, sim::kStreamMap), b(5, sim::kStreamMap), c(5, sim::kStreamPedigree),
      d(6, sim::kStreamMap);
  for (int i = 0; i < 100; ++i) {
    const uint64_t x = a.Next();
    EXPECT_EQ(x, b.Next());
    EXPECT_NE(x, c.Next());
    EXPECT_NE(x, d.Next());
  }
}

// Over 200000 draws the means are checked against theory: a geometric gap with p = 0.1 averages (1
// - 0.1) / 0.1 = 9, Exponential(2.0) averages 0.5 so its argument is a rate, and Below(7) is
// uniform on 0..6 with mean 3.
TEST(SimRandom, DistributionsHaveTheirMeans) {
  sim::SimRng rng(1, 1);
  const int n = 200000;
  double gaps = 0, expo = 0, below = 0;
  for (int i = 0; i < n; ++i) {
    gaps += static_cast<double>(rng.GeometricGap(0.1));
    expo += rng.Exponential(2.0);
    const uint64_t k = rng.Below(7);
    ASSERT_LT(k, 7u);
    below += static_cast<double>(k);
  }
  EXPECT_NEAR(gaps / n, 9.0, 0.1);  // (1 - p) / p
  EXPECT_NEAR(expo / n, 0.5, 0.01);
  EXPECT_NEAR(below / n, 3.0, 0.02);
  // At p = 0 the gap saturates to the largest uint64_t and at p = 1 it is 0; StepPast likewise
  // saturates instead of wrapping.
  EXPECT_EQ(rng.GeometricGap(0.0), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(rng.GeometricGap(1.0), 0u);
  EXPECT_EQ(sim::StepPast(5, std::numeric_limits<uint64_t>::max()),
            std::numeric_limits<uint64_t>::max());
}

TEST(SimHaplotypes, CopyBitRangeTouchesOnlyTheRange) {
  // A naive bit-by-bit copy is the reference, over ranges inside one word,
  // across words and at word edges.
  sim::SimRng rng(3, 3);
  std::vector<uint64_t> src(4), dst(4);
  for (int trial = 0; trial < 2000; ++trial) {
    for (uint64_t& w : src) w = rng.Next();
    for (uint64_t& w : dst) w = rng.Next();
    // begin and end are drawn independently in 0..256 over 256 bits, so about half the trials have
    // begin >= end, where the reference copies nothing and CopyBitRange must leave dst untouched.
    const size_t begin = rng.Below(257), end = rng.Below(257);
    std::vector<uint64_t> expected = dst;
    for (size_t bit = begin; bit < end; ++bit)
      sim::SetBit(expected.data(), bit, sim::GetBit(src.data(), bit));
    sim::CopyBitRange(dst.data(), src.data(), begin, end);
    ASSERT_EQ(dst, expected) << begin << ".." << end;
  }
}

// Pedigrees of the medium size are quick to build without genomes: check the
// structure and the recorded errors on a few thousand animals.
class SimPedigreeShape : public ::testing::Test {
 protected:
  // The steps run in this order on one pedigree-stream generator, so the pedigree is the same on
  // every run; the two raised rates are what the recorded-parent shares below are checked against.
  void SetUp() override {
    cfg_ = PresetConfig("medium");
    cfg_.wrong_sire_rate = 0.05;
    cfg_.unknown_parent_rate = 0.1;
    sim::SimRng rng(11, sim::kStreamPedigree);
    ped_ = sim::BuildPedigree(cfg_, rng);
    sim::AssignTyping(ped_, cfg_, 3, rng);
    sim::RecordPedigree(ped_, cfg_, rng);
  }
  sim::SimConfig cfg_;
  sim::SimPedigree ped_;
};

// Only founders (cohort 0) lack a true sire, and any known parent, true or recorded, must have a
// lower index and an older cohort.
TEST_F(SimPedigreeShape, ParentsAreOlderAndOfTheRightSex) {
  ASSERT_EQ(ped_.animals.size(), 3000u);
  for (size_t i = 0; i < ped_.animals.size(); ++i) {
    const sim::SimAnimal& a = ped_.animals[i];
    EXPECT_EQ(a.id, sim::AnimalId(i));
    EXPECT_EQ(a.cohort == 0, a.sire == sim::kUnknown) << a.id;
    for (int parent : {a.sire, a.rec_sire, a.dam, a.rec_dam}) {
      if (parent == sim::kUnknown) continue;
      ASSERT_LT(parent, static_cast<int>(i));
      EXPECT_LT(ped_.animals[static_cast<size_t>(parent)].cohort, a.cohort);
    }
    // An unknown parent counts as 'M' so the sire checks pass for founders; dams get their own
    // check that skips unknown ones.
    auto sex_of = [this](int parent) {
      return parent == sim::kUnknown ? 'M' : ped_.animals[static_cast<size_t>(parent)].sex;
    };
    EXPECT_EQ(sex_of(a.sire), 'M') << a.id;
    EXPECT_EQ(sex_of(a.rec_sire), 'M') << a.id;
    EXPECT_TRUE(a.dam == sim::kUnknown || sex_of(a.dam) == 'F') << a.id;
    // A recorded dam is the true dam or unknown, never a wrong animal, so wrong recorded parents
    // can only be sires.
    EXPECT_TRUE(a.rec_dam == a.dam || a.rec_dam == sim::kUnknown) << a.id;
  }
}

TEST_F(SimPedigreeShape, FewSiresFatherMostCalvesAndGenerationsOverlap) {
  std::map<int, int> calves_of_sire;
  int calves = 0, dam_gap_over_one = 0;
  for (const sim::SimAnimal& a : ped_.animals) {
    if (a.cohort == 0) continue;
    ++calves;
    ++calves_of_sire[a.sire];
    // The dam is indexed without a check, relying on every calf of cohort 1 or later having a
    // known true dam.
    dam_gap_over_one += a.cohort - ped_.animals[static_cast<size_t>(a.dam)].cohort > 1;
  }
  std::vector<int> counts;
  for (const auto& kv : calves_of_sire) counts.push_back(kv.second);
  std::sort(counts.rbegin(), counts.rend());
  // The top tenth of sires, rounded down plus one: 120 sires give 13.
  const size_t top = counts.size() / 10 + 1;
  int top_calves = 0;
  for (size_t i = 0; i < top; ++i) top_calves += counts[i];
  // Fewer sires than one per 20 calves means each sire averages more than 20 calves.
  EXPECT_LT(counts.size(), static_cast<size_t>(calves / 20));  // many calves per sire
  EXPECT_GT(top_calves, calves / 4);         // the top tenth sire a quarter or more
  EXPECT_GT(dam_gap_over_one, calves / 10);  // dams from older cohorts too
}

TEST_F(SimPedigreeShape, RecordedErrorsAndTypingFollowTheSettings) {
  int recorded_sires = 0, wrong = 0, parents = 0, unknown = 0;
  int sires_hd = 0, sires = 0, young = 0, young_ld = 0, untyped = 0;
  // is_sire marks animals that are the true sire of some calf; typing shares below are taken over
  // sires and non-sires separately.
  std::vector<char> is_sire(ped_.animals.size(), 0);
  for (const sim::SimAnimal& a : ped_.animals) {
    if (a.sire != sim::kUnknown) is_sire[static_cast<size_t>(a.sire)] = 1;
  }
  for (size_t i = 0; i < ped_.animals.size(); ++i) {
    const sim::SimAnimal& a = ped_.animals[i];
    if (is_sire[i]) {
      ++sires;
      sires_hd += a.chip == 1;
    } else {
      untyped += a.chip == 0;
      if (a.cohort > cfg_.generation_ct / 2 && a.chip != 0) {
        ++young;
        young_ld += a.chip >= 2;
      }
    }
    if (a.cohort == 0) continue;
    parents += 2;
    unknown += (a.rec_sire == sim::kUnknown) + (a.rec_dam == sim::kUnknown);
    if (a.rec_sire == sim::kUnknown) continue;
    ++recorded_sires;
    wrong += a.rec_sire != a.sire;
  }
  // Wrong sires are counted only among recorded sires, while unknown parents are counted over both
  // parents of every non-founder, matching the 0.05 and 0.1 rates set in SetUp.
  EXPECT_NEAR(static_cast<double>(wrong) / recorded_sires, 0.05, 0.012);
  EXPECT_NEAR(static_cast<double>(unknown) / parents, 0.10, 0.015);
  EXPECT_EQ(sires_hd, sires);
  // Among typed non-sires in the younger half of the generations about nine in ten carry a chip
  // numbered 2 or more, and about 15% of all non-sires are untyped.
  EXPECT_NEAR(static_cast<double>(young_ld) / young, 0.9, 0.02);
  EXPECT_NEAR(static_cast<double>(untyped) /
                  static_cast<double>(ped_.animals.size() - static_cast<size_t>(sires)),
              0.15, 0.02);
}

}  // namespace
