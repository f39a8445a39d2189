// Recoding the pedigree entries: founders added for parents without a line,
// records numbered by generation and identifier so that parents come before
// progeny, parent links, the sex check and the identifier index.
#include <algorithm>
#include <cstring>
#include <utility>

#include "data/func_pedigree.h"
#include "support/func_sort.h"
#include "support/func_utilities.h"

using sorting::TextBefore;

namespace {

constexpr int kNotCoded = -2;
constexpr int kUnknownGeneration = -1;  // generation of the unknown parent

bool IsUnknownID(const char* id) { return strcmp(id, "0") == 0; }

}  // namespace

// ---------------------------------------------------------------- searches and sorts

int CPed::BinarySearchID(const char* id) const {
  if (Rec == nullptr) return -1;
  if (IsUnknownID(id)) return 0;
  if (NoAnim <= 0) return -1;
  const int place =
      sorting::SearchText(1, NoAnim, id, [this](int k) { return Rec[IDOrder[k]].ID; });
  return place < 0 ? -1 : IDOrder[place];
}

int CPed::BinarySearchPSD(const char* id) const {
  if (IsUnknownID(id)) return 0;
  if (NoAnim <= 0) return -1;
  return sorting::SearchText(1, NoAnim, id, [this](int k) { return PSDIdx[k]->ID; });
}

// Identifier keys point into the entries and records, which the sorts below
// never move (only pointers and places do), so the pivot stays valid.
void CPed::QSortPSD(int lo, int hi) {
  sorting::SortItems(PSDIdx.data(), lo, hi,
                     [](const SPSDNode* a, const SPSDNode* b) { return TextBefore(a->ID, b->ID); });
}

void CPed::QSortPSD_SireID(int lo, int hi, int* idx) {
  sorting::SortIndex(
      lo, hi, idx, [this](int place) { return static_cast<const char*>(PSDIdx[place]->Sire); },
      TextBefore);
}

void CPed::QSortPSD_DamID(int lo, int hi, int* idx) {
  sorting::SortIndex(
      lo, hi, idx, [this](int place) { return static_cast<const char*>(PSDIdx[place]->Dam); },
      TextBefore);
}

// Moves each record's SireIdx and DamIdx places along with it.
void CPed::QSortCode(SRecord* rec, int lo, int hi) {
  sorting::PartitionSort(
      lo, hi, [rec](int k) { return rec[k].Code; }, [](int a, int b) { return a < b; },
      [this, rec](int a, int b) {
        std::swap(rec[a], rec[b]);
        std::swap(SireIdx[static_cast<size_t>(a)], SireIdx[static_cast<size_t>(b)]);
        std::swap(DamIdx[static_cast<size_t>(a)], DamIdx[static_cast<size_t>(b)]);
      });
}

void CPed::IDQuickSort(int lo, int hi, SRecord* rec, int* idx) {
  sorting::SortIndex(
      lo, hi, idx, [rec](int rec_idx) { return static_cast<const char*>(rec[rec_idx].ID); },
      TextBefore);
}

// ---------------------------------------------------------------- recoding steps

// PSDIdx: places 1..NoAnim, the entries in list order, then sorted by ID.
void CPed::RebuildPSDIdx() {
  PSDIdx.assign(static_cast<size_t>(NoAnim) + 1, nullptr);
  int k = 1;
  for (SPSDNode* node = PSD.Head; node != nullptr && k <= NoAnim; node = node->Next)
    PSDIdx[static_cast<size_t>(k++)] = node;
  QSortPSD(1, NoAnim);
}

void CPed::FindFounders() {
  const int added = AddMissingParents(false) + AddMissingParents(true);
  if (added == 0) return;
  NoAnim = PSD.Count;
  RebuildPSDIdx();
}

// One founder entry per distinct sire (or dam) identifier that has no entry
// of its own in PSDIdx places 1..NoAnim; sires get 'm', dams 'f'. Leaves
// PSDIdx and NoAnim alone, so the dam pass does not see the sire pass's
// founders. Returns the number of entries added.
int CPed::AddMissingParents(bool dam_pass) {
  std::vector<int> idx(static_cast<size_t>(NoAnim) + 1);
  for (int k = 0; k <= NoAnim; ++k) idx[static_cast<size_t>(k)] = k;
  if (dam_pass) {
    QSortPSD_DamID(1, NoAnim, idx.data());
  } else {
    QSortPSD_SireID(1, NoAnim, idx.data());
  }
  int added = 0;
  const char* previous = nullptr;
  for (int k = 1; k <= NoAnim; ++k) {
    const SPSDNode* entry = PSDIdx[static_cast<size_t>(idx[static_cast<size_t>(k)])];
    const char* parent = dam_pass ? entry->Dam : entry->Sire;
    if (previous != nullptr && strcmp(previous, parent) == 0) continue;
    previous = parent;
    if (IsUnknownID(parent) || BinarySearchPSD(parent) >= 0) continue;
    PSD.AddAtEnd(parent, "0", "0", dam_pass ? 'f' : 'm');
    ++added;
  }
  return added;
}

