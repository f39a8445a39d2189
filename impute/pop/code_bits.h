// A source animal's genotype codes over a segment split straight into its
// two haplotypes as packed rows (CAlleleBits), sixteen codes a step: the
// library building does this for every source animal in every segment, so
// writing two bits per allele instead of a byte is most of its reading.
#ifndef TOLVANE_IMPUTE_POP_CODE_BITS_H
#define TOLVANE_IMPUTE_POP_CODE_BITS_H

#include <cstdint>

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

// Up to 64 codes as bit planes, bit k for code k: first and second allele 1
// and 2 (as SplitCodeBits writes them) and the unphased heterozygotes. A
// phased heterozygote is where the first and second alleles differ.
struct SCodeWord {
  std::uint64_t First1 = 0, First2 = 0, Second1 = 0, Second2 = 0, Unphased = 0;
};

// The planes of codes[0..count-1] (0 <= count <= 64), a code whose
// confidence gp[k] (when gp is not null) is below gp_min read as missing.
// Bits from count on are 0.
SCodeWord PackCodeWord(const unsigned char* codes, const unsigned char* gp, int gp_min, int count);
// The same planes written to out, word by word: a packing into its place in
// a larger store does not go through a copy that reads the words back
// wider than they were written.
void PackCodeWordTo(const unsigned char* codes, const unsigned char* gp, int gp_min, int count,
                    SCodeWord& out);

// The two haplotypes of a split of at most 64 codes, one word per plane,
// with their unknown alleles.
struct SWordSplit {
  std::uint64_t First1 = 0, First2 = 0, Second1 = 0, Second2 = 0;
  SUnknownPair Unknown;
};

// The split (as SplitCodeBits) of the n codes (0 <= n <= 64) whose planes
// are c, no bit set from n on: the rows of a one-word segment straight in
// registers.
inline SWordSplit SplitCodeWord(const SCodeWord& c, int n) {
  SWordSplit s{c.First1, c.First2, c.Second1, c.Second2, {}};
  const std::uint64_t phased = (c.First1 & c.Second2) | (c.First2 & c.Second1);
  // An unphased heterozygote, unknown in both rows, becomes allele 1 | 2.
  if (phased == 0 && c.Unphased != 0) {
    const std::uint64_t bit = c.Unphased & (~c.Unphased + 1);
    s.First1 |= bit;
    s.Second2 |= bit;
  }
  s.Unknown.First = n - BitCount(s.First1 | s.First2);
  s.Unknown.Second = n - BitCount(s.Second1 | s.Second2);
  return s;
}

// A split into rows r and r + 1 (as SplitCodeBits) from the planes of each
// word: word_at(w, count) gives those of positions 64 w on, count of them,
// with no bit set from count on.
template <typename WordAt>
SUnknownPair SplitWords(CAlleleBits& rows, int r, WordAt word_at) {
  constexpr int kWordBits = CAlleleBits::kWordBits;
  const int n = rows.Length();
  std::uint64_t* f1 = rows.One(r);
  std::uint64_t* f2 = rows.Two(r);
  std::uint64_t* s1 = rows.One(r + 1);
  std::uint64_t* s2 = rows.Two(r + 1);
  std::uint64_t phased = 0;
  int first_het = -1;
  int known_first = 0;
  int known_second = 0;
  for (int w = 0; w < rows.Words(); ++w) {
    const int from = w * kWordBits;
    const SCodeWord c = word_at(w, n - from < kWordBits ? n - from : kWordBits);
    f1[w] = c.First1;
    f2[w] = c.First2;
    s1[w] = c.Second1;
    s2[w] = c.Second2;
    known_first += BitCount(c.First1 | c.First2);
    known_second += BitCount(c.Second1 | c.Second2);
    phased |= (c.First1 & c.Second2) | (c.First2 & c.Second1);
    if (first_het < 0 && c.Unphased != 0) first_het = from + __builtin_ctzll(c.Unphased);
  }
  // An unphased heterozygote, unknown in both rows, becomes allele 1 | 2.
  if (phased == 0 && first_het >= 0) {
    const std::uint64_t bit = std::uint64_t{1} << (first_het % kWordBits);
    f1[first_het / kWordBits] |= bit;
    s2[first_het / kWordBits] |= bit;
    ++known_first;
    ++known_second;
  }
  return SUnknownPair{n - known_first, n - known_second};
}

#endif  // TOLVANE_IMPUTE_POP_CODE_BITS_H
