// Row comparisons of the parentage test over the genotype rows PTGtyp
// (codes 0, 1, 2 and 5 only). Shared by the parent check and the pair
// comparison job; internal to parentage/.
#ifndef TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_ROWS_H
#define TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_ROWS_H

namespace parentage {

constexpr char kMissing = 5;

inline bool IsCalled(char c) { return c != kMissing; }
inline bool IsHom(char c) { return c == 0 || c == 2; }

// Loci called in both rows and, among them, opposite homozygotes (0 against
// 2), over columns [lo, hi).
struct SOppCount {
  int Compared = 0;
  int Opposite = 0;
};

inline void AddOpposite(const char* a, const char* b, int lo, int hi, SOppCount& out) {
  for (int j = lo; j < hi; ++j) {
    if (!IsCalled(a[j]) || !IsCalled(b[j])) continue;
    ++out.Compared;
    if (a[j] + b[j] == 2 && a[j] != 1) ++out.Opposite;
  }
}

// Over all columns 0..n-1, leaving out [skip_lo, skip_hi); skip_lo <= skip_hi
// (an empty range leaves out nothing).
inline SOppCount CountOpposite(const char* a, const char* b, int n, int skip_lo, int skip_hi) {
  SOppCount out;
  AddOpposite(a, b, 0, skip_lo, out);
  AddOpposite(a, b, skip_hi, n, out);
  return out;
}

}  // namespace parentage

#endif  // TOLVANE_PARENTAGE_FUNC_PARENTAGETEST_ROWS_H
