// The two-chip data set that the outside programs' end-to-end tests share: chip
// 1 animals become the references, chip 2 animals the study animals; SNP a
// stays off chip 2 on chromosome 1, c on chromosome 2.
#ifndef TOLVANE_TESTS_SUPPORT_OUTSIDE_TWO_CHIP_SUPPORT_H
#define TOLVANE_TESTS_SUPPORT_OUTSIDE_TWO_CHIP_SUPPORT_H

namespace tolvane_test {

inline constexpr const char* kTwoChipSnpInfo =
    "SNPID Chr Pos Chip1 Chip2\na 1 100 1 0\nb 1 200 2 1\nc 2 100 3 0\n"
    "d 2 200 4 2\ne 2 300 5 3\n";
inline constexpr const char* kTwoChipGenotypes =
    "ID Chip Calls\nS1 1 01032\nD1 1 21154\nH 1 22222\nK1 2 016\nK2 2 050\n";

}  // namespace tolvane_test

#endif  // TOLVANE_TESTS_SUPPORT_OUTSIDE_TWO_CHIP_SUPPORT_H
