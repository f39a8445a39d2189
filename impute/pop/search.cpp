// Haplotype search: the library haplotypes of a segment that match one of
// an animal's haplotypes within the window's clash allowance, the choice
// among them, and the pair search for animals whose heterozygotes are all
// unphased.
#include <cstdint>
#include <vector>

#include "impute/func_impute.h"
#include "impute/pop/mask_words.h"
#include "impute/pop/search_screen.h"
#include "impute/pop/search_walk.h"
#include "support/func_geno_codes.h"
#include "support/func_utilities.h"

namespace {

constexpr int kMaxUnphasedHits = 200;
constexpr double kCoverage = 0.6;
constexpr double kCoverageMode2 = 0.3;
// The word walk reads every place of the library row; for a chip library's
// gathered query it pays once one place in this many holds a known allele.
// A span library's query is walked by words at any share: it is packed
// already, and listing its places would read every byte of the span.
constexpr int kWalkWordsShare = 8;

// A library haplotype seen once that differs from the animal's haplotype
// (the packed query) nowhere after the first place where the animal's
// allele is unknown and the row's is not is taken for the animal's own.
bool IsOwnHaplotype(const CAlleleBits& query, const SHapRowBits& row) {
  const std::uint64_t* one = query.One(0);
  const std::uint64_t* two = query.Two(0);
  bool unknown_seen = false;
  for (int w = 0; w < query.Words(); ++w) {
    const std::uint64_t differ = (one[w] ^ row.Word(row.One, w)) | (two[w] ^ row.Word(row.Two, w));
    if (differ == 0) continue;
    if (unknown_seen) return false;
    const std::uint64_t open = differ & ~(one[w] | two[w]);
    if (open == 0) continue;
    const int b = __builtin_ctzll(open);
    if (b < 63 && (differ >> (b + 1)) != 0) return false;
    unknown_seen = true;
  }
  return true;
}

}  // namespace

SSearchResult CImpute::SearchHap(const char* hap, const SSegmData& segm, const SHapSearch& set,
                                 SHitList& hit_list) {
  SSearchResult r;
  const SSegmData& s = segm;
  const bool chip_lib = set.Lib == HapLibKind::kChip;
  const SHapData& lib = chip_lib ? s.HapLibChip : s.HapLib;
  int* hits = hit_list.Rows.data();
  int* scores = hit_list.Scores.data();
  int n = 0;
  int* pos = Pop.QueryPos.data();
  char* allele = Pop.QueryAllele.data();
  // The query in the library's places: the chip SNPs' alleles gathered for
  // a chip library, hap itself for a span library; packed when a walk or
  // the own-haplotype check reads it.
  const char* query = hap;
  const int width = chip_lib ? s.NoChipSNP : s.NoSNPAll;
  CAlleleBits& packed = Pop.QueryBits;
  bool is_packed = false;
  auto pack = [&]() {
    if (is_packed) return;
    // Pack writes every word of the row: it is not cleared first.
    packed.Reset(0, width);
    packed.EnsureRows(1);
    packed.Pack(0, query);
    is_packed = true;
  };
  if (chip_lib) {
    char* gathered = Pop.QueryChip.data();
    for (int k = 0; k < s.NoChipSNP; ++k) {
      const char a = hap[s.ChipIdx[static_cast<size_t>(k)]];
      gathered[k] = a;
      if (a != 0) pos[n] = k, allele[n++] = a;
    }
    query = gathered;
  } else {
    pack();
    n = packed.Known(0);
  }
  if (n == 0) return r;
  // Words of hap at the segment's chip SNPs: allele 2 (w1, w2) against the
  // library's allele-1 masks, allele 1 (q1, q2) against its allele-2 masks.
  // A chip library's query holds them in a row already.
  std::uint64_t w1 = 0;
  std::uint64_t w2 = 0;
  std::uint64_t q1 = 0;
  std::uint64_t q2 = 0;
  MaskWordsOfBoth(query, chip_lib ? nullptr : s.ChipIdx.data(), s.NoChipSNP, q1, q2, w1, w2);
  // Both walks count the same.
  const bool walk_words = !chip_lib || kWalkWordsShare * n >= width;
  if (walk_words) pack();
  const int allowed = MyRound((1.0 - set.Similarity) * n);
  const double coverage = set.Few ? 1.0 : (set.Mode == 2 ? kCoverageMode2 : kCoverage) * n;
  const bool second_word = s.NoChipSNP > kHapMaskBits;
  const std::uint64_t* mask2 = second_word ? lib.Mask2.data() : nullptr;
  const std::uint64_t* cols = lib.MaskCols.empty() ? nullptr : lib.MaskCols.data();
  const bool screen = set.Mode < 2;
  int query_cols[2 * kHapMaskBits];
  const int no_query = QueryColumns(w1, second_word ? w2 : 0, query_cols);
  const int col_words = ScreenColumnWords(lib.NoHap);
  // With no clash allowed, a row with allele 2 at a chip SNP where the query
  // has allele 1 fails its walk: its masks tell so without the walk.
  const size_t no_hap = static_cast<size_t>(lib.NoHap);
  const bool clash_masks = screen && allowed == 0 && lib.MaskTwo1.size() >= no_hap &&
                           (!second_word || lib.MaskTwo2.size() >= no_hap);
  if (!second_word) q2 = 0;
  const std::uint64_t* two1 = lib.MaskTwo1.data();
  const std::uint64_t* two2 = second_word ? lib.MaskTwo2.data() : two1;
  const bool skip_own = set.Own == OwnHap::kSkip;
  int& no_hits = r.NoHits;
  bool full = false;
  // The screen answers for a chunk of blocks at once; the rows that pass
  // are walked in library order all the same, so a search that fills up
  // stops at the same row.
  std::uint64_t pass[kScreenChunk];
  for (int chunk = 0; chunk * kSearchBlock < lib.NoHap && !full; chunk += kScreenChunk) {
    if (screen && cols != nullptr) {
      ScreenChunk(cols, col_words, query_cols, no_query, chunk, lib.NoHap, pass);
    } else {
      for (int k = 0; k < kScreenChunk; ++k) {
        const int from = (chunk + k) * kSearchBlock;
        pass[k] = screen ? SearchMaskBlock(lib.Mask1.data(), mask2, from, lib.NoHap, w1, w2)
                         : BlockRows(from, lib.NoHap);
      }
    }
    for (int k = 0; k < kScreenChunk && !full; ++k) {
      const int from = (chunk + k) * kSearchBlock;
      const std::uint64_t kept =
          clash_masks && pass[k] != 0 ? ClashFreeRows(pass[k], from, two1, two2, q1, q2) : pass[k];
      for (std::uint64_t p = kept; p != 0 && !full; p &= p - 1) {
        const int h = from + __builtin_ctzll(p);
        const SHapRowBits row = lib.Row(h);
        const SWalkCount walked =
            walk_words ? WalkBits(packed.One(0), packed.Two(0), packed.Words(), row, allowed)
                       : WalkPlaces(pos, allele, n, row, allowed);
        const int w = n - walked.Unknown;
        if (walked.Clashes > allowed || w < coverage) continue;
        if (skip_own && lib.Count[static_cast<size_t>(h)] == 1) {
          pack();
          if (IsOwnHaplotype(packed, row)) continue;
        }
        scores[h] = w;
        hits[no_hits++] = h;
        if (set.UnphasedOnly) {
          if (no_hits == kMaxUnphasedHits) {
            r.Out = hits[0];
            return r;
          }
        } else if (no_hits == set.MaxHits) {
          full = true;
        }
      }
    }
  }
  if (no_hits == 0) return r;
  if (set.UnphasedOnly || no_hits == 1) {
    r.Out = hits[0];
    return r;
  }
  const int lead = lib.Count[static_cast<size_t>(hits[0])];
  if (lead != lib.Count[static_cast<size_t>(hits[1])]) {
    r.Out = hits[0];
    return r;
  }
  // Equal counts: the best score of the leading run; a tie is no match.
  int best = hits[0];
  int ties = 0;
  for (int k = 0; k < no_hits && lib.Count[static_cast<size_t>(hits[k])] == lead; ++k) {
    const int h = hits[k];
    if (scores[h] > scores[best]) {
      best = h;
      ties = 0;
    } else if (k > 0 && scores[h] == scores[best]) {
      ++ties;
    }
  }
  if (ties > 0) {
    no_hits = 0;
    return r;
  }
  hits[0] = best;
  no_hits = 1;
  r.Out = best;
  return r;
}

