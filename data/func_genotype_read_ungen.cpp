// add_ungen (CGenotype::AddUnGtyp): ungenotyped parents with enough
// genotyped progeny get genotype rows of their own (chip 0) for the family
// steps, appended to the genotype list after the genotyped animals.
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_pedigree.h"
#include "support/func_utilities.h"

namespace {

// An added animal without a genotyped parent stays only with this many
// genotyped progeny, whatever /min_fsize says.
constexpr int kMinPrgWithoutParent = 4;

bool IsGenotyped(const SRecord* rec) { return rec->Chip > 0; }

}  // namespace

void CGenotype::AddUnGtyp() {
  GIList.NoAdded = 0;
  FirstAdded = nullptr;
  if (!Opt->AddUngen || !Opt->FamImpOn) return;
  const int no_anim = Opt->Ped->NoAnim;

  // Genotyped progeny per record (rec_idx).
  std::vector<int> no_gtyp_prg(static_cast<size_t>(no_anim) + 1, 0);
  for (int code = 1; code <= no_anim; ++code) {
    const SRecord& rec = Rec[code];
    if (!IsGenotyped(&rec)) continue;
    if (rec.Sire->Code > 0) ++no_gtyp_prg[static_cast<size_t>(rec.Sire->Code)];
    if (rec.Dam->Code > 0) ++no_gtyp_prg[static_cast<size_t>(rec.Dam->Code)];
  }

  int no_male = 0;
  int no_female = 0;
  for (int code = 1; code <= no_anim; ++code) {
    SRecord& rec = Rec[code];
    if (rec.Chip != -1 || no_gtyp_prg[static_cast<size_t>(code)] < Opt->MinFsize) continue;
    rec.Chip = 0;
    ++GIList.NoAdded;
    ++(rec.Sex == 'm' ? no_male : no_female);
  }

  SGINode* last_genotyped = GIList.Tail;
  for (int code = 1; code <= no_anim; ++code) {
    SRecord& rec = Rec[code];
    if (rec.Chip != 0) continue;
    const bool has_gtyp_parent = IsGenotyped(rec.Sire) || IsGenotyped(rec.Dam);
    if (!has_gtyp_parent && no_gtyp_prg[static_cast<size_t>(code)] < kMinPrgWithoutParent) {
      rec.Chip = -1;
      --GIList.NoAdded;
      --(rec.Sex == 'm' ? no_male : no_female);
      continue;
    }
    GIList.AddAtEnd()->Rec = &rec;
  }

  if (GIList.NoAdded == 0) {
    FirstAdded = nullptr;
    return;
  }
  FirstAdded = last_genotyped != nullptr ? last_genotyped->Next : GIList.Head;
  Info("%d ungenotyped individuals are added (%d M, %d F).\n", GIList.NoAdded, no_male, no_female);
}
