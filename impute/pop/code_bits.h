// A source animal's genotype codes over a segment split straight into its
// two haplotypes as packed rows (CAlleleBits), sixteen codes a step: the
// library building does this for every source animal in every segment, so
// writing two bits per allele instead of a byte is most of its reading.
#ifndef TOLVANE_IMPUTE_POP_CODE_BITS_H
#define TOLVANE_IMPUTE_POP_CODE_BITS_H

#include "impute/pop/allele_bits.h"

// Unknown alleles of the two haplotypes of a split.
struct SUnknownPair {
  int First = 0;
  int Second = 0;
};

// Rows r and r + 1 of rows (r + 1 < rows.Rows()) get the first and second
// alleles (0 unknown, 1, 2) of codes[0..n-1], n == rows.Length(), by
// kFirstAllele and kSecondAllele (codes 10 and above: both 0). A code whose
// confidence gp[k] (when gp is not null) is below gp_min reads as missing.
// A split without phased heterozygotes (codes 3, 4) but with unphased ones
// (code 1) gets its first unphased one as allele 1 | allele 2. Writes every
// word of both rows and nothing else; n == 0 is fine.
SUnknownPair SplitCodeBits(const unsigned char* codes, const unsigned char* gp, int gp_min,
                           CAlleleBits& rows, int r);

#endif  // TOLVANE_IMPUTE_POP_CODE_BITS_H
