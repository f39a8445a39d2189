// Groups of identical haplotype rows for the library building: one pass of
// open addressing over a table of row numbers with a 64-bit hash of each
// row, so that only rows with equal hashes are compared and nothing is
// allocated per row. Rows are words (the packed rows of CAlleleBits) or
// bytes.
#ifndef TOLVANE_IMPUTE_POP_ROW_GROUPS_H
#define TOLVANE_IMPUTE_POP_ROW_GROUPS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "impute/pop/allele_bits.h"

// Rows 0..n-1 of len bytes, row k at rows + k * stride (stride >= len).
// rep gets the first row of each group in order of first appearance,
// group_of[k] the place in rep of row k's group. n == 0 and len == 0 are
// fine (len 0: every row is one group).
void GroupIdenticalRows(const char* rows, int stride, int len, int n, std::vector<int>& rep,
                        std::vector<int>& group_of);

// The same for rows of `words` 64-bit words, row k at rows + k * stride
// (stride >= words).
void GroupIdenticalRows(const std::uint64_t* rows, size_t stride, int words, int n,
                        std::vector<int>& rep, std::vector<int>& group_of);

namespace row_hash {

constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ULL;

// One word more into the hash h.
inline std::uint64_t Mix(std::uint64_t h, std::uint64_t w) {
  h = (h ^ w) * kMix;
  return h ^ (h >> 29);
}

}  // namespace row_hash

// The same grouping done as the rows come, for rows that are made one at a
// time and need not be kept: each distinct row is stored once (row g of
// Rows() for group g, groups in order of first appearance) with its count
// and a tag given with its first appearance.
class CRowTally {
 public:
  // No groups; rows of len positions (len >= 0). Keeps its memory. most,
  // when not negative, bounds the groups to come, and the table takes no
  // more room than they need.
  void Reset(int len, int most = -1);
  // Room for up to rows distinct rows, taken before the first Add.
  void ExpectRows(int rows) { Distinct.ReserveRows(rows); }
  // Counts the row whose words are row[0 .. Rows().RowWords() - 1] (the
  // layout of a CAlleleBits row) count times (count >= 1: a row that stands
  // for that many identical ones) and returns its group; tag is kept when
  // the row is new.
  int Add(const std::uint64_t* row, int tag, int count = 1);
  // The same for rows of one word per plane (0 < len <= 64); rows of that
  // length may come either way.
  int AddWord(std::uint64_t one, std::uint64_t two, int tag, int count = 1) {
    // Found in the table: the common case, kept inline.
    const std::uint64_t h = HashWordRow(one, two);
    size_t s = static_cast<size_t>(h) & WordMask;
    for (;; s = (s + 1) & WordMask) {
      const SWordSlot& e = WordSlot[s];
      if (e.Group < 0) break;
      if (e.One == one && e.Two == two) {
        CountOf[static_cast<size_t>(e.Group)] += count;
        return e.Group;
      }
    }
    return AddNewWord(one, two, tag, count, h, s);
  }

  int Groups() const { return static_cast<int>(CountOf.size()); }
  const std::vector<int>& Counts() const { return CountOf; }
  const std::vector<int>& Tags() const { return TagOf; }
  // The distinct rows; a caller may change or reuse them (Reset starts over).
  CAlleleBits& Rows() { return Distinct; }

 private:
  // The group of the row of hash h for which same(g) holds, or a new group
  // (its row written by store(g)) when none does.
  template <typename Same, typename Store>
  int Find(std::uint64_t h, int tag, int count, Same same, Store store);
  void Grow();

  // A row of one word per plane with its group (-1 empty): its table holds
  // the row itself, so a look-up reads one place.
  struct SWordSlot {
    std::uint64_t One, Two;
    int Group;
  };
  void GrowWords();
  // A new group for the row of hash h, table place s empty.
  int AddNewWord(std::uint64_t one, std::uint64_t two, int tag, int count, std::uint64_t h,
                 size_t s);
  static std::uint64_t HashWordRow(std::uint64_t one, std::uint64_t two) {
    using row_hash::kMix;
    using row_hash::Mix;
    const std::uint64_t x = Mix(Mix(2 * kMix, one), two);
    return x ^ (x >> 32);
  }

  CAlleleBits Distinct;
  std::vector<int> CountOf, TagOf;
  std::vector<std::uint64_t> HashOf;
  // The table of groups by hash, a power of two places at most half full:
  // of rows of one word, or of any other rows (their group, -1 empty).
  std::vector<SWordSlot> WordSlot;
  size_t WordMask = 0;
  std::vector<int> Slot;
};

#endif  // TOLVANE_IMPUTE_POP_ROW_GROUPS_H