// Record k from PSDIdx place k (identifier order), not yet coded; SireIdx and
// DamIdx hold the parents' places.
void CPed::MakeRecords() {
  const size_t n = static_cast<size_t>(NoAnim) + 1;
  RecStore.assign(n, SRecord{});
  Rec = RecStore.data();
  SireIdx.assign(n, 0);
  DamIdx.assign(n, 0);
  IDOrder.assign(n, 0);
  Generation.assign(n, kNotCoded);
  Generation[0] = kUnknownGeneration;
  strcpy(Rec[0].ID, "0");
  Rec[0].Sex = 'u';
  for (int k = 1; k <= NoAnim; ++k) {
    const SPSDNode* entry = PSDIdx[static_cast<size_t>(k)];
    SRecord& rec = Rec[k];
    rec.Code = -1;
    strcpy(rec.ID, entry->ID);
    rec.Sex = entry->Sex;
    const int sire_place = BinarySearchPSD(entry->Sire);
    const int dam_place = BinarySearchPSD(entry->Dam);
    if (sire_place < 0 || dam_place < 0) Abort("Unexpected error in the pedigree file!\n");
    SireIdx[static_cast<size_t>(k)] = sire_place;
    DamIdx[static_cast<size_t>(k)] = dam_place;
  }
}

// Pass g codes, in identifier order, the records whose older known parent is
// of generation g - 1 (founders: g = 0). Coded records get SireIdx and DamIdx
// replaced by their parents' codes. Stops after a pass that codes nothing;
// records left uncoded are in or below a pedigree loop.
void CPed::CodeByGeneration() {
  int next_code = 1;
  NoFounder = 0;
  for (int g = 0;; ++g) {
    int coded = 0;
    for (int k = 1; k <= NoAnim; ++k) {
      const size_t place = static_cast<size_t>(k);
      if (Generation[place] != kNotCoded) continue;
      const int sire_gen = Generation[static_cast<size_t>(SireIdx[place])];
      const int dam_gen = Generation[static_cast<size_t>(DamIdx[place])];
      if (sire_gen == kNotCoded || dam_gen == kNotCoded) continue;
      if (std::max(sire_gen, dam_gen) + 1 != g) continue;
      Rec[k].Code = next_code++;
      Generation[place] = g;
      SireIdx[place] = Rec[SireIdx[place]].Code;
      DamIdx[place] = Rec[DamIdx[place]].Code;
      ++coded;
    }
    if (g == 0) NoFounder = coded;
    if (coded == 0) break;
  }
}

// Every uncoded record has an uncoded parent, so following uncoded parents
// from one of them must come back to a record already passed: that record is
// its own ancestor.
void CPed::StopOnPedigreeLoop() const {
  int start = 0;
  for (int k = 1; k <= NoAnim && start == 0; ++k)
    if (Generation[static_cast<size_t>(k)] == kNotCoded) start = k;
  if (start == 0) return;
  std::vector<char> passed(static_cast<size_t>(NoAnim) + 1, 0);
  int k = start;
  while (passed[static_cast<size_t>(k)] == 0) {
    passed[static_cast<size_t>(k)] = 1;
    const int sire_place = SireIdx[static_cast<size_t>(k)];
    k = Generation[static_cast<size_t>(sire_place)] == kNotCoded ? sire_place
                                                                 : DamIdx[static_cast<size_t>(k)];
  }
  Abort("Loop is detected in the pedigree.\n%s is among its own ancestors.\n", Rec[k].ID);
}

// After QSortCode record k has code k and SireIdx, DamIdx its parents' codes.
void CPed::LinkParents() {
  for (int k = 1; k <= NoAnim; ++k) {
    Rec[k].Sire = &Rec[SireIdx[static_cast<size_t>(k)]];
    Rec[k].Dam = &Rec[DamIdx[static_cast<size_t>(k)]];
  }
}

void CPed::FreeWork() {
  std::vector<SPSDNode*>().swap(PSDIdx);
  PSD.FreeLS();
  std::vector<int>().swap(SireIdx);
  std::vector<int>().swap(DamIdx);
  std::vector<int>().swap(Generation);
}

// Records in code order, each its sire then its dam.
void CPed::CheckParentSex() const {
  for (int k = 1; k <= NoAnim; ++k) {
    const SRecord* sire = Rec[k].Sire;
    const SRecord* dam = Rec[k].Dam;
    if (sire->Code > 0 && sire->Sex != 'm')
      Abort(
          "Sex conflict is detected in the pedigree.\n%s is a sire but wrongly defined as female "
          "in pedigree file.\n",
          sire->ID);
    if (dam->Code > 0 && dam->Sex != 'f')
      Abort(
          "Sex conflict is detected in the pedigree.\n%s is a dam but wrongly defined as male in "
          "pedigree file.\n",
          dam->ID);
  }
}

void CPed::MakeIDOrder() {
  IDOrder.assign(static_cast<size_t>(NoAnim) + 1, 0);
  for (int k = 0; k <= NoAnim; ++k) IDOrder[static_cast<size_t>(k)] = k;
  IDQuickSort(1, NoAnim, Rec, IDOrder.data());
}
