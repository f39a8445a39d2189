// The straightforward locus-by-locus scans of the parentage test, in
// increasing column order with their early stops: the reference the packed
// scans of parentage/func_parentagetest_bits.h must equal.
#ifndef TOLVANE_TESTS_UNIT_PARENTAGE_SCAN_SUPPORT_H
#define TOLVANE_TESTS_UNIT_PARENTAGE_SCAN_SUPPORT_H

#include <vector>

#include "parentage/func_parentagetest_bits.h"

namespace parentage_ref {

// Code 5 marks a missing call; every other code counts as called.
inline bool Called(char c) { return c != 5; }
inline bool Hom(char c) { return c == 0 || c == 2; }

// Counts the loci called in both rows (both) and, among them, the mismatches (differ). It returns
// false as soon as differ passes limit, leaving both and differ as partial counts; with limit 0,
// the first mismatch returns false with differ 1.
inline bool Identical(const char* a, const char* b, int n, int limit, int& differ, int& both) {
  differ = both = 0;
  for (int j = 0; j < n; ++j) {
    if (!Called(a[j]) || !Called(b[j])) continue;
    ++both;
    if (a[j] != b[j] && ++differ > limit) return false;
  }
  return true;
}

// p's zeros, then its twos, outside [skip_lo, skip_hi).
inline int Opposite(const char* p, const char* q, int n, int skip_lo, int skip_hi, int limit) {
  // Counts loci where p is homozygous and q is the opposite homozygote. A missing q never counts,
  // since 2 - code is only 0 or 2. The result is capped at limit + 1.
  int opp = 0;
  for (const char code : {0, 2}) {
    for (int j = 0; j < n; ++j) {
      if ((j >= skip_lo && j < skip_hi) || p[j] != code) continue;
      if (q[j] == 2 - code && ++opp > limit) return limit + 1;
    }
  }
  return opp;
}

inline parentage::SFullCount Full(const char* p, const char* q, int n, int skip_lo, int skip_hi) {
  parentage::SFullCount c;
  for (int j = 0; j < n; ++j) {
    if (!Called(p[j]) || !Called(q[j])) continue;
    ++c.All;
    // Differ, unlike Compared, also counts mismatches inside the skipped range.
    if (!(j >= skip_lo && j < skip_hi)) ++c.Compared;
    if (p[j] != q[j]) ++c.Differ;
  }
  return c;
}

// Splits a's homozygous loci into those outside [xf, xl) and those inside. A locus counts only
// where b is homozygous too.
inline parentage::SPseudoCount Pseudo(const char* a, const char* b, int n, int xf, int xl,
                                      int limit, int limit_x) {
  parentage::SPseudoCount c;
  std::vector<int> a0, a2, x0, x2;
  for (int j = 0; j < n; ++j) {
    const bool x = j >= xf && j < xl;
    if (a[j] == 0) (x ? x0 : a0).push_back(j);
    if (a[j] == 2) (x ? x2 : a2).push_back(j);
  }
  for (const int j : a0) {
    if (!Hom(b[j])) continue;
    ++c.Total;
    // Only the zeros outside the range can set Dropped; passing limit on the twos just ends that
    // loop.
    if (b[j] == 2 && ++c.Opposite > limit) {
      c.Dropped = true;
      return c;
    }
  }
  for (const int j : a2) {
    if (!Hom(b[j])) continue;
    ++c.Total;
    if (b[j] == 0 && ++c.Opposite > limit) break;
  }
  for (const std::vector<int>* part : {&x0, &x2}) {
    const char opp = part == &x0 ? 2 : 0;
    for (const int j : *part) {
      if (!Hom(b[j])) continue;
      ++c.TotalX;
      if (b[j] == opp && ++c.OppositeX > limit_x) break;
    }
    // Passing limit_x on the zeros also skips the twos.
    if (c.OppositeX > limit_x) break;
  }
  return c;
}

inline bool Trio(const char* x, const char* s, const char* d, int n, int max_conf, int& informative,
                 int& conflicts) {
  informative = conflicts = 0;
  for (int j = 0; j < n; ++j) {
    // A heterozygous x with both parents homozygous is informative. Identical parents cannot give
    // x a 1, so such a locus is a conflict.
    if (x[j] != 1 || !Hom(s[j]) || !Hom(d[j])) continue;
    ++informative;
    if (s[j] == d[j] && ++conflicts > max_conf) return false;
  }
  return true;
}

}  // namespace parentage_ref

#endif  // TOLVANE_TESTS_UNIT_PARENTAGE_SCAN_SUPPORT_H
