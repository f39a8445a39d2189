// Windows of population imputation: a window (SSegmInfo) over one chip's SNPs
// of a chromosome, the segments cut from it (SSegmData) and their haplotype
// libraries (SHapData). The sw statement of the control file gives windows
// per chip (held by the run options); otherwise population imputation plans
// them per chromosome.
#ifndef TOLVANE_CONTROL_FUNC_SEGM_H
#define TOLVANE_CONTROL_FUNC_SEGM_H

#include <cstdint>
#include <vector>

// One haplotype library: distinct haplotypes over the library's positions,
// most frequent first. Row h is Len alleles (0 unknown, 1, 2) and a NUL.
struct SHapData {
  std::vector<char> Hap;  // NoHap rows of Len + 1 bytes
  int Len = 0;
  int NoCand = 0;  // candidates that passed the filters before joining
  int NoHap = 0;
  std::vector<int> Count;  // frequency per row, descending
  // Bit 63 - k set where the row has allele 1 at chip SNP k (k 0..63); Mask2
  // the same for chip SNPs 64..127, only when the segment has more than 64.
  std::vector<std::uint64_t> Mask1;
  std::vector<std::uint64_t> Mask2;

  const char* Row(int h) const { return Hap.data() + static_cast<size_t>(h) * (Len + 1); }
  char* Row(int h) { return Hap.data() + static_cast<size_t>(h) * (Len + 1); }
};

// One segment of a window. SNP indices are offsets from the chromosome's
// first SNP; the span is every SNP of the map from StartSNP to EndSNP.
struct SSegmData {
  int StartSNP = 0;
  int EndSNP = 0;
  int StartInChip = 0;  // place of the first chip SNP in the window's chip list
  int EndInChip = 0;
  int SegmChip = 0;
  int NoChipSNP = 0;
  int NoSNPAll = 0;
  std::vector<int> ChipIdx;  // offset from StartSNP of each chip SNP, in map order
  double Length = 0.0;       // map units
  double Density = 0.0;      // NoChipSNP / Length (infinite when Length is 0)
  SHapData HapLib;           // over the whole span
  SHapData HapLibChip;       // over the chip SNPs only
};

struct SSegmInfo {
  int StartSNP = 0;   // first SNP of the range, offset from the chromosome's first SNP
  int EndSNP = 0;     // last SNP of the range, same offsets
  int NoSegm = 0;     // segments cut from the window
  int NoChipSNP = 0;  // SNPs of the window's chip in the range
  int NoSNP = 0;      // window size: chip SNPs per segment
  int SegmChip = 0;   // chip 1..10; 0 is the thinned pseudo chip
  double Overlap = 0.0;
  double Similarity = 0.0;
  std::vector<SSegmData> SegmData;  // NoSegm entries once cut
};

#endif  // TOLVANE_CONTROL_FUNC_SEGM_H
