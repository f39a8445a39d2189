// Windows of population imputation: a window (SSegmInfo) over one chip's SNPs
// of a chromosome, the segments cut from it (SSegmData) and their haplotype
// libraries (SHapData). The sw statement of the control file gives windows
// per chip (held by the run options); otherwise population imputation plans
// them per chromosome.
#ifndef TOLVANE_SUPPORT_FUNC_SEGM_H
#define TOLVANE_SUPPORT_FUNC_SEGM_H

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Positions of one mask word of a haplotype library; a library masks the
// first two words' worth of its chip SNPs.
constexpr int kHapMaskBits = 64;

// The mask words of a haplotype over places 0..n-1 (only the first
// 2 * kHapMaskBits count): bit 63 - k of first set where place k holds
// allele, bit 63 - k of second the same for place kHapMaskBits + k. Place k
// is hap[at[k]], or hap[k] when at is null.
inline void AlleleMaskWords(const char* hap, const int* at, int n, char allele,
                            std::uint64_t& first, std::uint64_t& second) {
  const auto word = [&](int from, int to) {
    std::uint64_t w = 0;
    for (int k = from; k < to; ++k)
      if (hap[at != nullptr ? at[k] : k] == allele) w |= std::uint64_t{1} << (63 - (k - from));
    return w;
  };
  first = word(0, n < kHapMaskBits ? n : kHapMaskBits);
  second = word(kHapMaskBits, n < 2 * kHapMaskBits ? n : 2 * kHapMaskBits);
}

// Allocator of vectors whose resize leaves new elements uninitialised: the
// pages of a large buffer become resident only as they are written, so a
// buffer can be taken before the data that fills it is released.
template <typename T>
struct TDefaultInitAlloc : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = TDefaultInitAlloc<U>;
  };
  TDefaultInitAlloc() = default;
  template <typename U>
  TDefaultInitAlloc(const TDefaultInitAlloc<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Library rows: written in full by whoever sizes them.
using HapWords = std::vector<std::uint64_t, TDefaultInitAlloc<std::uint64_t>>;

// The two bit planes of one library row, read from any bit on: plane One
// holds allele 1, plane Two allele 2, neither an unknown allele. Place p of
// the row is bit Shift + p of the plane's words from One (or Two); Avail
// words can be read there, which covers Shift + Len bits.
struct SHapRowBits {
  const std::uint64_t* One = nullptr;
  const std::uint64_t* Two = nullptr;
  int Shift = 0;
  int Avail = 0;
  int Len = 0;

  // Places 64w..64w+63 of a plane (One or Two) as bits 0..63, read across
  // two words when the row does not start on a word; places past Len may
  // hold alleles of the row that the view is cut from.
  std::uint64_t RawWord(const std::uint64_t* plane, int w) const {
    std::uint64_t x = plane[w] >> Shift;
    if (Shift != 0 && w + 1 < Avail) x |= plane[w + 1] << (64 - Shift);
    return x;
  }
  // The same with the places past Len cleared.
  std::uint64_t Word(const std::uint64_t* plane, int w) const {
    const std::uint64_t x = RawWord(plane, w);
    const int left = Len - 64 * w;
    return left >= 64 ? x : x & ((std::uint64_t{1} << left) - 1);
  }
  // Allele (0 unknown, 1 or 2) at place p < Len.
  char At(int p) const {
    const int b = Shift + p;
    const int w = b >> 6;
    const int k = b & 63;
    return static_cast<char>(((One[w] >> k) & 1u) | (((Two[w] >> k) & 1u) << 1));
  }
  // This row from place from on, over len places.
  SHapRowBits From(int from, int len) const {
    SHapRowBits r = *this;
    const int b = Shift + from;
    r.One += b >> 6;
    r.Two += b >> 6;
    r.Avail -= b >> 6;
    r.Shift = b & 63;
    r.Len = len;
    return r;
  }
};

// One haplotype library: distinct haplotypes over the library's positions,
// most frequent first. Row h is Len alleles (0 unknown, 1, 2), held as two
// bit planes of Words() words each.
struct SHapData {
  HapWords Hap;  // NoHap rows of RowWords(): plane One, then plane Two
  int Len = 0;
  int NoCand = 0;  // candidates that passed the filters before joining
  int NoHap = 0;
  std::vector<int> Count;  // frequency per row, descending
  // Bit 63 - k set where the row has allele 1 at chip SNP k (k 0..63); Mask2
  // the same for chip SNPs 64..127, only when the segment has more than 64.
  std::vector<std::uint64_t> Mask1;
  std::vector<std::uint64_t> Mask2;
  // The same words for allele 2 (MaskTwo2 with Mask2), made for the searches
  // that screen (mode below 2): where the query has allele 1 they are
  // clashes.
  std::vector<std::uint64_t> MaskTwo1;
  std::vector<std::uint64_t> MaskTwo2;
  // The same masks by column (ScreenColumns of the search screen), made by the
  // window step for the search once the library is built; empty otherwise.
  std::vector<std::uint64_t> MaskCols;

  // A sub-segment's library whose rows are unchanged slices of its
  // segment's library holds no copies: row h is then row ViewRow[h] of
  // *ViewOf from column ViewOffset on. The segment's library outlives it.
  const SHapData* ViewOf = nullptr;
  std::vector<int> ViewRow;
  int ViewOffset = 0;

  // Words of one plane of a row.
  int Words() const { return (Len + 63) / 64; }
  int RowWords() const { return 2 * Words(); }

  SHapRowBits Row(int h) const {
    if (ViewOf != nullptr)
      return ViewOf->Row(ViewRow[static_cast<size_t>(h)]).From(ViewOffset, Len);
    const int words = Words();
    const std::uint64_t* one = Hap.data() + static_cast<size_t>(h) * 2 * static_cast<size_t>(words);
    return SHapRowBits{one, one + words, 0, words, Len};
  }
  // Row h of a library that holds its rows, to be written: plane One, then
  // plane Two.
  std::uint64_t* OwnRow(int h) {
    return Hap.data() + static_cast<size_t>(h) * static_cast<size_t>(RowWords());
  }
};

// One segment of a window. SNP indices are offsets from the chromosome's
// first SNP; the span is every SNP of the map from StartSNP to EndSNP.
struct SSegmData {
  int StartSNP = 0;
  int EndSNP = 0;
  int StartInChip = 0;  // place of the first chip SNP in the window's chip list
  int EndInChip = 0;
  int SegmChip = 0;
  int NoChipSNP = 0;
  int NoSNPAll = 0;
  std::vector<int> ChipIdx;  // offset from StartSNP of each chip SNP, in map order
  double Length = 0.0;       // map units
  double Density = 0.0;      // NoChipSNP / Length (infinite when Length is 0)
  SHapData HapLib;           // over the whole span
  SHapData HapLibChip;       // over the chip SNPs only
};

struct SSegmInfo {
  int StartSNP = 0;   // first SNP of the range, offset from the chromosome's first SNP
  int EndSNP = 0;     // last SNP of the range, same offsets
  int NoSegm = 0;     // segments cut from the window
  int NoChipSNP = 0;  // SNPs of the window's chip in the range
  int NoSNP = 0;      // window size: chip SNPs per segment
  int SegmChip = 0;   // chip 1..10; 0 is the thinned pseudo chip
  double Overlap = 0.0;
  double Similarity = 0.0;
  std::vector<SSegmData> SegmData;  // NoSegm entries once cut
};

#endif  // TOLVANE_SUPPORT_FUNC_SEGM_H
