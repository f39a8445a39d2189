// Settled positions of the window step's target animals (see the header).
#include "impute/pop/settled_rows.h"

#include <algorithm>

#include "support/func_bytes16.h"
#include "support/func_geno_codes.h"

namespace {

// The scalar form of the test in OpenWord's vector loop, used for the positions left over after
// the last full group of lanes.
bool Settled(unsigned char code, unsigned char gp) {
  return (code == geno::kHom1 || code == geno::kHom2 || code == geno::kPhased12 ||
          code == geno::kPhased21) &&
         gp >= conf::kFamilyFilled;
}

// Bits of the count (<= 64) positions from codes and gp that are not
// settled.
std::uint64_t OpenWord(const unsigned char* codes, const unsigned char* gp, int count) {
  using bytes16::Equal;
  using bytes16::V16;
  std::uint64_t open = 0;
  int p = 0;
  for (; p + bytes16::kLanes <= count; p += bytes16::kLanes) {
    const V16 c = bytes16::Load(codes + p);
    const V16 settled = (Equal(c, geno::kHom1) | Equal(c, geno::kHom2) | Equal(c, geno::kPhased12) |
                         Equal(c, geno::kPhased21)) &
                        bytes16::AtLeast(bytes16::Load(gp + p), conf::kFamilyFilled);
    // Lanes that fail the test give bits that are shifted up by p, so lane j of this group lands
    // at bit p + j of the word.
    open |= bytes16::LaneBits(~settled) << p;
  }
  for (; p < count; ++p)
    if (!Settled(codes[p], gp[p])) open |= std::uint64_t{1} << p;
  return open;
}

}  // namespace

void CSettledRows::Reset(int no_rows, int len) {
  Len = std::max(len, 0);
  NoRows = std::max(no_rows, 0);
  NoWords = (Len + kWordBits - 1) / kWordBits;
  // Every bit starts set, so a row that was never marked is open everywhere and All gives false
  // for it.
  Open.assign(static_cast<size_t>(NoRows) * static_cast<size_t>(NoWords), ~std::uint64_t{0});
}

void CSettledRows::Clear() {
  // Swapping with an empty vector releases the capacity, which assign or clear would keep.
  std::vector<std::uint64_t>().swap(Open);
  Len = NoRows = NoWords = 0;
}

void CSettledRows::Mark(int r, const unsigned char* codes, const unsigned char* gp, int first,
                        int n) {
  const int lo = std::max(first, 0);
  // The range is clipped to the row: with first = -10, n = 30 and Len = 100, positions 0 to 19 are
  // marked.
  const int hi = std::min(first + n, Len);
  if (lo >= hi) return;
  // Whole words are rewritten. With lo = 60 and hi = 70, words 0 and 1 are rebuilt, so positions 0
  // to 127 (capped at Len) are read.
  for (int w = lo / kWordBits; w <= (hi - 1) / kWordBits; ++w) {
    const int from = w * kWordBits;
    // The last word counts only Len - from positions, so its bits past Len stay clear.
    Open[Place(r, w)] = OpenWord(codes + from, gp + from, std::min(kWordBits, Len - from));
  }
}
