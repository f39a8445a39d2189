// Progeny counts (CGenotype::GetNoPrg): one progeny record per parent of an
// animal with genotype rows, from the current sire and dam of every record
// (after any cut of /remove_parent or the parentage test).
#include "data/func_genotype_prg.h"

#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"

namespace {

bool HasGenotypeRows(const SRecord& rec) { return rec.Chip >= 0; }

// The progeny with rows of one parent entry.
void AddProgeny(SPrgInfo& parent, const SRecord& prg) {
  ++parent.NoPrgChip[static_cast<size_t>(prg.Chip)];
  parent.PrgList.AddAtEnd()->Idx = prg.LGIIdx;
}

}  // namespace

void CGenotype::GetNoPrg() {
  FreePrgInfo();
  const int no_anim = Opt->Ped->NoAnim;
  const size_t no_chip_entry = static_cast<size_t>(SNPList.NoChip) + 1;

  for (int code = 0; code <= no_anim; ++code) Rec[code].NoPrg = 0;

  // Records that are the current sire or dam of an animal with rows.
  std::vector<char> is_parent(static_cast<size_t>(no_anim) + 1, 0);
  for (int code = 1; code <= no_anim; ++code) {
    const SRecord& rec = Rec[code];
    if (!HasGenotypeRows(rec)) continue;
    is_parent[static_cast<size_t>(rec.Sire->Code)] = 1;
    is_parent[static_cast<size_t>(rec.Dam->Code)] = 1;
  }
  NoParent = 0;
  for (int code = 1; code <= no_anim; ++code) NoParent += is_parent[static_cast<size_t>(code)];

  PrgInfo = new SPrgInfo[static_cast<size_t>(NoParent) + 1];
  for (int k = 0; k <= NoParent; ++k) PrgInfo[k].NoPrgChip.assign(no_chip_entry, 0);
  int next_entry = 1;
  for (int code = 1; code <= no_anim; ++code)
    Rec[code].PrgInfo =
        is_parent[static_cast<size_t>(code)] != 0 ? &PrgInfo[next_entry++] : &PrgInfo[0];

  for (int code = 1; code <= no_anim; ++code) {
    const SRecord& rec = Rec[code];
    ++rec.Sire->NoPrg;
    ++rec.Dam->NoPrg;
    if (!HasGenotypeRows(rec)) continue;
    if (rec.Sire->Code > 0) AddProgeny(*rec.Sire->PrgInfo, rec);
    if (rec.Dam->Code > 0) AddProgeny(*rec.Dam->PrgInfo, rec);
  }

  // Record 0 stands for every unknown parent: it keeps nothing.
  Rec[0].NoPrg = 0;
  Rec[0].PrgInfo = &PrgInfo[0];
  PrgInfo[0].NoPrgChip.assign(no_chip_entry, 0);
}

void CGenotype::FreePrgInfo() {
  delete[] PrgInfo;
  PrgInfo = nullptr;
  NoParent = 0;
}
