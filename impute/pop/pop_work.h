// The state of the population stage of a chromosome: the windows of every
// chip on the chromosome, the library sources of the chip in hand, and the
// work rows of the window step (query, hits, the animal's haplotypes, fill
// buffers); beside it the settings its steps take as arguments. The engine
// owns one SPopWork; only the population stage reads or writes it. Rows are
// sized by CImpute::EnsurePopWork.
#ifndef TOLVANE_IMPUTE_POP_POP_WORK_H
#define TOLVANE_IMPUTE_POP_POP_WORK_H

#include <vector>

#include "impute/pop/allele_bits.h"
#include "impute/pop/chip_rows.h"
#include "impute/pop/row_groups.h"
#include "impute/pop/settled_rows.h"
#include "impute/pop/source_blocks.h"
#include "support/func_chip.h"
#include "support/func_segm.h"
#include "support/func_threads.h"

// Most hits a search collects before it stops (unless every heterozygote of
// the animal is unphased: see SHapSearch::UnphasedOnly).
constexpr int kSearchMaxHits = 5;
// Sub-segment levels of a segment at most.
constexpr int kMaxSubLevel = 2;
// Threads of one job that build libraries at most, its own among them: each
// keeps a work room of up to tens of MB, and a segment has a dozen
// sub-segment libraries or so to share among them.
constexpr int kMaxLibThreads = 4;

// Which library of a segment a search reads: the one over every SNP of the
// span (HapLib) or the one over the chip's SNPs (HapLibChip).
enum class HapLibKind { kSpan, kChip };
// Whether a library haplotype seen once that is the animal's own is passed
// over (kSkip) or may be a hit (kKeep).
enum class OwnHap { kKeep, kSkip };
// Which of an animal's two haplotypes: the first (paternal side of a phased
// code) or the second.
enum class HapSide { kFirst, kSecond };
// Whether a fill writes a heterozygote with the phase of its two library
// haplotypes (kPhased) or unphased.
enum class FillPhase { kUnphased, kPhased };

// Settings of one haplotype search: the window's mode and similarity, the
// library read, whether the animal's chip has few SNPs on the chromosome
// (then every known allele must be covered), and whether all its
// heterozygotes are unphased (then up to 200 hits are kept for the pair
// search, and the first hit is the answer).
struct SHapSearch {
  int Mode = 1;  // the window's PopMode
  double Similarity = 0.9995;
  HapLibKind Lib = HapLibKind::kSpan;
  OwnHap Own = OwnHap::kSkip;
  int MaxHits = kSearchMaxHits;
  bool Few = false;
  bool UnphasedOnly = false;
};

// Hits of a search: library rows in the order found, and the score of each
// hit indexed by library row. Sized for the largest library of a window.
struct SHitList {
  std::vector<int> Rows, Scores;
};

// What a search found: the library row to use (-1 none) and the hits kept.
struct SSearchResult {
  int Out = -1;
  int NoHits = 0;
};

// The two hit lists of the pair search: List1 (N1 rows of the HapLib of
// Segm1) and List2 (N2 rows of the HapLib of Segm2, whose span starts Offset
// SNPs into that of Segm1).
struct SHapPairLists {
  const SSegmData* Segm1 = nullptr;
  const int* List1 = nullptr;
  int N1 = 0;
  const SSegmData* Segm2 = nullptr;
  const int* List2 = nullptr;
  int N2 = 0;
  int Offset = 0;
};

// A stretch [First, Last] of a segment (empty when Last < First).
struct SSpan {
  int First = 0;
  int Last = -1;
};

// row[p] = saved[p] for every p < n outside keep (keep may reach past
// either end of the row, or be empty).
void RestoreOutside(const unsigned char* saved, int n, SSpan keep, unsigned char* row);

// A pair of library rows; Second -1 when there is none.
struct SHapPair {
  int First = -1;
  int Second = -1;
};

// One fill: the two library haplotypes (HapA paternal and HapB maternal, the
// other way with Swap 1), the quality of the pair, and the phase of a filled
// heterozygote.
struct SPopFill {
  const char* HapA = nullptr;
  const char* HapB = nullptr;
  char Swap = 0;
  double Quality = 1.0;
  FillPhase Phase = FillPhase::kPhased;
};

// The sub-segment levels of a segment: NoLevel windows over its span, each
// cut into sub-segments, and the match quality of each sub-segment
// (SegmQuality), one per entry of the level's SegmData. Few animals search
// the sub-segments, so a sub-segment's library of a kind is built when one
// first does (CImpute::EnsureSubLib), from what is kept here: the segment,
// its mode and cutoffs, and the window's chip; Built holds a bit per kind
// (kSubSpanBuilt, kSubChipBuilt) of each sub-segment.
struct SSubLevels {
  SSegmInfo Level[kMaxSubLevel];
  std::vector<double> Quality[kMaxSubLevel];
  std::vector<unsigned char> Built[kMaxSubLevel];
  int NoLevel = 0;
  SSegmData* Segm = nullptr;
  int Mode = 1;
  double CutAll = 0.5;
  double CutChip = 0.5;
  int Chip = 0;
};
constexpr unsigned char kSubSpanBuilt = 1;
constexpr unsigned char kSubChipBuilt = 2;

// Work room of one library build: the distinct candidate haplotypes
// counted (their rows also serve a sub-segment library as its candidates),
// and the two of the source in hand. Libraries built at the same time each
// have their own.
struct SLibRoom {
  CRowTally CandTally;
  CAlleleBits SplitPair;
};

