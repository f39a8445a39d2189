// Imputation accuracy against the truth, per group of animals:
// - hd: animals genotyped on the densest chip, every SNP;
// - ld: animals genotyped on another chip, the SNPs not on their chip;
// - ungen: animals not genotyped, every SNP.
// For each group: genotype concordance among imputed calls, the share of
// scored SNP slots left missing (an animal absent from the program's output
// counts as missing throughout), the mean over SNPs of the squared
// correlation between imputed and true allele dosage, and the phase
// accuracy: the share of phased calls (3 and 4, at every SNP) whose paternal
// allele is the true paternal allele. The phase accuracy is also given for
// the animals whose recorded sire and dam are both genotyped.
#ifndef TOLVANE_TOOLS_SCORE_STATS_H
#define TOLVANE_TOOLS_SCORE_STATS_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/score_truth.h"

namespace score {

enum ScoreGroup { kGroupHd = 0, kGroupLd = 1, kGroupUngenotyped = 2, kGroupCt = 3 };

inline const char* GroupKey(int group) {
  static const char* const kKeys[kGroupCt] = {"hd", "ld", "ungen"};
  return kKeys[group];
}

inline const char* GroupTitle(int group) {
  static const char* const kTitles[kGroupCt] = {"high-density", "low-density", "not genotyped"};
  return kTitles[group];
}

// Paternal allele of an imputed phased call: 1 for 3, 2 for 4, 0 otherwise.
inline int ImputedPaternal(char code) { return code == '3' ? 1 : code == '4' ? 2 : 0; }

// Paternal allele of a truth code: 1 for 0 and 3, 2 for 2 and 4, 0 for a
// male's single sex-chromosome allele (8, 9) and anything else.
inline int TruthPaternal(char code) {
  switch (code) {
    case '0':
    case '3':
      return 1;
    case '2':
    case '4':
      return 2;
    default:
      return 0;
  }
}

// Phased calls and those whose paternal allele is the true one.
struct PhaseTally {
  uint64_t phased_ct = 0;
  uint64_t right_ct = 0;
  void Add(const PhaseTally& o) {
    phased_ct += o.phased_ct;
    right_ct += o.right_ct;
  }
  double Accuracy() const {
    return phased_ct == 0 ? NAN : static_cast<double>(right_ct) / static_cast<double>(phased_ct);
  }
};

// Allele-2 dosage of an imputed call: 0, 1 (also phased 3 and 4) or 2; -1 for
// a call left missing (5, or a half-known 6 to 9); -2 for any other character.
inline int ImputedDosage(char code) {
  switch (code) {
    case '0':
      return 0;
    case '1':
    case '3':
    case '4':
      return 1;
    case '2':
      return 2;
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return -1;
    default:
      return -2;
  }
}

struct GroupScore {
  uint64_t truth_animal_ct = 0;    // animals of the group in the truth
  uint64_t imputed_animal_ct = 0;  // ... of them in the program's output
  uint64_t slot_ct = 0;            // scored (animal, SNP) slots
  uint64_t missing_ct = 0;
  uint64_t called_ct = 0;
  uint64_t concordant_ct = 0;
  double concordance = NAN;    // NaN when nothing was called
  double missing_share = NAN;  // NaN when nothing was scored
  double mean_r2 = NAN;        // NaN when no SNP had an r2
  uint64_t r2_snp_ct = 0;      // SNPs whose true dosage varied among called animals
  PhaseTally phase;            // over every SNP of the output
};

// The scores of the groups, and the phase accuracy of the animals whose
// recorded parents are both genotyped.
struct RunScores {
  std::vector<GroupScore> groups;  // kGroupCt entries
  PhaseTally both_parents_typed;
};

// Dosage pairs counted per SNP: pair_ct[x * 3 + y] animals were imputed with
// dosage x and truly have dosage y.
struct DosagePairs {
  uint32_t pair_ct[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

  // Squared correlation of imputed and true dosage; false when the true
  // dosage does not vary (or fewer than two animals). r2 = 0 when only the
  // imputed dosage is constant: the calls then carry no information.
  bool R2(double& r2) const {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int x = 0; x < 3; ++x) {
      for (int y = 0; y < 3; ++y) {
        const double c = pair_ct[x * 3 + y];
        n += c;
        sx += c * x;
        sy += c * y;
        sxx += c * x * x;
        syy += c * y * y;
        sxy += c * x * y;
      }
    }
    const double vy = n * syy - sy * sy;
    if (n < 2 || vy <= 0) return false;
    const double vx = n * sxx - sx * sx;
    const double cov = n * sxy - sx * sy;
    r2 = vx <= 0 ? 0.0 : cov * cov / (vx * vy);
    return true;
  }
};

// Collects the tallies; the caller feeds each animal of the program's output
// once, then asks for the scores.
class Scorer {
 public:
  // output_to_truth[col]: truth_snp_idx of the output's SNP column col.
  Scorer(const TruthMap& map, const TruthPedigree& ped, std::vector<size_t> output_to_truth)
      : ped_(ped),
        hd_chip_(map.DensestChip()),
        output_to_truth_(std::move(output_to_truth)),
        seen_(ped.animals.size(), 0),
        both_parents_typed_(ped.animals.size(), 0) {
    for (size_t i = 0; i < ped.animals.size(); ++i)
      both_parents_typed_[i] =
          IsTyped(ped.animals[i].recorded_sire) && IsTyped(ped.animals[i].recorded_dam);
    scored_.assign(static_cast<size_t>(map.ChipCount()) + 1,
                   std::vector<char>(output_to_truth_.size(), 1));
    for (int chip = 1; chip <= map.ChipCount(); ++chip) {
      if (chip == hd_chip_) continue;
      for (size_t col = 0; col < output_to_truth_.size(); ++col) {
        scored_[static_cast<size_t>(chip)][col] =
            !map.on_chip[static_cast<size_t>(chip)][output_to_truth_[col]];
      }
    }
    for (Tally& t : tallies_) t.snp.assign(output_to_truth_.size(), DosagePairs());
    for (int c = 0; c < 256; ++c) {
      truth_lut_[c] = static_cast<signed char>(TruthDosage(static_cast<char>(c)));
      imputed_lut_[c] = static_cast<signed char>(ImputedDosage(static_cast<char>(c)));
    }
  }

