// The chip libraries' sources copied at the chip's SNPs for a window (see
// CChipRows): made when the window starts, kept in step with the window's
// writes, given back when it ends.
#include <vector>

#include "control/Tolvane.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"

namespace {

// The chip SNPs of the window's segments, ascending, each once (the
// segments come in order along the window and overlap).
std::vector<int> WindowChipPositions(const SSegmInfo& run) {
  std::vector<int> positions;
  for (const SSegmData& s : run.SegmData)
    for (const int k : s.ChipIdx) {
      const int p = s.StartSNP + k;
      if (positions.empty() || p > positions.back()) positions.push_back(p);
    }
  return positions;
}

}  // namespace

void CImpute::CopyChipCodes(const SSegmInfo& run) {
  const int no_src = Pop.NoChipTgt;
  const int no_lib = LibMat.NoRow;
  Pop.ChipRowSlot.assign(static_cast<size_t>(NoLGI) + 1, -1);
  Pop.ChipSources.assign(static_cast<size_t>(no_src + no_lib), SChipSource());
  // An animal both a chip target and a reference animal is one row.
  int no_rows = 0;
  for (int s = 0; s < no_src; ++s) {
    const int a = Pop.ChipTgtList[static_cast<size_t>(s)];
    int& slot = Pop.ChipRowSlot[static_cast<size_t>(a)];
    if (slot < 0) slot = no_rows++;
    const SRecord& rec = *LGI[a].Rec;
    Pop.ChipSources[static_cast<size_t>(s)] =
        SChipSource{slot, rec.Chip == HDChip, IsXMale(rec.Sex), true};
  }
  for (int r = 0; r < no_lib; ++r)
    Pop.ChipSources[static_cast<size_t>(no_src + r)] = SChipSource{no_rows++, false, false, false};
  Pop.ChipRows.Reset(WindowChipPositions(run), no_rows);
  for (int a = 1; a <= NoLGI; ++a) {
    const int slot = Pop.ChipRowSlot[static_cast<size_t>(a)];
    if (slot >= 0) Pop.ChipRows.Gather(slot, Gtyp[a], GP[a]);
  }
  for (int r = 0; r < no_lib; ++r)
    Pop.ChipRows.Gather(Pop.ChipSources[static_cast<size_t>(no_src + r)].Row, LibGtyp[r], nullptr);
}

void CImpute::RefreshChipCodes(int lgi_idx, const SSegmData& segm) {
  if (static_cast<size_t>(lgi_idx) >= Pop.ChipRowSlot.size()) return;
  const int slot = Pop.ChipRowSlot[static_cast<size_t>(lgi_idx)];
  if (slot < 0) return;
  Pop.ChipRows.Refresh(slot, Gtyp[lgi_idx], GP[lgi_idx], segm.StartSNP, segm.NoSNPAll);
}

void CImpute::ReleaseChipCodes() {
  Pop.ChipRows.Clear();
  std::vector<SChipSource>().swap(Pop.ChipSources);
  std::vector<int>().swap(Pop.ChipRowSlot);
}
