// Test support of population imputation: an imputation engine wired by hand
// to one chromosome of a small map and to a few animals, without the data
// steps, so that windows, libraries, searches and fills can be driven
// directly from tables of codes.
#ifndef TOLVANE_TESTS_UNIT_POP_SUPPORT_H
#define TOLVANE_TESTS_UNIT_POP_SUPPORT_H

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "control/Tolvane.h"
#include "control/Tolvane_ctrfile.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "impute/pop/lib_rows.h"

namespace pop_test {

// One chromosome of n SNPs 1 Mb apart (positions in base pairs k x 1,000,000)
// and animals added one by one; chip c carries the SNPs marked '1' in its
// string. Animal rows start all 5 with confidence 0.
class PopEngine {
 public:
  // chips[c - 1]: one character per SNP, '1' on the chip.
  explicit PopEngine(const std::vector<std::string>& chips, int hd_chip = 1, double bp_step = 1e6) {
    SetImputeDefaults(imp);
    imp.SetFixedSettings();
    n_ = static_cast<int>(chips.front().size());
    snps_.resize(static_cast<size_t>(n_));
    for (int k = 0; k < n_; ++k) {
      SSNPInfo& s = snps_[static_cast<size_t>(k)];
      memset(&s, 0, sizeof s);
      snprintf(s.Name, sizeof s.Name, "s%d", k);
      s.Chr = 1;
      s.Pos = static_cast<int>((k + 1) * bp_step);
      map_.push_back(&s);
    }
    list_.NoChip = static_cast<int>(chips.size());
    for (int c = 1; c <= list_.NoChip; ++c) {
      int place = 0;
      for (int k = 0; k < n_; ++k)
        if (chips[static_cast<size_t>(c - 1)][static_cast<size_t>(k)] == '1') {
          snps_[static_cast<size_t>(k)].ChipOrder[c] = ++place;
          chr_[1].ChipSNPIdx[c].push_back(k);
        }
      chr_[1].NoSNPChip[c] = place;
      list_.NoSNPChip[c] = place;
      list_.ChipGtyp[c] = 1;
    }
    chr_[1].FirstSNP = 0;
    chr_[1].LastSNP = n_ - 1;
    chr_[1].NoSNP = n_;
    rec_.resize(1);
    rec_[0].Chip = -1;
    rec_[0].Sex = 'u';
    rec_[0].Sire = rec_[0].Dam = &rec_[0];
    imp.Opt = &mo;
    imp.SNPList = &list_;
    imp.SNPMap = map_.data();
    imp.Chr = chr_;
    imp.CurChr = 1;
    imp.NoSNPChr = n_;
    imp.HDChip = hd_chip;
    for (int k = 0; k < n_; ++k) imp.MapPos.push_back(snps_[static_cast<size_t>(k)].Pos / 1e6);
    for (int c = 0; c <= kMaxChip; ++c) imp.Subsegm[c] = 10;
  }
  PopEngine(const PopEngine&) = delete;
  PopEngine& operator=(const PopEngine&) = delete;

  // Adds an animal of chip with the given codes ('0'..'9') and confidences
  // (255 where observed, i.e. code below 5, unless gp gives them); returns
  // its list index.
  int Animal(int chip, const std::string& codes, char sex = 'f', int sire = 0, int dam = 0) {
    SRecord r;
    r.Chip = static_cast<signed char>(chip);
    r.Sex = sex;
    r.Code = static_cast<int>(rec_.size());
    rec_.push_back(r);
    sires_.push_back(sire);
    dams_.push_back(dam);
    rows_.emplace_back(codes.begin(), codes.end());
    for (auto& ch : rows_.back()) ch = static_cast<unsigned char>(ch - '0');
    std::vector<unsigned char> gp(rows_.back().size());
    for (size_t k = 0; k < gp.size(); ++k) gp[k] = rows_.back()[k] < 5 ? 255 : 0;
    gps_.push_back(gp);
    return static_cast<int>(rows_.size());
  }
  // Wires the animals (list index = code) into the engine; call after the
  // last Animal and before running anything.
  void Wire() {
    const int n = static_cast<int>(rows_.size());
    for (int i = 1; i <= n; ++i) {
      SRecord& r = rec_[static_cast<size_t>(i)];
      r.LGIIdx = i;
      r.Sire = &rec_[static_cast<size_t>(sires_[static_cast<size_t>(i - 1)])];
      r.Dam = &rec_[static_cast<size_t>(dams_[static_cast<size_t>(i - 1)])];
      r.PseudoSire = r.Sire;
      r.PseudoDam = r.Dam;
    }
    lgi_.assign(static_cast<size_t>(n) + 1, SLGI{});
    gtyp_.assign(static_cast<size_t>(n) + 1, nullptr);
    gp_.assign(static_cast<size_t>(n) + 1, nullptr);
    zero_row_.assign(static_cast<size_t>(n_), 5);
    zero_gp_.assign(static_cast<size_t>(n_), 0);
    gtyp_[0] = zero_row_.data();
    gp_[0] = zero_gp_.data();
    for (int i = 1; i <= n; ++i) {
      SLGI& e = lgi_[static_cast<size_t>(i)];
      e.Rec = &rec_[static_cast<size_t>(i)];
      e.SireLGI = e.Rec->Sire->LGIIdx;
      e.DamLGI = e.Rec->Dam->LGIIdx;
      e.PopRole = 2;
      gtyp_[static_cast<size_t>(i)] = rows_[static_cast<size_t>(i - 1)].data();
      gp_[static_cast<size_t>(i)] = gps_[static_cast<size_t>(i - 1)].data();
    }
    imp.Rec = rec_.data();
    imp.LGI = lgi_.data();
    imp.NoLGI = n;
    imp.Gtyp = gtyp_.data();
    imp.GP = gp_.data();
  }
  // Makes the listed animals the reference animals (role 3, RefList).
  void References(const std::vector<int>& animals) {
    for (int a : animals) lgi_[static_cast<size_t>(a)].PopRole = 3;
    imp.RefList = animals;
    imp.NoRef = static_cast<int>(animals.size());
  }
  std::string Codes(int animal) const {
    std::string s;
    for (unsigned char c : rows_[static_cast<size_t>(animal - 1)]) s += static_cast<char>('0' + c);
    return s;
  }
  std::vector<unsigned char>& GP(int animal) { return gps_[static_cast<size_t>(animal - 1)]; }
  SRecord& Rec(int animal) { return rec_[static_cast<size_t>(animal)]; }

