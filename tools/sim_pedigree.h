// The simulated pedigree: founders, then cohorts of calves whose sires are a
// few bulls used widely (proven bulls kept on beside young ones) and whose
// dams are drawn from the cows of the last three cohorts. Also decides who is
// genotyped on which chip, and how the recorded pedigree departs from the
// true one.
#ifndef TOLVANE_TOOLS_SIM_PEDIGREE_H
#define TOLVANE_TOOLS_SIM_PEDIGREE_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/sim_config.h"
#include "tools/sim_random.h"

namespace sim {

constexpr int kUnknown = -1;

struct SimAnimal {
  std::string id;
  char sex = 'M';       // 'M' or 'F'
  int cohort = 0;       // 0 for founders
  int sire = kUnknown;  // animal_idx of the true parents
  int dam = kUnknown;
  int rec_sire = kUnknown;  // parents as the pedigree file records them
  int rec_dam = kUnknown;
  int chip = 0;  // chip of its genotype line, 0 = not genotyped
};

struct SimPedigree {
  std::vector<SimAnimal> animals;  // birth order: parents before progeny
  // sires_of_cohort[t]: animal_idx of the sires in use for cohort t (t >= 1).
  std::vector<std::vector<int>> sires_of_cohort;
};

inline std::string AnimalId(size_t animal_idx) {
  char buf[32];  // room for any size_t
  std::snprintf(buf, sizeof buf, "ID%06zu", animal_idx + 1);
  return buf;
}

template <typename T>
void Shuffle(std::vector<T>& items, SimRng& rng) {
  for (size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[rng.Below(i)]);
}

namespace pedigree_detail {

inline void AddAnimal(SimPedigree& ped, char sex, int cohort, int sire, int dam) {
  SimAnimal a;
  a.id = AnimalId(ped.animals.size());
  a.sex = sex;
  a.cohort = cohort;
  a.sire = a.rec_sire = sire;
  a.dam = a.rec_dam = dam;
  ped.animals.push_back(a);
}

// Sires for cohort t >= 2: the most used half of the last cohort's sires
// (born within the last four cohorts), topped up with young bulls of cohort
// t-1 and, when those run short, with the rest of the last cohort's sires.
inline std::vector<int> ChooseSires(const SimPedigree& ped, int t, int wanted,
                                    const std::vector<int>& usage, SimRng& rng) {
  std::vector<int> previous = ped.sires_of_cohort[static_cast<size_t>(t - 1)];
  std::stable_sort(previous.begin(), previous.end(), [&usage](int a, int b) {
    return usage[static_cast<size_t>(a)] > usage[static_cast<size_t>(b)];
  });
  std::vector<int> chosen;
  for (int s : previous) {
    if (static_cast<int>(chosen.size()) >= wanted / 2) break;
    if (ped.animals[static_cast<size_t>(s)].cohort >= t - 4) chosen.push_back(s);
  }
  std::vector<int> young;
  for (size_t i = 0; i < ped.animals.size(); ++i) {
    if (ped.animals[i].cohort == t - 1 && ped.animals[i].sex == 'M')
      young.push_back(static_cast<int>(i));
  }
  Shuffle(young, rng);
  for (int s : young) {
    if (static_cast<int>(chosen.size()) >= wanted) break;
    chosen.push_back(s);
  }
  for (int s : previous) {
    if (static_cast<int>(chosen.size()) >= wanted) break;
    if (std::find(chosen.begin(), chosen.end(), s) == chosen.end()) chosen.push_back(s);
  }
  return chosen;
}

// Cumulative Zipf weights (1, 1/2, 1/3, ...) over the sires in a random
// order: a few sires father most calves.
inline std::vector<double> ZipfCumulative(size_t n) {
  std::vector<double> cum(n);
  double total = 0;
  for (size_t r = 0; r < n; ++r) cum[r] = (total += 1.0 / static_cast<double>(r + 1));
  for (double& c : cum) c /= total;
  return cum;
}

inline size_t DrawWeighted(const std::vector<double>& cum, SimRng& rng) {
  const double u = rng.Uniform();
  const size_t k = static_cast<size_t>(std::upper_bound(cum.begin(), cum.end(), u) - cum.begin());
  return k < cum.size() ? k : cum.size() - 1;
}

}  // namespace pedigree_detail

// The true pedigree: SiresPerGeneration males and FounderDamCount females as
// founders, then generation_ct cohorts sharing the other animals (the first
// cohorts take the remainder), each calf male or female with equal odds.
inline SimPedigree BuildPedigree(const SimConfig& cfg, SimRng& rng) {
  using namespace pedigree_detail;
  SimPedigree ped;
  const int sire_ct = SiresPerGeneration(cfg);
  const int founder_dam_ct = FounderDamCount(cfg);
  ped.sires_of_cohort.resize(static_cast<size_t>(cfg.generation_ct) + 1);
  for (int i = 0; i < sire_ct; ++i) {
    ped.sires_of_cohort[1].push_back(static_cast<int>(ped.animals.size()));
    AddAnimal(ped, 'M', 0, kUnknown, kUnknown);
  }
  for (int i = 0; i < founder_dam_ct; ++i) AddAnimal(ped, 'F', 0, kUnknown, kUnknown);
  const int calf_ct = cfg.animal_ct - sire_ct - founder_dam_ct;
  std::vector<int> usage(static_cast<size_t>(cfg.animal_ct), 0);
  for (int t = 1; t <= cfg.generation_ct; ++t) {
    if (t >= 2)
      ped.sires_of_cohort[static_cast<size_t>(t)] = ChooseSires(ped, t, sire_ct, usage, rng);
    std::vector<int> sires = ped.sires_of_cohort[static_cast<size_t>(t)];
    Shuffle(sires, rng);
    const std::vector<double> cum = ZipfCumulative(sires.size());
    std::vector<int> dams;
    for (size_t i = 0; i < ped.animals.size(); ++i) {
      const SimAnimal& a = ped.animals[i];
      if (a.sex == 'F' && a.cohort >= t - 3) dams.push_back(static_cast<int>(i));
    }
    if (dams.empty()) {  // tiny cohorts without heifers: fall back on every cow
      for (size_t i = 0; i < ped.animals.size(); ++i) {
        if (ped.animals[i].sex == 'F') dams.push_back(static_cast<int>(i));
      }
    }
    const int cohort_ct = calf_ct / cfg.generation_ct + (t <= calf_ct % cfg.generation_ct ? 1 : 0);
    for (int k = 0; k < cohort_ct; ++k) {
      const char sex = rng.Chance(0.5) ? 'M' : 'F';
      const int sire = sires[DrawWeighted(cum, rng)];
      const int dam = dams[rng.Below(dams.size())];
      ++usage[static_cast<size_t>(sire)];
      AddAnimal(ped, sex, t, sire, dam);
    }
  }
  return ped;
}

// Who is genotyped on which chip: every sire on the high-density chip 1; of
// the other animals untyped_share stay ungenotyped, the older half of the
// cohorts mostly goes to chip 1 (old_hd_share) and the younger half mostly to
// a low-density chip (all but young_hd_share), each low-density chip equally
// likely. chip_ct >= 2.
inline void AssignTyping(SimPedigree& ped, const SimConfig& cfg, int chip_ct, SimRng& rng) {
  std::vector<char> is_sire(ped.animals.size(), 0);
  for (const SimAnimal& a : ped.animals) {
    if (a.sire != kUnknown) is_sire[static_cast<size_t>(a.sire)] = 1;
  }
  for (size_t i = 0; i < ped.animals.size(); ++i) {
    SimAnimal& a = ped.animals[i];
    const int ld_chip = 2 + static_cast<int>(rng.Below(static_cast<uint64_t>(chip_ct - 1)));
    if (is_sire[i]) {
      a.chip = 1;
    } else if (rng.Chance(cfg.untyped_share)) {
      a.chip = 0;
    } else if (a.cohort <= cfg.generation_ct / 2) {
      a.chip = rng.Chance(cfg.old_hd_share) ? 1 : ld_chip;
    } else {
      a.chip = rng.Chance(cfg.young_hd_share) ? 1 : ld_chip;
    }
  }
}

// The recorded pedigree: each parent of a calf is recorded unknown with
// probability unknown_parent_rate; a recorded sire is replaced with
// probability wrong_sire_rate by another bull in use for the calf's cohort
// (or, when there is none, any older male), so the recorded pedigree never
// holds a cycle or a sex conflict.
inline void RecordPedigree(SimPedigree& ped, const SimConfig& cfg, SimRng& rng) {
  for (SimAnimal& a : ped.animals) {
    a.rec_sire = a.sire;
    a.rec_dam = a.dam;
    if (a.cohort == 0) continue;
    if (rng.Chance(cfg.unknown_parent_rate)) a.rec_sire = kUnknown;
    if (rng.Chance(cfg.unknown_parent_rate)) a.rec_dam = kUnknown;
    if (a.rec_sire == kUnknown || !rng.Chance(cfg.wrong_sire_rate)) continue;
    std::vector<int> others;
    for (int s : ped.sires_of_cohort[static_cast<size_t>(a.cohort)]) {
      if (s != a.sire) others.push_back(s);
    }
    if (others.empty()) {
      for (size_t i = 0; i < ped.animals.size(); ++i) {
        const SimAnimal& m = ped.animals[i];
        if (m.sex == 'M' && m.cohort < a.cohort && static_cast<int>(i) != a.sire)
          others.push_back(static_cast<int>(i));
      }
    }
    if (!others.empty()) a.rec_sire = others[rng.Below(others.size())];
  }
}

}  // namespace sim

#endif  // TOLVANE_TOOLS_SIM_PEDIGREE_H