  int GroupOf(const TruthAnimal& a) const {
    if (a.chip == 0) return kGroupUngenotyped;
    return a.chip == hd_chip_ ? kGroupHd : kGroupLd;
  }

  // One animal of the output: truth_codes in truth SNP order, imputed one
  // call per output SNP column. Throws on a repeated animal or a bad code.
  void AddAnimal(size_t animal_idx, const std::string& truth_codes, std::string_view imputed) {
    const TruthAnimal& a = ped_.animals[animal_idx];
    if (seen_[animal_idx]) throw std::runtime_error("animal " + a.id + " imputed twice");
    seen_[animal_idx] = 1;
    if (imputed.size() != output_to_truth_.size()) {
      throw std::runtime_error("animal " + a.id + ": wrong number of imputed calls");
    }
    Tally& t = tallies_[GroupOf(a)];
    const char* scored = scored_[ScoredRow(a)].data();
    const size_t* to_truth = output_to_truth_.data();
    DosagePairs* snp = t.snp.data();
    ++t.imputed_animal_ct;
    uint64_t slots = 0, missing = 0;
    for (size_t col = 0; col < imputed.size(); ++col) {
      if (!scored[col]) continue;
      const int truth = truth_lut_[static_cast<unsigned char>(truth_codes[to_truth[col]])];
      const int call = imputed_lut_[static_cast<unsigned char>(imputed[col])];
      if (truth < 0 || call == -2) throw std::runtime_error("animal " + a.id + ": unknown code");
      ++slots;
      if (call < 0) {
        ++missing;
        continue;
      }
      ++snp[col].pair_ct[call * 3 + truth];
    }
    t.slot_ct += slots;
    t.missing_ct += missing;
    PhaseTally phase;
    for (size_t col = 0; col < imputed.size(); ++col) {
      const int pat = ImputedPaternal(imputed[col]);
      if (pat == 0) continue;
      ++phase.phased_ct;
      phase.right_ct += pat == TruthPaternal(truth_codes[to_truth[col]]);
    }
    t.phase.Add(phase);
    if (both_parents_typed_[animal_idx]) parents_phase_.Add(phase);
  }

  // Scores per group; animals of the truth never fed count as missing at
  // every SNP their group scores.
  RunScores Finish() const {
    RunScores run;
    run.both_parents_typed = parents_phase_;
    std::vector<GroupScore>& out = run.groups;
    out.assign(kGroupCt, GroupScore());
    for (int g = 0; g < kGroupCt; ++g) {
      const Tally& t = tallies_[g];
      GroupScore& s = out[static_cast<size_t>(g)];
      s.phase = t.phase;
      s.imputed_animal_ct = t.imputed_animal_ct;
      s.slot_ct = t.slot_ct;
      s.missing_ct = t.missing_ct;
      double r2_sum = 0;
      for (const DosagePairs& pairs : t.snp) {
        for (int x = 0; x < 3; ++x) {
          for (int y = 0; y < 3; ++y) s.called_ct += pairs.pair_ct[x * 3 + y];
          s.concordant_ct += pairs.pair_ct[x * 3 + x];
        }
        double r2 = 0;
        if (pairs.R2(r2)) {
          r2_sum += r2;
          ++s.r2_snp_ct;
        }
      }
      if (s.r2_snp_ct > 0) s.mean_r2 = r2_sum / static_cast<double>(s.r2_snp_ct);
    }
    for (size_t i = 0; i < ped_.animals.size(); ++i) {
      GroupScore& s = out[static_cast<size_t>(GroupOf(ped_.animals[i]))];
      ++s.truth_animal_ct;
      if (seen_[i]) continue;
      uint64_t slots = 0;
      for (char c : scored_[ScoredRow(ped_.animals[i])]) slots += c != 0;
      s.slot_ct += slots;
      s.missing_ct += slots;
    }
    for (GroupScore& s : out) {
      if (s.called_ct > 0)
        s.concordance = static_cast<double>(s.concordant_ct) / static_cast<double>(s.called_ct);
      if (s.slot_ct > 0)
        s.missing_share = static_cast<double>(s.missing_ct) / static_cast<double>(s.slot_ct);
    }
    return run;
  }

