// The genotype store (CGenotype): the SNP map and chips, the chromosome table
// and the list of genotyped animals; also writes the per-chromosome work files.
// The run sequence (CMO::Run) fills it step by step: SNP info file, user
// filters, genotype pre-scan, chip filter, map order, chromosome table,
// genotype reading, progeny counts. Imputation and the parentage test read it.
//
// Index spaces: a map index (snp_idx) is an entry of SNPMap (0..NoSNP-1, map
// order once SortSNPChrPos ran); a chip place (ChipOrder) is 1-based within
// one chip's genotype strings; a chromosome index is 1..NoChr, its number as
// written in the SNP info file is ChrNo[index].
#ifndef TOLVANE_DATA_FUNC_GENOTYPE_H
#define TOLVANE_DATA_FUNC_GENOTYPE_H

#include <cstdio>
#include <deque>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_linked_list.h"

struct SRecord;
struct SPrgInfo;

constexpr int kSNPNameSize = 52;  // Name buffer: 50 characters are accepted
constexpr int kMaxSNPNameLen = 50;
constexpr int kMaxNoSNP = 20000000;         // data lines of the SNP info file
constexpr int kNoChrEntry = kMaxChrNo + 1;  // chromosome tables indexed 0..500
// NoAnimChip place of the animals without genotype rows: the entry after
// the per-chip ones.
constexpr int kOtherAnimChip = kNoChipEntry;

// One SNP of the SNP info file; a node of CLLSNP.
struct SSNPInfo {
  char Name[kSNPNameSize];
  int Chr;                      // chromosome index 1..NoChr (while reading: the number)
  int Pos;                      // base-pair position, 0..INT_MAX
  int ChipOrder[kNoChipEntry];  // [c]: 1-based place on chip c, 0 or below = not on it; [0]: pseudo
                                // chip
  int FileLine[kNoChipEntry];   // [c]: data line number when ChipOrder[c] > 0, else 0
  int InfoLine;                 // its line in the SNP info file (header, blank lines counted)
  SSNPInfo* Next;               // next SNP in file order, null at the end
};

// The SNP list in file order with its per-chip counters. Excluded SNPs keep
// their nodes until FreeMem. Nodes never move once added.
class CLLSNP {
 public:
  CLLSNP();
  // Appends a node with Next null and everything else zero; the caller fills it.
  SSNPInfo* AddAtEnd();
  void FreeMem();

  int Count;
  int NoChip;                       // chips 1..NoChip, from the first data line
  int NoSNPDropped[kNoChipEntry];   // per chip: taken off the chip by the pre-scan
  int NoSNPChipFile[kNoChipEntry];  // per chip: data lines with a place on the chip
  int NoChipGtyp;                   // chips with genotyped animals
  char ChipGtyp[kNoChipEntry];      // per chip 1..10: 1 when it has genotyped animals
  int NoSNPChip[kNoChipEntry];      // per chip: SNPs of the map on the chip; [0] stays 0
  SSNPInfo* Head;
  SSNPInfo* Tail;

 private:
  std::deque<SSNPInfo> nodes_;
};

// One chromosome of the map.
struct SChrInfo {
  int FirstSNP = 0;  // snp_idx of its first SNP
  int LastSNP = 0;   // snp_idx of its last SNP
  int NoSNP = 0;
  int NoSNPChip[kNoChipEntry] = {};  // per chip 1..10: SNPs of the chromosome on the chip
  // Per chip with NoSNPChip above 0: offsets from FirstSNP of the chip's SNPs,
  // ascending.
  std::vector<int> ChipSNPIdx[kNoChipEntry];
  double LengthMb = 0.0;
};

// One animal with genotype rows; a node of CLLGI.
struct SGINode {
  SRecord* Rec = nullptr;
  SGINode* Next = nullptr;
};

// The genotype list: genotype lines in file order, then the added
// ungenotyped animals.
class CLLGI {
 public:
  SGINode* AddAtEnd() { return linked_list::LinkAtEnd(new SGINode, Head, Tail, Count); }
  void FreeMem() {
    linked_list::DeleteAll(Head, Tail, Count);
    NoAdded = 0;
  }

