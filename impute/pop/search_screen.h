// Mask screen of the haplotype search: which library haplotypes of a block
// of 64 have no allele 1 where the query has allele 2 at the first 128 chip
// SNPs. The search walks only those, in library order, so it meets the same
// haplotypes as a walk that tests the masks one by one, without a branch
// per rejected haplotype.
//
// Two forms give the same answer. SearchMaskBlock reads the masks row by
// row (64 rows a block). ScreenChunk, the search's, screens eight blocks at
// once from columns that run over the whole library: each allele 2 of the
// query reads one line of its column, without a branch. A block takes a
// dozen of the query's alleles before every row is rejected, and a branch
// that stopped it then could not be foretold, so reading every allele of a
// chunk costs less than stopping early. MaskColumns gives the columns block
// by block, for the library merge screen.
#ifndef TOLVANE_IMPUTE_POP_SEARCH_SCREEN_H
#define TOLVANE_IMPUTE_POP_SEARCH_SCREEN_H

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kSearchBlock = 64;

// Bit i set for haplotype from + i (i < 64, from + i < no_hap) when
// (w1 & mask1[h]) and, with mask2 given, (w2 & mask2[h]) are both 0. mask1
// (and mask2) hold no_hap words. from >= no_hap gives 0.
std::uint64_t SearchMaskBlock(const std::uint64_t* mask1, const std::uint64_t* mask2, int from,
                              int no_hap, std::uint64_t w1, std::uint64_t w2);

// Columns of no_hap mask words (mask2 null: one word a row): for block b
// (rows 64 b .. 64 b + 63) the words cols[b * no_col + c], no_col 64 without
// mask2 and 128 with it, where bit i of column c (< 64) is bit c of
// mask1[64 b + i] and of column 64 + c bit c of mask2[64 b + i]. Bits of
// rows past no_hap are 0. no_hap == 0 gives no columns.
std::vector<std::uint64_t> MaskColumns(const std::uint64_t* mask1, const std::uint64_t* mask2,
                                       int no_hap);

// Bit i set for each row from + i below no_hap (i < 64); 0 when from >=
// no_hap.
std::uint64_t BlockRows(int from, int no_hap);

// Blocks a chunk of the screen (512 rows, 64 bytes of a column).
constexpr int kScreenChunk = 8;

// Words of one column of ScreenColumns for no_hap rows: the blocks, up to
// a whole number of chunks.
int ScreenColumnWords(int no_hap);

// The masks' columns over the whole library: column c (64 of them without
// mask2, 128 with it) is ScreenColumnWords(no_hap) words from
// c * ScreenColumnWords(no_hap) on, word b holding in bit i bit c of
// mask1[64 b + i] (c < 64) or bit c - 64 of mask2[64 b + i] (c >= 64).
// Bits of rows past no_hap are 0. no_hap == 0 gives no columns.
std::vector<std::uint64_t> ScreenColumns(const std::uint64_t* mask1, const std::uint64_t* mask2,
                                         int no_hap);

// The columns a query reads, in cols[0..]: c for bit c of w1 and 64 + c for
// bit c of w2 (pass w2 = 0 for masks of one word). Returns how many (at
// most 128).
int QueryColumns(std::uint64_t w1, std::uint64_t w2, int* cols);

// pass[k] (k < kScreenChunk) becomes SearchMaskBlock(mask1, mask2, 64 (chunk
// + k), no_hap, w1, w2) for the columns of those masks (ScreenColumns, with
// col_words of ScreenColumnWords(no_hap)) and the query's columns query[0
// .. no_query - 1] (QueryColumns of w1, w2). chunk is a multiple of
// kScreenChunk below col_words.
void ScreenChunk(const std::uint64_t* cols, int col_words, const int* query, int no_query,
                 int chunk, int no_hap, std::uint64_t* pass);

// The rows of pass (bit i for row from + i) whose allele-2 masks two1[h]
// and two2[h] meet neither q1 nor q2, the query's allele-1 words: without a
// branch per row, whose outcome is as good as random, so that the loads of
// the rows overlap. The first word rejects most rows, so two2 is read only
// for the rows it keeps, and not at all when q2 is 0. Only the rows of
// pass are read. Inline: the search calls it for every block that passed
// its screen.
inline std::uint64_t ClashFreeRows(std::uint64_t pass, int from, const std::uint64_t* two1,
                                   const std::uint64_t* two2, std::uint64_t q1, std::uint64_t q2) {
  auto kept = [from](std::uint64_t rows, const std::uint64_t* two, std::uint64_t q) {
    std::uint64_t keep = 0;
    for (std::uint64_t p = rows; p != 0; p &= p - 1) {
      const int i = __builtin_ctzll(p);
      keep |= static_cast<std::uint64_t>((q & two[static_cast<std::size_t>(from + i)]) == 0) << i;
    }
    return keep;
  };
  const std::uint64_t first = kept(pass, two1, q1);
  return q2 == 0 ? first : kept(first, two2, q2);
}

#endif  // TOLVANE_IMPUTE_POP_SEARCH_SCREEN_H
