// Chip numbers. The SNP info file numbers its chips 1..kMaxChip; every
// per-chip table has kNoChipEntry entries, entry 0 standing for the added
// ungenotyped animals (or, among windows, the thinned pseudo chip).
#ifndef TOLVANE_SUPPORT_FUNC_CHIP_H
#define TOLVANE_SUPPORT_FUNC_CHIP_H

constexpr int kMaxChip = 10;
constexpr int kNoChipEntry = kMaxChip + 1;

#endif  // TOLVANE_SUPPORT_FUNC_CHIP_H
