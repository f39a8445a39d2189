// The pairs of a row scan, tile by tile: each row a of [first, last] with
// every later row b up to n. Taking the rows a a tile at a time against the
// rows b a block at a time keeps the block's rows in cache across the tile,
// where the plain loop streams every later row once per row a. Internal to
// parentage/.
#ifndef TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_TILES_H
#define TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_TILES_H

#include <algorithm>

namespace parentage {

// Rows a of a tile and rows b of a block.
constexpr int kPairTileRows = 64;
constexpr int kPairBlockRows = 512;

// Calls tile(a_first, a_last) for each tile of rows a, then pair(a, b) for
// the tile's pairs: every a of [first, last] with every b of (a, n], each
// pair once. The pairs that hold any one row come in the plain loop's order
// (a ascending, and for each a, b ascending), so that lists built row by
// row from them are the same. tile_rows, block_rows >= 1.
template <typename Tile, typename Pair>
void ForEachPairInTiles(int first, int last, int n, int tile_rows, int block_rows, Tile tile,
                        Pair pair) {
  for (int t0 = first; t0 <= last; t0 += tile_rows) {
    const int t1 = std::min(last, t0 + tile_rows - 1);
    tile(t0, t1);
    // The block holding a row r in both roles takes the tile's rows a < r
    // (pairs (a, r)) before r's own pairs (r, b): the plain loop's order.
    for (int b0 = t0 + 1; b0 <= n; b0 += block_rows) {
      const int b1 = std::min(n, b0 + block_rows - 1);
      for (int a = t0; a <= t1 && a < b1; ++a)
        for (int b = std::max(b0, a + 1); b <= b1; ++b) pair(a, b);
    }
  }
}

}  // namespace parentage

#endif  // TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_TILES_H
