// The haplotype-library section at the end of every chromosome work file:
// written by the library reader (CGenotype::ReadHapLib), read by the
// population stage of the chromosome step. Native little-endian:
//   tag      20 bytes  "HAPLIBFILE", NUL bytes up to 20
//   per library file, in control-file order:
//     int32 k            SNPs of this chromosome that the file names
//     int32 x k          their offsets from the chromosome's first SNP, ascending
//     blocks             one 6_3 block of k diplotype codes per library row
//     int32 -1           end of the file's rows
//   trailer  32 bytes  the tag again, int64 S (offset of the section's tag),
//                      int32 H (library haplotypes kept on the chromosome)
#ifndef TOLVANE_DATA_FUNC_HAPLIB_SECTION_H
#define TOLVANE_DATA_FUNC_HAPLIB_SECTION_H

#include <cstdint>

constexpr int kHapLibTagSize = 20;
constexpr char kHapLibTag[] = "HAPLIBFILE";
constexpr int kHapLibTrailerSize = kHapLibTagSize + 8 + 4;
constexpr std::int32_t kHapLibEndMark = -1;

// Diplotype code of a first (paternal) and second (maternal) allele, each 0
// (missing), 1 or 2.
constexpr unsigned char kDiplotypeCode[3][3] = {{5, 8, 9}, {6, 0, 3}, {7, 4, 2}};

// First (paternal) and second (maternal) allele, 0 unknown, 1 or 2, of the
// genotype codes 0..9.
constexpr char kFirstAllele[10] = {1, 0, 2, 1, 2, 0, 1, 2, 0, 0};
constexpr char kSecondAllele[10] = {1, 0, 2, 2, 1, 0, 0, 0, 1, 2};

#endif  // TOLVANE_DATA_FUNC_HAPLIB_SECTION_H