  CMO mo;
  CImpute imp;

 private:
  int n_ = 0;
  std::vector<SSNPInfo> snps_;
  std::vector<SSNPInfo*> map_;
  CLLSNP list_;
  SChrInfo chr_[2];
  std::vector<SRecord> rec_;
  std::vector<int> sires_, dams_;
  std::deque<std::vector<unsigned char>> rows_, gps_;
  std::vector<SLGI> lgi_;
  std::vector<unsigned char*> gtyp_, gp_;
  std::vector<unsigned char> zero_row_, zero_gp_;
};

// Each animal's codes, a space and its confidences (comma after each): what
// a window run left in its rows.
inline std::vector<std::string> RowsAndConfidences(PopEngine& e, const std::vector<int>& animals) {
  std::vector<std::string> rows;
  for (int a : animals) {
    std::string gp;
    for (unsigned char g : e.GP(a)) gp += std::to_string(g) + ",";
    rows.push_back(e.Codes(a) + " " + gp);
  }
  return rows;
}

// The codes and confidences of some animals over their first n SNPs, kept
// to be put back after a run that writes into them.
class CSavedRows {
 public:
  CSavedRows(PopEngine& e, std::vector<int> animals, int n) : Animals(std::move(animals)) {
    for (int a : Animals) {
      Codes.emplace_back(e.imp.Gtyp[a], e.imp.Gtyp[a] + n);
      GP.emplace_back(e.imp.GP[a], e.imp.GP[a] + n);
    }
  }
  void Restore(PopEngine& e) const {
    for (size_t r = 0; r < Animals.size(); ++r) {
      std::copy(Codes[r].begin(), Codes[r].end(), e.imp.Gtyp[Animals[r]]);
      std::copy(GP[r].begin(), GP[r].end(), e.imp.GP[Animals[r]]);
    }
  }

 private:
  std::vector<int> Animals;
  std::vector<std::vector<unsigned char>> Codes, GP;
};

// How many animals' rows (as RowsAndConfidences gives them) no longer start
// with their codes at the start of a run.
inline int ChangedRows(const std::vector<std::string>& after,
                       const std::vector<std::string>& start) {
  int changed = 0;
  for (size_t a = 0; a < start.size(); ++a)
    changed += after[a].compare(0, start[a].size(), start[a]) != 0;
  return changed;
}

// A window over the whole chromosome for chip c.
inline SSegmInfo Window(const PopEngine& e, int chip, int size, double overlap,
                        double similarity = 0.9995) {
  SSegmInfo w;
  w.StartSNP = 0;
  w.EndSNP = e.imp.NoSNPChr - 1;
  w.NoSNP = size;
  w.SegmChip = chip;
  w.Overlap = overlap;
  w.Similarity = similarity;
  return w;
}

// Library rows from text ('0' unknown, '1', '2'), all of one length: sets
// Len, NoHap and the packed rows.
inline void SetLibRows(SHapData& lib, const std::vector<std::string>& rows) {
  lib.Len = rows.empty() ? 0 : static_cast<int>(rows.front().size());
  lib.NoHap = static_cast<int>(rows.size());
  CAlleleBits bits(lib.NoHap, lib.Len);
  for (int h = 0; h < lib.NoHap; ++h) {
    std::string bytes = rows[static_cast<size_t>(h)];
    for (char& c : bytes) c = static_cast<char>(c - '0');
    bits.Pack(h, bytes.data());
  }
  lib.Hap.assign(bits.Data(), bits.Data() + static_cast<size_t>(lib.NoHap) * bits.RowWords());
}

// Row h of a library as Len bytes 0, 1, 2.
inline std::string RowBytes(const SHapData& lib, int h) {
  std::string bytes(static_cast<size_t>(lib.Len), '\0');
  UnpackHapRow(lib.Row(h), &bytes[0]);
  return bytes;
}

}  // namespace pop_test

#endif  // TOLVANE_TESTS_UNIT_POP_SUPPORT_H