  int Count = 0;
  int NoAdded = 0;
  SGINode* Head = nullptr;
  SGINode* Tail = nullptr;
};

// What the pre-scan counted in one genotype file, which the reading pass must
// find again: lines per chip (excluded chips too) and the sum of their
// call-string lengths (0 for excluded chips).
struct SGenoFileShape {
  int NoLine[kNoChipEntry] = {};
  long long NoCall[kNoChipEntry] = {};

  void AddLine(int chip, int no_call) {
    ++NoLine[chip];
    NoCall[chip] += no_call;
  }
  bool operator==(const SGenoFileShape& o) const {
    for (int c = 0; c < kNoChipEntry; ++c)
      if (NoLine[c] != o.NoLine[c] || NoCall[c] != o.NoCall[c]) return false;
    return true;
  }
  bool operator!=(const SGenoFileShape& o) const { return !(*this == o); }
};

class CGenotype {
 public:
  // ---- SNP map, filters and chromosome table
  void Initialize(CMO* cmo);
  void ReadSNPInfo();
  // Chip columns of the first data line of the SNP info file; f at its start.
  int GetNoChip(FILE* f);
  void RecodeChr();
  void FilterSNPByUser();
  void FilterSNP();
  void SortSNPChrPos();
  void GetChrInfo();
  void QSortChr(int lo, int hi);
  void QSortBPPos(int lo, int hi);
  void SortSNPID_Idx(int lo, int hi);
  // snp_idx of the SNP with this name, -1 when none.
  int BinarySearchSNPID_Idx(const char* name) const;
  // The report's row head of chromosome index k: its number, then " (Sex) "
  // or blanks. Without a pedigree the sex chromosome's row ends with
  // SexUnknownNote(k) (empty for every other row).
  void PrintChrHead(int k) const;
  const char* SexUnknownNote(int k) const;

  // ---- genotypes, haplotype libraries and progeny records
  void ReadGenotype();
  void AddUnGtyp();
  void ReadHapLib();
  void GetNoPrg();
  // Releases PrgInfo (entries, their NoPrgChip arrays and PrgList) and sets
  // it null; NoParent 0.
  void FreePrgInfo();

  void FreeMem();

  CMO* Opt = nullptr;
  CLLSNP SNPList;
  std::vector<SSNPInfo*> SNPMap;  // snp_idx -> SNP; entries 0..NoSNP-1 in use
  std::vector<int> SNPNameIdx;    // snp_idx values ordered by Name (strcmp)
  SChrInfo Chr[kNoChrEntry];      // entries 1..NoChr
  int NoChr = 0;
  int ChrNo[kNoChrEntry] = {};              // chromosome index -> number in the SNP info file
  int NoAnimChip[kOtherAnimChip + 1] = {};  // animals per chip 0..10 and kOtherAnimChip
  int ChrX = 0;  // sex chromosome: the /chrx number until read, then its index
  int HDChip = 0;
  double MapScale = 0.0;  // map_scale (-1, its default: not given)
  CLLGI GIList;
  SGINode* FirstAdded = nullptr;
  // One per genotype file, in control-file order: filled by the pre-scan,
  // checked by ReadGenotype.
  std::vector<SGenoFileShape> FileShape;
  int NoParent = 0;
  int NoSNPFile = 0;
  int NoSNP = 0;
  SRecord* Rec = nullptr;
  SPrgInfo* PrgInfo = nullptr;

 private:
  void CheckChipPlaces() const;
  void CheckUniqueSNPNames();
  void RemoveFromMap(const std::vector<char>& drop);
  void RecountNoSNPChip();
  void ChooseHDChip();
  std::vector<std::vector<int>> CountSharedSNP() const;
  void PrintSNPBlock(int no_chr) const;
  bool IsMapInOrder() const;
  void ReportSamePositions() const;
  void PrintChrBlock() const;
};

#endif  // TOLVANE_DATA_FUNC_GENOTYPE_H
