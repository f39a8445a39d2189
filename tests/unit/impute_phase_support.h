// Test support of pedigree phasing: a chromosome's state held in memory
// (list entries, records, progeny lists, genotype and confidence rows, map)
// and wired into a CImpute, so the phasing steps run on hand-made families
// without the data steps.
#ifndef TOLVANE_TESTS_UNIT_IMPUTE_PHASE_SUPPORT_H
#define TOLVANE_TESTS_UNIT_IMPUTE_PHASE_SUPPORT_H

#include <string>
#include <vector>

#include "data/func_genotype_prg.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"

namespace phase_test {

constexpr int kChipCt = 2;  // chip 1 the densest

// Animals 1..n in list order; each has a record, a list entry, a progeny
// record and a genotype row of codes.
class PhaseState {
 public:
  // max_animals bounds the animals added, so that pointers stay put.
  PhaseState(int max_animals, int n_snp) : n_snp_(n_snp) {
    const size_t n = static_cast<size_t>(max_animals) + 1;
    rec_.reserve(n);
    lgi_.reserve(n);
    prg_.reserve(n);
    rows_.reserve(n);
    AddEntry('u', 0, 0, -1);  // entry 0: the unknown parent, row all 5
    rows_[0].assign(static_cast<size_t>(n_snp), 5);
    map_.resize(static_cast<size_t>(n_snp));
    for (int k = 0; k < n_snp; ++k) map_[static_cast<size_t>(k)] = 0.1 * k;
  }
  PhaseState(const PhaseState&) = delete;
  PhaseState& operator=(const PhaseState&) = delete;

  // Adds an animal with calls given as digits (n_snp of them); parents are
  // list indices (0 = none). Returns its list index.
  int Add(char sex, int sire, int dam, const std::string& calls, int chip = 1) {
    const int idx = AddEntry(sex, sire, dam, chip);
    std::vector<unsigned char>& row = rows_[static_cast<size_t>(idx)];
    row.assign(static_cast<size_t>(n_snp_), 5);
    for (size_t k = 0; k < calls.size() && k < row.size(); ++k)
      row[k] = static_cast<unsigned char>(calls[k] - '0');
    return idx;
  }
  // Adds an animal whose row the caller fills through Row().
  int AddBlank(char sex, int sire, int dam, int chip = 1) {
    const int idx = AddEntry(sex, sire, dam, chip);
    rows_[static_cast<size_t>(idx)].assign(static_cast<size_t>(n_snp_), 5);
    return idx;
  }
  unsigned char* Row(int idx) { return rows_[static_cast<size_t>(idx)].data(); }
  std::string Calls(int idx) const {
    std::string s;
    for (unsigned char c : rows_[static_cast<size_t>(idx)]) s += static_cast<char>('0' + c);
    return s;
  }
  std::vector<double>& Map() { return map_; }

  // Wires the state into imp: list, rows, confidences (255 for calls 0..4),
  // map and cleared records with switch counts -1.
  void Wire(CImpute& imp, bool chr_x = false) {
    const int n = static_cast<int>(rec_.size()) - 1;
    row_ptr_.clear();
    gp_ptr_.clear();
    gp_.assign(rows_.size(), std::vector<unsigned char>(static_cast<size_t>(n_snp_), 0));
    for (size_t i = 0; i < rows_.size(); ++i) {
      row_ptr_.push_back(rows_[i].data());
      for (size_t k = 0; k < rows_[i].size(); ++k) gp_[i][k] = rows_[i][k] < 5 ? 255 : 0;
      gp_ptr_.push_back(gp_[i].data());
    }
    imp.NoLGI = n;
    imp.NoSNPChr = n_snp_;
    imp.IsChrX = chr_x;
    imp.HDChip = 1;
    imp.LGI = lgi_.data();
    imp.Gtyp = row_ptr_.data();
    imp.GP = gp_ptr_.data();
    imp.MapPos = map_;
    imp.EHI.assign(static_cast<size_t>(n) + 1, SEHIStat{});
    for (SEHIStat& e : imp.EHI) e.SwitchSire = e.SwitchDam = -1;
  }

 private:
  int AddEntry(char sex, int sire, int dam, int chip) {
    const int idx = static_cast<int>(rec_.size());
    rec_.emplace_back();
    lgi_.emplace_back();
    prg_.emplace_back();
    rows_.emplace_back();
    SRecord& r = rec_.back();
    r.Code = idx;
    r.LGIIdx = idx;
    r.Chip = static_cast<signed char>(chip);
    r.Sex = sex;
    r.PrgInfo = &prg_.back();
    prg_.back().NoPrgChip.assign(kChipCt + 1, 0);
    SLGI& e = lgi_.back();
    e.Rec = &r;
    e.SireLGI = sire;
    e.DamLGI = dam;
    for (int par : {sire, dam}) {
      if (par <= 0 || chip < 0) continue;
      SPrgInfo& p = prg_[static_cast<size_t>(par)];
      ++p.NoPrgChip[static_cast<size_t>(chip)];
      p.PrgList.AddAtEnd()->Idx = idx;
    }
    return idx;
  }

  int n_snp_;
  std::vector<SRecord> rec_;
  std::vector<SLGI> lgi_;
  std::vector<SPrgInfo> prg_;
  std::vector<std::vector<unsigned char>> rows_, gp_;
  std::vector<unsigned char*> row_ptr_, gp_ptr_;
  std::vector<double> map_;
};

// The three phasing calls of the family block.
inline void Phase(CImpute& imp) {
  imp.InitHaplo_Ped();
  imp.ReconstructHaplo_Ped();
  imp.AssignHap();
}

}  // namespace phase_test

#endif  // TOLVANE_TESTS_UNIT_IMPUTE_PHASE_SUPPORT_H
