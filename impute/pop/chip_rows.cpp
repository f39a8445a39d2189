// Compact rows of a chip window's sources (see the header).
#include "impute/pop/chip_rows.h"

#include <algorithm>
#include <utility>

// Moves positions in and clamps a negative row count to 0; both arrays get rows × positions zero
// bytes, e.g. 3 rows over 40 positions gives 120 cells each.
void CChipRows::Reset(std::vector<int> positions, int no_rows) {
  Pos = std::move(positions);
  NoRows = std::max(no_rows, 0);
  const size_t cells = static_cast<size_t>(NoRows) * Pos.size();
  CodeRows.assign(cells, 0);
  GPRows.assign(cells, 0);
}

void CChipRows::Clear() {
  // Swapping with empty vectors gives their capacity back, which clear() would keep.
  std::vector<int>().swap(Pos);
  std::vector<unsigned char>().swap(CodeRows);
  std::vector<unsigned char>().swap(GPRows);
  NoRows = 0;
}

void CChipRows::Copy(int r, const unsigned char* codes, const unsigned char* gp, size_t from,
                     size_t to) {
  unsigned char* c = CodeRows.data() + Start(r);
  unsigned char* g = GPRows.data() + Start(r);
  // Place k of row r takes the byte at full-row position Pos[k].
  for (size_t k = from; k < to; ++k) {
    const size_t p = static_cast<size_t>(Pos[k]);
    c[k] = codes[p];
    g[k] = gp != nullptr ? gp[p] : 0;
  }
}

void CChipRows::Gather(int r, const unsigned char* codes, const unsigned char* gp) {
  Copy(r, codes, gp, 0, Pos.size());
}

void CChipRows::Refresh(int r, const unsigned char* codes, const unsigned char* gp, int first,
                        int n) {
  // Both searches rely on Pos ascending; e.g. Pos {5, 9, 20}, first 8, n 12 gives places [1, 2),
  // only position 9.
  const auto from = std::lower_bound(Pos.begin(), Pos.end(), first);
  const auto to = std::lower_bound(from, Pos.end(), first + n);
  Copy(r, codes, gp, static_cast<size_t>(from - Pos.begin()),
       static_cast<size_t>(to - Pos.begin()));
}

int CChipRows::PlaceOf(const int* at, int n, int offset) const {
  if (NoRows == 0) return -1;
  // Returns before at[0] is read when n is 0.
  if (n <= 0) return 0;
  const size_t place =
      static_cast<size_t>(std::lower_bound(Pos.begin(), Pos.end(), offset + at[0]) - Pos.begin());
  // Checks that all n places fit before comparing them one by one.
  if (place + static_cast<size_t>(n) > Pos.size()) return -1;
  for (int k = 0; k < n; ++k)
    if (Pos[place + static_cast<size_t>(k)] != offset + at[k]) return -1;
  return static_cast<int>(place);
}
