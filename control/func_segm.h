// Windows of population imputation: a window (SSegmInfo) over one chip's SNPs
// of a chromosome. The sw statement of the control file gives windows per
// chip (held by the run options); otherwise population imputation plans them
// per chromosome.
#ifndef TOLVANE_CONTROL_FUNC_SEGM_H
#define TOLVANE_CONTROL_FUNC_SEGM_H

struct SSegmData;

struct SSegmInfo {
  int StartSNP = 0;   // first SNP of the range, offset from the chromosome's first SNP
  int EndSNP = 0;     // last SNP of the range, same offsets
  int NoSegm = 0;     // segments cut from the window
  int NoChipSNP = 0;  // SNPs of the window's chip in the range
  int NoSNP = 0;      // window size: chip SNPs per segment
  int SegmChip = 0;   // chip 1..10; 0 is the thinned pseudo chip
  double Overlap = 0.0;
  double Similarity = 0.0;
  SSegmData* SegmData = nullptr;
};

#endif  // TOLVANE_CONTROL_FUNC_SEGM_H