// How a window is run: the chip whose animals are its targets, whether its
// segments are also searched sub-segment by sub-segment, and whether an
// animal off the HD chip has its haplotypes read at its own chip's
// positions only; PackRefs false reads the library sources' rows byte by
// byte rather than packed over the window (the same libraries);
// LazySubLibs false builds every sub-segment library before the segment's
// animals are run rather than on first use (the same libraries);
// SkipSettled false runs every animal's turn, settled over the segment or
// not (the same rows); KeepSettled true leaves the settled rows for the
// next window of the same chip, which must follow with nothing written
// into the animals' rows in between; ChipRows false reads the chip
// libraries' sources from their full rows rather than from copies of their
// chip codes (the same libraries); LibThreads above 0 builds a segment's
// libraries on that many threads, 0 on those CImpute::LibThreads gives
// (the same libraries).
struct SWindowRun {
  int Chip = 0;
  bool Subsegm = false;
  bool OwnChipPositions = true;
  bool PackRefs = true;
  bool LazySubLibs = true;
  bool SkipSettled = true;
  bool KeepSettled = false;
  bool ChipRows = true;
  int LibThreads = 0;
};

// One segment of a window in the window step: what every target animal's
// work there shares.
struct SSegmStep {
  SSegmInfo* Run = nullptr;   // the window
  SSegmData* Segm = nullptr;  // the segment in hand, in Run->SegmData
  int Mode = 1;               // PopMode, or 0 for a short segment in mode 1
  double Quality = 0.0;       // match quality of the segment (SegmQuality)
  bool Subsegm = false;       // Levels hold the segment's sub-segments
  bool OwnChipPositions = true;
  SSubLevels* Levels = nullptr;
};

// One target animal in the segment in hand.
struct SAnimalInSegm {
  int Animal = 0;                 // lgi_idx
  bool Few = false;               // its chip has few SNPs on the chromosome
  bool ChipPosOnly = false;       // haplotypes read at its chip's positions only
  double Quality = 0.0;           // match quality of the segment
  unsigned char* Work = nullptr;  // work copy of its codes over the span
};

// A phase written from a library match (WriteReconstructed): the animal's
// haplotype that matched, the library row (over the chip's SNPs for a chip
// library), which haplotype of the animal it is, the positions it may write
// (Marks, or every one when null), and the codes of a first allele 1 and 2.
struct SPhaseWrite {
  const char* Hap = nullptr;
  const char* Row = nullptr;
  HapSide Side = HapSide::kFirst;
  HapLibKind Lib = HapLibKind::kSpan;
  const char* Marks = nullptr;
  unsigned char Code1 = 3;
  unsigned char Code2 = 4;
};

// A library source of the chip window in hand: its row in the copies,
// whether it is on the HD chip (its confidence threshold is fixed), a male
// on the sex chromosome (one haplotype), and whether it has confidences (a
// library row has none).
struct SChipSource {
  int Row = -1;
  bool HD = false;
  bool MaleX = false;
  bool HasGP = true;
};

struct SPopWork {
  // Window lists of the current chromosome, per chip 1..10: the sw
  // statement's windows, or the plan of SplitChr2Segm; never written back.
  std::vector<SSegmInfo> ChrSw[kNoChipEntry];
  std::vector<int> ChipTgtList;  // library sources of the chip in hand
  int NoChipTgt = 0;
  std::vector<int> QueryPos;      // positions of the query in hand
  std::vector<char> QueryAllele;  // alleles expected there
  std::vector<char> QueryChip;    // the query's alleles at a segment's chip SNPs
  CAlleleBits QueryBits;          // the query in the library's places, packed
  SHitList HitsA, HitsB;          // hits of the animal's two haplotypes
  // Work rows of the window step over a segment's span (+1): the work copy
  // of an animal's codes, its two haplotypes, a fill buffer, saved codes and
  // confidences, and a scratch row.
  std::vector<unsigned char> WorkCodes, FillBuf, SaveCodes, SaveGP;
  std::vector<char> HapFirst, HapSecond, Scratch;
  // Library rows as bytes for the steps that read them place by place:
  // the fill's two haplotypes, a phase match, a sub-segment's stretch.
  std::vector<char> LibRowA, LibRowB, LibRowC;
  // Work rooms of the libraries built at once, one per thread (room 0 for
  // a library built alone).
  std::vector<SLibRoom> LibRooms = std::vector<SLibRoom>(1);
  // The job's threads that build libraries beside it, kept from one segment
  // and window to the next; stopped at the end of the chromosome's stage.
  CWorkerPool Workers{kMaxLibThreads - 1};
  long NoSubLibBuilt = 0;  // sub-segment libraries built so far
  // Set when the window step writes the codes or confidences of the animal
  // in hand: only then are its packed blocks out of date.
  bool RowWritten = false;
  // The window's target animals' settled positions, in target order, and
  // the chip whose targets they are (-1 none). Each turn that writes marks
  // its animal's row again, so they stay true from one window of the chip
  // to the next.
  CSettledRows Settled;
  int SettledChip = -1;
  // The library sources' codes over the window in hand, packed for the
  // library building (RefList or ChipTgtList order), with the slot of each
  // lgi_idx (-1 none), whether each slot is a male on the X chromosome, and
  // the slots of the first reference animal and of the first chip source
  // (-1 when those lists are not held).
  CSourceBlocks RefBlocks;
  std::vector<int> RefSlot;
  std::vector<char> RefMaleX;
  int RefFirstSlot = -1;
  int TgtFirstSlot = -1;
  // The library sources of the chip window in hand (ChipTgtList, then the
  // library rows) at the window's chip SNPs, one row per distinct animal,
  // with what the libraries read of each source, and the row of each
  // lgi_idx (-1 none).
  CChipRows ChipRows;
  std::vector<SChipSource> ChipSources;
  std::vector<int> ChipRowSlot;
};

#endif  // TOLVANE_IMPUTE_POP_POP_WORK_H
