// Packed genotype rows of the parentage test and the scans over them, 64
// loci per word. Each scan gives exactly the counts of a locus-by-locus
// scan in increasing column order, early stops included (the tests hold the
// straightforward versions and compare them on random rows). Internal to
// parentage/.
//
// A row is NoWord groups of three words: Called (code 0, 1 or 2), NonZero
// (code 1 or 2), Two (code 2). Bits past the last column are zero.
#ifndef TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_BITS_H
#define TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_BITS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace parentage {

using Word = std::uint64_t;

// Set bits of w, in plain arithmetic (no instruction of one CPU family).
inline int PopCount(Word w) {
  w -= (w >> 1) & 0x5555555555555555ULL;
  w = (w & 0x3333333333333333ULL) + ((w >> 2) & 0x3333333333333333ULL);
  w = (w + (w >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<int>((w * 0x0101010101010101ULL) >> 56);
}

// One packed row: word k of each plane.
struct SPackedRow {
  const Word* W;
  Word Called(int k) const { return W[3 * k]; }
  Word Zero(int k) const { return W[3 * k] & ~W[3 * k + 1]; }
  Word Two(int k) const { return W[3 * k + 2]; }
  Word Hom(int k) const { return Zero(k) | Two(k); }
  Word Het(int k) const { return W[3 * k + 1] & ~W[3 * k + 2]; }
  // Called loci whose codes differ from other's.
  Word Differ(const SPackedRow& o, int k) const {
    return Called(k) & o.Called(k) &
           ((W[3 * k + 1] ^ o.W[3 * k + 1]) | (W[3 * k + 2] ^ o.W[3 * k + 2]));
  }
};

// The packed rows of all animals (row = lgi_idx) and the column masks.
class CPackedRows {
 public:
  // rows[0..no_row-1] of n codes each (0, 1, 2, 5); columns [x_first, x_last)
  // are the sex chromosome.
  void Pack(char* const* rows, int no_row, int n, int x_first, int x_last);
  SPackedRow Row(int i) const { return {&Words[static_cast<size_t>(i) * 3 * NoWord]}; }
  void Free() {
    std::vector<Word>().swap(Words);
    std::vector<Word>().swap(All);
    std::vector<Word>().swap(OffX);
    std::vector<Word>().swap(OnX);
  }

  int NoWord = 0;
  std::vector<Word> All;   // every column
  std::vector<Word> OffX;  // columns off the sex chromosome
  std::vector<Word> OnX;   // columns on it
  int XWordFirst = 0;      // words holding sex-chromosome columns: [XWordFirst, XWordLast)
  int XWordLast = 0;

 private:
  std::vector<Word> Words;
};

// The place (0..63) of the n-th set bit (n >= 1) of w, which has at least n.
inline int NthSetBit(Word w, int n) {
  for (int i = 1; i < n; ++i) w &= w - 1;
  return PopCount((w & (~w + 1)) - 1);
}

// Bits 0..p of a word.
inline Word UpTo(int p) { return p >= 63 ? ~Word{0} : (Word{1} << (p + 1)) - 1; }

// Identical-pair scan: loci called in both (both) and those among them that
// differ (differ). False when differ passes limit (the pair is dropped).
inline bool IdenticalScan(const SPackedRow& a, const SPackedRow& b, int nw, int limit, int& differ,
                          int& both) {
  differ = both = 0;
  for (int k = 0; k < nw; ++k) {
    differ += PopCount(a.Differ(b, k));
    if (differ > limit) return false;
    both += PopCount(a.Called(k) & b.Called(k));
  }
  return true;
}

// Opposite homozygotes of p (0 against 2, then 2 against 0) with q over the
// columns of mask; stops once the count passes limit and then returns
// limit + 1.
inline int OppositeScan(const SPackedRow& p, const SPackedRow& q, const Word* mask, int nw,
                        int limit) {
  int opp = 0;
  for (int k = 0; k < nw && opp <= limit; ++k) opp += PopCount(mask[k] & p.Zero(k) & q.Two(k));
  for (int k = 0; k < nw && opp <= limit; ++k) opp += PopCount(mask[k] & p.Two(k) & q.Zero(k));
  return opp > limit ? limit + 1 : opp;
}

// Loci called in both over mask (compared), over all columns (all), and
// those of all whose codes differ (differ).
struct SFullCount {
  int Compared = 0;
  int All = 0;
  int Differ = 0;
};

inline SFullCount FullCount(const SPackedRow& p, const SPackedRow& q, const Word* mask, int nw) {
  SFullCount c;
  for (int k = 0; k < nw; ++k) {
    const Word both = p.Called(k) & q.Called(k);
    c.Compared += PopCount(both & mask[k]);
    c.All += PopCount(both);
    c.Differ += PopCount(p.Differ(q, k));
  }
  return c;
}

// Counts over the loci where a is homozygous (a's zeros, then its twos, each
// in column order): total = loci where b is homozygous too, opposite = those
// where b is the other homozygote. Off the sex chromosome: passing limit
// among a's zeros drops the pair, among its twos stops the count there. On
// it: passing limit_x stops the count. The counts of a dropped pair
// are not kept.
struct SPseudoCount {
  bool Dropped = false;
  int Total = 0;
  int Opposite = 0;
  int TotalX = 0;
  int OppositeX = 0;
};

// One pass over a set of a's homozygous loci (hom(k)) against b's opposite
// code (opp(k)), in column order, stopping after the locus whose opposite
// count passes limit. Returns true when it stopped.
template <typename HomOf, typename OppOf>
bool CountUntilPast(int k_first, int k_last, const SPackedRow& b, HomOf hom, OppOf opp, int limit,
                    int& total, int& opposite) {
  for (int k = k_first; k < k_last; ++k) {
    const Word h = hom(k) & b.Hom(k);
    const Word o = hom(k) & opp(k);
    const int n_opp = PopCount(o);
    if (opposite + n_opp > limit) {
      const int p = NthSetBit(o, limit + 1 - opposite);
      total += PopCount(h & UpTo(p));
      opposite = limit + 1;
      return true;
    }
    opposite += n_opp;
    total += PopCount(h);
  }
  return false;
}

inline SPseudoCount PseudoScan(const SPackedRow& a, const SPackedRow& b, const CPackedRows& rows,
                               int limit, int limit_x) {
  SPseudoCount c;
  const int nw = rows.NoWord;
  const Word* off = rows.OffX.data();
  // Most pairs are dropped here. The opposite count only grows, so it is
  // checked a block of words at a time, and the total is counted only for
  // a pair that is kept.
  constexpr int kBlock = 8;
  for (int k = 0; k < nw; k += kBlock) {
    const int end = nw - k > kBlock ? k + kBlock : nw;
    for (int w = k; w < end; ++w) c.Opposite += PopCount(a.Zero(w) & off[w] & b.Two(w));
    if (c.Opposite > limit) {
      c.Dropped = true;
      return c;
    }
  }
  for (int k = 0; k < nw; ++k) c.Total += PopCount(a.Zero(k) & off[k] & b.Hom(k));
  CountUntilPast(
      0, nw, b, [&](int k) { return a.Two(k) & off[k]; }, [&](int k) { return b.Zero(k); }, limit,
      c.Total, c.Opposite);
  const Word* on = rows.OnX.data();
  const int xf = rows.XWordFirst;
  const int xl = rows.XWordLast;
  if (!CountUntilPast(
          xf, xl, b, [&](int k) { return a.Zero(k) & on[k]; }, [&](int k) { return b.Two(k); },
          limit_x, c.TotalX, c.OppositeX))
    CountUntilPast(
        xf, xl, b, [&](int k) { return a.Two(k) & on[k]; }, [&](int k) { return b.Zero(k); },
        limit_x, c.TotalX, c.OppositeX);
  return c;
}

// Trio of the pseudo pedigree: over the loci where the child is
// heterozygous and both parents homozygous, informative loci and conflicts
// (parents of the same code). False when conflicts pass max_conf.
inline bool TrioScan(const SPackedRow& child, const SPackedRow& s, const SPackedRow& d, int nw,
                     int max_conf, int& informative, int& conflicts) {
  informative = conflicts = 0;
  for (int k = 0; k < nw; ++k) {
    const Word both = child.Het(k) & s.Hom(k) & d.Hom(k);
    conflicts += PopCount(both & ((s.Zero(k) & d.Zero(k)) | (s.Two(k) & d.Two(k))));
    if (conflicts > max_conf) return false;
    informative += PopCount(both);
  }
  return true;
}

}  // namespace parentage

#endif  // TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_BITS_H