 private:
  struct Tally {
    uint64_t imputed_animal_ct = 0, slot_ct = 0, missing_ct = 0;
    std::vector<DosagePairs> snp;  // per output column
    PhaseTally phase;
  };

  // A recorded parent that is an animal of the truth with genotypes.
  bool IsTyped(const std::string& id) const {
    const auto it = ped_.index.find(id);
    return it != ped_.index.end() && ped_.animals[it->second].chip > 0;
  }

  // Row of scored_: the animal's chip, or the densest chip (every SNP) for an
  // animal without genotypes or typed on a chip the map lacks.
  size_t ScoredRow(const TruthAnimal& a) const {
    if (a.chip <= 0 || a.chip >= static_cast<int>(scored_.size()))
      return static_cast<size_t>(hd_chip_);
    return static_cast<size_t>(a.chip);
  }

  const TruthPedigree& ped_;
  int hd_chip_;
  std::vector<size_t> output_to_truth_;
  std::vector<std::vector<char>> scored_;  // [chip][col]: column scored for animals of the chip
  std::vector<char> seen_;                 // per truth animal
  std::vector<char> both_parents_typed_;   // per truth animal
  PhaseTally parents_phase_;               // animals with both recorded parents typed
  Tally tallies_[kGroupCt];
  signed char truth_lut_[256];
  signed char imputed_lut_[256];
};

inline std::string FormatValue(double v) {
  if (std::isnan(v)) return "na";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

// The table for people, then one line of key=value pairs for scripts.
inline std::string FormatScores(const RunScores& run) {
  std::string text;
  char buf[256];
  std::snprintf(buf, sizeof buf, "%-14s %8s %8s %12s %12s %10s %10s %9s %12s %10s\n", "Group",
                "Animals", "Imputed", "Scored", "Concordance", "Missing", "Mean_r2", "SNPs_r2",
                "Phased", "Phase_acc");
  text += buf;
  std::string keys;
  for (int g = 0; g < kGroupCt; ++g) {
    const GroupScore& s = run.groups[static_cast<size_t>(g)];
    std::snprintf(buf, sizeof buf, "%-14s %8llu %8llu %12llu %12s %10s %10s %9llu %12llu %10s\n",
                  GroupTitle(g), static_cast<unsigned long long>(s.truth_animal_ct),
                  static_cast<unsigned long long>(s.imputed_animal_ct),
                  static_cast<unsigned long long>(s.slot_ct), FormatValue(s.concordance).c_str(),
                  FormatValue(s.missing_share).c_str(), FormatValue(s.mean_r2).c_str(),
                  static_cast<unsigned long long>(s.r2_snp_ct),
                  static_cast<unsigned long long>(s.phase.phased_ct),
                  FormatValue(s.phase.Accuracy()).c_str());
    text += buf;
    const std::string k = GroupKey(g);
    keys += (g ? " " : "") + k + "_animals=" + std::to_string(s.truth_animal_ct) + " " + k +
            "_imputed=" + std::to_string(s.imputed_animal_ct) + " " + k +
            "_concordance=" + FormatValue(s.concordance) + " " + k +
            "_missing=" + FormatValue(s.missing_share) + " " + k + "_r2=" + FormatValue(s.mean_r2) +
            " " + k + "_phased=" + std::to_string(s.phase.phased_ct) + " " + k +
            "_phase_acc=" + FormatValue(s.phase.Accuracy());
  }
  const PhaseTally& p = run.both_parents_typed;
  std::snprintf(buf, sizeof buf, "%-40s %12llu %10s\n", "Animals with both parents genotyped",
                static_cast<unsigned long long>(p.phased_ct), FormatValue(p.Accuracy()).c_str());
  text += buf;
  keys += " parents_typed_phased=" + std::to_string(p.phased_ct) +
          " parents_typed_phase_acc=" + FormatValue(p.Accuracy());
  return text + keys + "\n";
}

}  // namespace score

#endif  // TOLVANE_TOOLS_SCORE_STATS_H
