// The list of genotyped animals (LGI) with their genotyped parents and the
// /remove_parent cuts; the records of a run without pedigree files; release
// of the store.
#include <cstring>

#include "data/func_pedigree.h"
#include "support/func_utilities.h"

namespace {

bool IsChipCut(const bool* cut_chips, int chip) {
  return cut_chips != nullptr && chip >= 0 && chip <= kMaxChip && cut_chips[chip];
}

}  // namespace

bool CPed::Get_LGI_rPed(int n, const bool* cut_chips) {
  const int no_rec = Rec == nullptr ? 0 : NoAnim;  // released records list nothing
  int listed = 0;
  for (int k = 1; k <= no_rec; ++k)
    if (Rec[k].Chip != -1) ++listed;
  // Every entry's row must exist in the per-animal matrices of later steps.
  if (listed != n)
    Abort("Unexpected error in the list of genotyped individuals! (%d expected, %d found)\n", n,
          listed);

  LGIStore.assign(static_cast<size_t>(n) + 1, SLGI{});
  LGI = LGIStore.data();
  if (Rec != nullptr) Rec[0].LGIIdx = 0;
  int next_lgi_idx = 1;
  // Parents have smaller codes, so their LGIIdx is set before their progeny's.
  for (int k = 1; k <= no_rec; ++k) {
    SRecord& rec = Rec[k];
    if (rec.Chip == -1) {
      rec.LGIIdx = 0;
      continue;
    }
    rec.LGIIdx = next_lgi_idx;
    SLGI& entry = LGI[next_lgi_idx++];
    entry.Rec = &rec;
    if (IsChipCut(cut_chips, rec.Chip)) {
      rec.Sire = &Rec[0];
      rec.Dam = &Rec[0];
    } else {
      entry.SireLGI = rec.Sire->LGIIdx;
      entry.DamLGI = rec.Dam->LGIIdx;
    }
  }

  bool any_cut = false;
  for (int chip = 0; chip <= kMaxChip; ++chip) {
    if (!IsChipCut(cut_chips, chip)) continue;
    Info("Parents of individuals belonging to chip %d were removed from the pedigree.\n", chip);
    any_cut = true;
  }
  if (any_cut) Info("\n");
  return any_cut;
}

void CPed::SimpleRecode() {
  FreePed();
  NoAnim = PSD.Count;
  NoFounder = 0;
  RecStore.assign(static_cast<size_t>(NoAnim) + 1, SRecord{});
  Rec = RecStore.data();
  strcpy(Rec[0].ID, "0");
  Rec[0].Sex = 'u';
  int k = 1;
  for (const SPSDNode* entry = PSD.Head; entry != nullptr && k <= NoAnim; entry = entry->Next) {
    SRecord& rec = Rec[k];
    rec.Code = k;
    strcpy(rec.ID, entry->ID);
    rec.Sire = rec.Dam = rec.PseudoSire = rec.PseudoDam = &Rec[0];
    rec.Sex = entry->Sex;
    ++k;
  }
  MakeIDOrder();
  PSD.FreeLS();
}

void CPed::FreePed() {
  std::vector<SRecord>().swap(RecStore);
  std::vector<SLGI>().swap(LGIStore);
  std::vector<int>().swap(IDOrder);
  Rec = nullptr;
  LGI = nullptr;
}
