// Where the window step's target animals are settled: a position holds a
// homozygous or phased call at family confidence or above. Such a call is
// known on both haplotypes and below no confidence threshold of the step,
// so an animal settled over a whole segment has nothing to phase, search or
// fill there and its turn can be skipped. One bit per position; the rows
// are marked once per window and again wherever the step writes.
#ifndef TOLVANE_IMPUTE_POP_SETTLED_ROWS_H
#define TOLVANE_IMPUTE_POP_SETTLED_ROWS_H

#include <cstddef>
#include <cstdint>
#include <vector>

class CSettledRows {
 public:
  // no_rows rows of len positions, none settled yet (both >= 0).
  void Reset(int no_rows, int len);
  // Gives the memory back.
  void Clear();
  // Marks positions [first, first + n) of row r from the codes and
  // confidences of those positions (codes[p], gp[p] for the row's position
  // p). Positions of the same 64-position words outside the range are
  // marked again from codes and gp too, so they must be valid over the
  // whole row.
  void Mark(int r, const unsigned char* codes, const unsigned char* gp, int first, int n);
  // True when every position of [first, first + n) of row r is settled;
  // n == 0 gives true. Inline: the window step asks it of every target in
  // every segment.
  bool All(int r, int first, int n) const {
    if (n <= 0) return true;
    if (first < 0 || first + n > Len) return false;
    const int lo = first / kWordBits;
    const int hi = (first + n - 1) / kWordBits;
    // Most rows that are not settled over a segment are open in its first
    // word already: the test stops at the first open word.
    for (int w = lo; w <= hi; ++w) {
      std::uint64_t word = Open[Place(r, w)];
      if (w == lo) word &= ~std::uint64_t{0} << (first % kWordBits);
      const int end = (first + n) - w * kWordBits;  // positions of the word in range: below end
      if (end < kWordBits) word &= (std::uint64_t{1} << end) - 1;
      if (word != 0) return false;
    }
    return true;
  }

 private:
  // Word w of row r: word after word, the rows side by side, so that a
  // segment's test of the targets one after the other reads neighbouring
  // words instead of a line of each row.
  std::size_t Place(int r, int w) const {
    return static_cast<std::size_t>(w) * static_cast<std::size_t>(NoRows) +
           static_cast<std::size_t>(r);
  }

  static constexpr int kWordBits = 64;

  int Len = 0;
  int NoRows = 0;
  int NoWords = 0;
  // Bit p % 64 of word p / 64 of a row set where position p is not settled.
  std::vector<std::uint64_t> Open;
};

#endif  // TOLVANE_IMPUTE_POP_SETTLED_ROWS_H
