// An animal's genotype codes over a segment split into its two haplotypes,
// sixteen codes a step: the window step does this for every target animal
// in every segment, so it is one of the longest loops of the population
// stage.
#ifndef TOLVANE_IMPUTE_POP_CODE_SPLIT_H
#define TOLVANE_IMPUTE_POP_CODE_SPLIT_H

#include "impute/pop/pop_work.h"

// What a split found: known alleles of each haplotype and the phased (3, 4)
// and unphased (1) heterozygotes.
struct SCodeSplit {
  int KnownFirst = 0;
  int KnownSecond = 0;
  int Phased = 0;
  int Unphased = 0;
};

// first[p] and second[p] get the alleles (0 unknown, 1, 2) of codes[p] for
// p < n by kFirstAllele and kSecondAllele (codes 10 and above: both 0).
// Writes nothing else. n == 0 is fine.
SCodeSplit SplitCodeRow(const unsigned char* codes, int n, char* first, char* second);

// As SplitCodeRow where on_chip[p] != 0 (p < n); elsewhere only the
// haplotype `whole` gets the allele of codes[p] and the other gets 0, and
// the heterozygotes there are not counted. Writes nothing else.
SCodeSplit SplitCodeRowOnChip(const unsigned char* codes, const unsigned char* on_chip,
                              HapSide whole, int n, char* first, char* second);

// What TrustCodes left: places whose allele of the first haplotype is
// unknown (codes 5, 8, 9), of the second (5, 6, 7), and phased (3, 4) and
// unphased (1) heterozygotes.
struct SCodeTrust {
  int UnknownFirst = 0;
  int UnknownSecond = 0;
  int Phased = 0;
  int Unphased = 0;
};

// work[p] for p < n: missing (5) where codes[p] is a full call (below 5)
// whose confidence gp[p] is below threshold, else codes[p]; work may be
// codes. Counts the codes written. n == 0 is fine; threshold may be any int.
SCodeTrust TrustCodes(const unsigned char* codes, const unsigned char* gp, int n, int threshold,
                      unsigned char* work);

// TrustCodes(codes, gp, n, threshold, work) and SplitCodeRow(work, n,
// first, second) in one pass, with what each returns. work may be codes.
struct STrustSplit {
  SCodeTrust Trust;
  SCodeSplit Split;
};
STrustSplit TrustSplitCodes(const unsigned char* codes, const unsigned char* gp, int n,
                            int threshold, unsigned char* work, char* first, char* second);

#endif  // TOLVANE_IMPUTE_POP_CODE_SPLIT_H