SHapPair CImpute::SearchHapUnPh(const unsigned char* codes, const SHapPairLists& lists, int kept,
                                const SHapSearch& set) {
  SHapPair pair{kept, -1};
  const SHapData& lib1 = lists.Segm1->HapLib;
  const SHapData& lib2 = lists.Segm2->HapLib;
  int* pos = Pop.QueryPos.data();
  int i = 0;
  // Positions of full unphased calls (hom 1, het, hom 2).
  for (int p = 0; p < lists.Segm2->NoSNPAll; ++p)
    if (codes[p] <= geno::kHom2) pos[i++] = p;
  if (i == 0 || (!set.Few && i < 2)) return pair;
  const int allowed = MyRound((1.0 - set.Similarity) * i);
  const double coverage = set.Few ? 1.0 : kCoverage * i;
  char* expected = Pop.QueryAllele.data();
  const bool same = lists.List1 == lists.List2;
  int best = 0;
  for (int j = 0; j < lists.N1; ++j) {
    const int h = lists.List1[j];
    const SHapRowBits row1 = lib1.Row(h);
    for (int q = 0; q < i; ++q) {
      const char a = row1.At(pos[q] + lists.Offset);
      expected[q] = (a != 0 && codes[pos[q]] == geno::kHet) ? static_cast<char>(3 - a) : a;
    }
    bool has_partner = false;
    for (int k = same ? j + 1 : 0; k < lists.N2; ++k) {
      const int m = lists.List2[k];
      const SHapRowBits row2 = lib2.Row(m);
      int clashes = 0;
      int unknown = 0;
      bool rejected = false;
      for (int q = 0; q < i; ++q) {
        const char a = expected[q];
        const char b = row2.At(pos[q]);
        if (a == 0 || b == 0) {
          ++unknown;
        } else if (a != b && ++clashes > allowed) {
          rejected = true;
          break;
        }
      }
      if (rejected || i - unknown < coverage) continue;
      const int c = lib1.Count[static_cast<size_t>(h)] * lib2.Count[static_cast<size_t>(m)];
      if (!has_partner) {
        if (c > best) {
          pair = {h, m};
          best = c;
          has_partner = true;
        }
        continue;
      }
      if (c == best) {
        pair.Second = -1;
        break;
      }
      if (c < best) break;
      pair = {h, m};
      best = c;
    }
  }
  if (pair.Second == -1) pair.First = kept;
  return pair;
}
