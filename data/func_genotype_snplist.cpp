// The SNP list and the store's life cycle.
#include "data/func_genotype.h"
#include "data/func_linked_list.h"

CLLSNP::CLLSNP()
    : Count(0),
      NoChip(0),
      NoSNPDropped(),
      NoSNPChipFile(),
      NoChipGtyp(0),
      ChipGtyp(),
      NoSNPChip(),
      Head(nullptr),
      Tail(nullptr) {}

// Nodes are kept in a deque because adding at its back leaves earlier nodes where they are, so the
// Head, Tail and Next pointers into it stay valid while the list grows.
SSNPInfo* CLLSNP::AddAtEnd() {
  nodes_.emplace_back();
  SSNPInfo* node = &nodes_.back();
  *node = SSNPInfo{};
  return linked_list::LinkAtEnd(node, Head, Tail, Count);
}

void CLLSNP::FreeMem() {
  // Swapping with an empty deque releases the nodes' storage, where clearing could keep it.
  std::deque<SSNPInfo>().swap(nodes_);
  Count = 0;
  Head = nullptr;
  Tail = nullptr;
  for (int c = 0; c < kNoChipEntry; ++c) {
    NoSNPDropped[c] = 0;
    NoSNPChipFile[c] = 0;
    NoSNPChip[c] = 0;
  }
}

void CGenotype::Initialize(CMO* cmo) {
  Opt = cmo;
  SNPMap.clear();
  SNPNameIdx.clear();
  PrgInfo = nullptr;
}

void CGenotype::FreeMem() {
  SNPList.FreeMem();
  GIList.FreeMem();
  FirstAdded = nullptr;
  // The same swap idiom frees the vectors' capacity.
  std::vector<SSNPInfo*>().swap(SNPMap);
  std::vector<int>().swap(SNPNameIdx);
  FreePrgInfo();
  for (SChrInfo& chr : Chr)
    for (std::vector<int>& offsets : chr.ChipSNPIdx) std::vector<int>().swap(offsets);
}
