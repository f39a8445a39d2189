// Segment haplotype libraries: the distinct haplotypes that the source
// animals and the haplotype-library rows carry over a segment, counted and
// ordered most frequent first, with 64-bit allele-1 masks of the first 128
// chip SNPs for a fast reject in the search. Also the match quality.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_haplib_section.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "impute/pop/allele_bits.h"
#include "impute/pop/library_screen.h"
#include "impute/pop/mask_words.h"
#include "impute/pop/row_groups.h"
#include "support/func_bytes16.h"
#include "support/func_sort.h"
#include "support/func_utilities.h"

namespace {

constexpr double kMaxUnknownShare = 0.7;  // of a candidate haplotype
constexpr int kMinScanForCutoff = 50;
constexpr int kMaxScanForCutoff = 2000;
constexpr double kMaxCutoff = 0.5;
constexpr double kCutoffMode2 = 0.6;
constexpr int kMinMergeLen = 100;
constexpr double kMergeClash = 0.00001;
constexpr double kMergeEqual = 0.7;
constexpr int kMinSourceGP = 20;

// The two alleles of 16 codes (0 unknown, 1, 2), as kFirstAllele and
// kSecondAllele give them, the lanes with code 3 or 4 (phased heterozygote)
// and the lanes with code 1 (unphased heterozygote).
struct SAlleles16 {
  bytes16::V16 First, Second, Phased, Unphased;
};

SAlleles16 Alleles16(bytes16::V16 c) {
  using bytes16::Equal;
  const bytes16::V16 one = bytes16::Splat(1);
  const bytes16::V16 two = bytes16::Splat(2);
  const bytes16::V16 is3 = Equal(c, 3);
  const bytes16::V16 is4 = Equal(c, 4);
  SAlleles16 r;
  r.First = ((Equal(c, 0) | is3 | Equal(c, 6)) & one) | ((Equal(c, 2) | is4 | Equal(c, 7)) & two);
  r.Second = ((Equal(c, 0) | is4 | Equal(c, 8)) & one) | ((Equal(c, 2) | is3 | Equal(c, 9)) & two);
  r.Phased = is3 | is4;
  r.Unphased = Equal(c, 1);
  return r;
}

// Lanes whose confidence is below gp_min.
bytes16::V16 LowConfidence(bytes16::V16 gp, int gp_min) {
  if (gp_min <= 0) return bytes16::V16{};
  if (gp_min > 255) return bytes16::Splat(0xFF);
  return (bytes16::V16)(gp < bytes16::Splat(static_cast<unsigned char>(gp_min)));
}

// Splits codes[0..n-1] into the two haplotypes; a code whose confidence
// gp[k] (when gp is given) is below gp_min counts as 5. A row without phased
// but with unphased heterozygotes gets its first one as 1|2. Returns the
// unknown counts of both. Sixteen codes at a time: the blocks only find
// whether there are phased heterozygotes and where the first unphased one
// is, which the tail of fewer than sixteen codes settles one by one.
void SplitCodes(const unsigned char* codes, const unsigned char* gp, int gp_min, int n, char* first,
                char* second, int& u1, int& u2) {
  using bytes16::V16;
  bytes16::V16 phased_lanes = {};
  int first_het = -1;
  int unknown1 = 0;
  int unknown2 = 0;
  V16 lanes1 = {};
  V16 lanes2 = {};
  int k = bytes16::ForEachBlock(
      n,
      [&](int at) {
        V16 c = bytes16::Load(codes + at);
        if (gp != nullptr) {
          const V16 low = LowConfidence(bytes16::Load(gp + at), gp_min);
          c = (c & ~low) | (bytes16::Splat(5) & low);
        }
        const SAlleles16 a = Alleles16(c);
        bytes16::Store(a.First, reinterpret_cast<unsigned char*>(first + at));
        bytes16::Store(a.Second, reinterpret_cast<unsigned char*>(second + at));
        phased_lanes |= a.Phased;
        if (first_het < 0 && bytes16::Any(a.Unphased))
          for (int i = 0; i < bytes16::kLanes && first_het < 0; ++i)
            if (a.Unphased[i] != 0) first_het = at + i;
        lanes1 -= bytes16::Equal(a.First, 0);
        lanes2 -= bytes16::Equal(a.Second, 0);
      },
      [&] {
        unknown1 += bytes16::SumLanes(lanes1);
        unknown2 += bytes16::SumLanes(lanes2);
        lanes1 = V16{};
        lanes2 = V16{};
      });
  bool phased = bytes16::Any(phased_lanes);
  for (; k < n; ++k) {
    const unsigned char c = (gp != nullptr && gp[k] < gp_min) ? 5 : codes[k];
    const bool known = c < 10;
    first[k] = known ? kFirstAllele[c] : 0;
    second[k] = known ? kSecondAllele[c] : 0;
    if (c == 3 || c == 4) phased = true;
    if (c == 1 && first_het < 0) first_het = k;
    unknown1 += first[k] == 0;
    unknown2 += second[k] == 0;
  }
  // Code 1 leaves both alleles unknown.
  if (!phased && first_het >= 0) {
    first[first_het] = 1;
    second[first_het] = 2;
    --unknown1;
    --unknown2;
  }
  u1 = unknown1;
  u2 = unknown2;
}

// Asks for the n bytes at p ahead of their use.
void PrefetchSpan(const unsigned char* p, int n) {
  constexpr int kLine = 64;
  for (int k = 0; k < n; k += kLine) __builtin_prefetch(p + k);
}

// Masks of the rows' allele `allele` at positions pos(k), k < min(n, 128).
void AlleleMasks(const SHapData& lib, int n, char allele, const int* pos,
                 std::vector<std::uint64_t>& m1, std::vector<std::uint64_t>& m2) {
  m1.assign(static_cast<size_t>(lib.NoHap), 0);
  m2.clear();
  const bool two_words = n > kHapMaskBits;
  if (two_words) m2.assign(static_cast<size_t>(lib.NoHap), 0);
  for (int h = 0; h < lib.NoHap; ++h) {
    std::uint64_t second = 0;
    MaskWords(lib.Row(h), pos, n, allele, m1[static_cast<size_t>(h)], second);
    if (two_words) m2[static_cast<size_t>(h)] = second;
  }
}

// Equal positions and clashes of two rows of len bytes: true when the
// clashes stay within max_clash and at least min_equal positions are equal.
// The count stops as soon as the pair can no longer pass.
bool BytesAgree(const char* rj, const char* rk, int len, double max_clash, double min_equal) {
  int equal = 0;
  int clash = 0;
  for (int p = 0; p < len; ++p) {
    if (rj[p] == rk[p])
      ++equal;
    else if (rj[p] != 0 && rk[p] != 0 && ++clash > max_clash)
      return false;
    if (equal + (len - 1 - p) < min_equal) return false;
  }
  return !(equal < min_equal);
}

// Drops the groups with more than max_u unknowns from the merge, as the pair
// scan in count order would: a group is dropped when its turn comes or when
// the first group that can take others meets it; only the last group, which
// has no turn, stays when no earlier group can take others. Returns the
// groups that can take part, in count order.
std::vector<int> DropUnjoinable(const std::vector<int>& gu, double max_u,
                                std::vector<char>& present) {
  const int no_group = static_cast<int>(gu.size());
  std::vector<int> joinable;
  for (int g = 0; g < no_group; ++g)
    if (gu[static_cast<size_t>(g)] <= max_u) joinable.push_back(g);
  const bool taker = !joinable.empty() && joinable.front() < no_group - 1;
  for (int g = 0; g < no_group; ++g)
    if (gu[static_cast<size_t>(g)] > max_u && (taker || g < no_group - 1))
      present[static_cast<size_t>(g)] = 0;
  return joinable;
}

// Per group of the list, side by side: the words of allele 1 and of allele 2
// at the first 128 positions, bit p % 64 of word p / 64 for position p.
constexpr int kLeadWords = 4;

template <typename Row>
std::vector<std::uint64_t> LeadWords(const std::vector<int>& groups, const CAlleleBits* bits,
                                     Row row, int len) {
  std::vector<std::uint64_t> lead(kLeadWords * groups.size(), 0);
  for (size_t a = 0; a < groups.size(); ++a) {
    std::uint64_t* w = &lead[kLeadWords * a];
    const int g = groups[a];
    if (bits != nullptr) {
      const int words = std::min(bits->Words(), 2);
      for (int i = 0; i < words; ++i) {
        w[i] = bits->One(g)[i];
        w[2 + i] = bits->Two(g)[i];
      }
      continue;
    }
    const char* r = row(g);
    for (int p = 0; p < std::min(len, 2 * kHapMaskBits); ++p) {
      const std::uint64_t bit = std::uint64_t{1} << (p % kHapMaskBits);
      if (r[p] == 1) w[p / kHapMaskBits] |= bit;
      if (r[p] == 2) w[2 + p / kHapMaskBits] |= bit;
    }
  }
  return lead;
}

}  // namespace

double CImpute::MatchQuality(int n, double len, double count) const {
  const double l = 10.0 * n * std::sqrt(1.0 / (1.0 + 4.0 * Ne * (len / n / 100.0)));
  const double base = (1.0 / std::exp(1.0 / l) - 0.35) / 0.65;
  const double cnt = (1.0 / std::exp(1.0 / std::pow(count, 0.15)) - 0.35) / 0.65;
  return base * std::pow(cnt, 1.5 / l);
}

void CImpute::FreeHapData(SHapData& lib) {
  if (lib.NoHap < 1) return;
  std::vector<char>().swap(lib.Hap);
  std::vector<int>().swap(lib.Count);
  std::vector<std::uint64_t>().swap(lib.Mask1);
  std::vector<std::uint64_t>().swap(lib.Mask2);
  lib.NoHap = 0;
}

void CImpute::QSortHapIdx(int lo, int hi, const char* rows, int stride, int* idx, int len) {
  auto row = [&](int k) { return rows + static_cast<size_t>(idx[k]) * stride; };
  sorting::PartitionSort(
      lo, hi, row,
      [&](const char* a, const char* b) { return memcmp(a, b, static_cast<size_t>(len)) < 0; },
      [&](int a, int b) { std::swap(idx[a], idx[b]); });
}

void CImpute::GetBinaryMask(SHapData& lib, const SSegmData& segm, bool chip_lib) const {
  lib.Mask2.clear();
  if (lib.NoHap < 1) return;
  AlleleMasks(lib, segm.NoChipSNP, 1, chip_lib ? nullptr : segm.ChipIdx.data(), lib.Mask1,
              lib.Mask2);
}

void CImpute::GetHapLib(SSegmData& segm, bool use_ref, bool chip_lib, double& cutoff) {
  SHapData& lib = chip_lib ? segm.HapLibChip : segm.HapLib;
  FreeHapData(lib);
  lib.NoCand = 0;
  const int size = chip_lib ? segm.NoChipSNP : segm.NoSNPAll;
  const std::vector<int>& sources = (chip_lib || !use_ref) ? Pop.ChipTgtList : RefList;
  const int no_src = chip_lib || !use_ref ? Pop.NoChipTgt : NoRef;
  const int no_lib = LibMat.NoRow;
  const double g = SegmQuality(segm);
  const int gp_other = std::max(kMinSourceGP, static_cast<int>(254 * g * g));
  const size_t stride = static_cast<size_t>(size) + 1;
  const int max_hap = 2 * (no_src + no_lib);
  Pop.CandWork.assign(static_cast<size_t>(max_hap) * stride, 0);
  std::vector<double> share(static_cast<size_t>(max_hap));
  std::vector<unsigned char> codes(static_cast<size_t>(size));
  int n = 0;
  int considered = max_hap;
  // A haplotype split into row n is kept when it knows enough alleles.
  auto keep = [&](int unknown) {
    if (unknown > kMaxUnknownShare * size) return false;
    share[static_cast<size_t>(n)] = Divide(unknown, size);
    ++n;
    return true;
  };
  // Source s: its row, its confidences (null for none) and their least value.
  struct SSource {
    const unsigned char* Row;
    const unsigned char* GP;
    int GPMin;
    bool MaleX;
  };
  auto source = [&](int s) {
    if (s >= no_src) return SSource{LibGtyp[s - no_src], nullptr, 0, false};
    const int a = sources[static_cast<size_t>(s)];
    const SRecord& rec = *LGI[a].Rec;
    return SSource{Gtyp[a], GP[a], rec.Chip == HDChip ? kMinSourceGP : gp_other, IsXMale(rec.Sex)};
  };
  auto take_codes = [&](const SSource& src) {
    for (int k = 0; k < size; ++k) {
      const int o = segm.StartSNP + segm.ChipIdx[static_cast<size_t>(k)];
      codes[static_cast<size_t>(k)] = (src.GP != nullptr && src.GP[o] < src.GPMin) ? 5 : src.Row[o];
    }
  };
  const int no_all = no_src + no_lib;
  for (int s = 0; s < no_all; ++s) {
    const SSource src = source(s);
    if (!chip_lib && s + 1 < no_all) {
      const SSource next = source(s + 1);
      PrefetchSpan(next.Row + segm.StartSNP, size);
      if (next.GP != nullptr) PrefetchSpan(next.GP + segm.StartSNP, size);
    }
    // Both haplotypes go to rows n and n + 1; the second moves up when the
    // first is not kept.
    char* hap1 = Pop.CandWork.data() + static_cast<size_t>(n) * stride;
    char* hap2 = hap1 + stride;
    int u1 = 0;
    int u2 = 0;
    if (chip_lib) {
      take_codes(src);
      SplitCodes(codes.data(), nullptr, 0, size, hap1, hap2, u1, u2);
    } else {
      SplitCodes(src.Row + segm.StartSNP, src.GP != nullptr ? src.GP + segm.StartSNP : nullptr,
                 src.GPMin, size, hap1, hap2, u1, u2);
    }
    const bool first_kept = keep(u1);
    if (src.MaleX) {
      --considered;
      continue;
    }
    if (!first_kept) memcpy(hap1, hap2, static_cast<size_t>(size));
    keep(u2);
  }
  if (n == 0) {
    std::vector<char>().swap(Pop.CandWork);
    return;
  }
  // Cutoff of the unknown share: the share at the first place j above 50 of
  // the ascending shares that exceeds the limit, or the largest share. Only
  // that order statistic is needed, so the shares are not fully sorted.
  const bool hd_lib = !chip_lib && segm.SegmChip == HDChip;
  const double limit = chip_lib ? 0.15 : (hd_lib ? 0.3 : 0.1);
  std::vector<double> sorted(share.begin(), share.begin() + n);
  const int within = static_cast<int>(
      std::count_if(sorted.begin(), sorted.end(), [&](double v) { return v <= limit; }));
  const int j = std::max(kMinScanForCutoff + 1, within);
  double x = 0.0;
  if (j >= n) {
    x = *std::max_element(sorted.begin(), sorted.end());
  } else {
    std::nth_element(sorted.begin(), sorted.begin() + j, sorted.end());
    x = sorted[static_cast<size_t>(j)];
    if (j > kMaxScanForCutoff) {
      const double r = Divide(j, considered);
      if (r > 0.95)
        x = 0.01;
      else if (r > 0.9)
        x = 0.02;
      else if (r > 0.8)
        x = 0.04;
      else if (r > 0.7)
        x = 0.06;
    }
  }
  cutoff = PopMode == 2 ? kCutoffMode2 : std::min(kMaxCutoff, x);
  // Candidates within the cutoff, in the order found.
  int kept = 0;
  for (int k = 0; k < n; ++k) {
    if (share[static_cast<size_t>(k)] > cutoff) continue;
    if (kept != k)
      memcpy(Pop.CandWork.data() + static_cast<size_t>(kept) * stride,
             Pop.CandWork.data() + static_cast<size_t>(k) * stride, stride);
    share[static_cast<size_t>(kept)] = share[static_cast<size_t>(k)];
    ++kept;
  }
  lib.NoCand = kept;
  GetUniqueHap(lib, nullptr, Pop.CandWork, size, kept, share.data(), !hd_lib, cutoff);
  GetBinaryMask(lib, segm, chip_lib);
}

void CImpute::GetUniqueHap(SHapData& lib, const SHapData* from, std::vector<char>& cand, int len,
                           int n, const double* shares, bool no_merge, double cutoff) {
  lib.NoHap = 0;
  lib.Len = len;
  const int stride = len + 1;
  auto row = [&](int k) { return cand.data() + static_cast<size_t>(k) * stride; };
  if (n <= 0) {
    std::vector<char>().swap(cand);
    return;
  }
  // Groups of identical rows (a first row and the summed count), found by
  // hashing and then put in bytewise ascending order: the order the groups
  // take after a bytewise sort of all rows, at the cost of sorting only the
  // distinct ones.
  std::vector<int> rep;
  std::vector<int> group_of;
  GroupIdenticalRows(cand.data(), stride, len, n, rep, group_of);
  std::vector<int> row_count(static_cast<size_t>(n), 0);
  for (int k = 0; k < n; ++k) {
    const int c = from != nullptr ? from->Count[static_cast<size_t>(k)] : 1;
    row_count[static_cast<size_t>(rep[static_cast<size_t>(group_of[static_cast<size_t>(k)])])] += c;
  }
  QSortHapIdx(0, static_cast<int>(rep.size()) - 1, cand.data(), stride, rep.data(), len);
  std::vector<int> count(rep.size());
  for (size_t g = 0; g < rep.size(); ++g) count[g] = row_count[static_cast<size_t>(rep[g])];
  const int no_group = static_cast<int>(rep.size());
  std::vector<int> order(static_cast<size_t>(no_group));
  for (int g = 0; g < no_group; ++g) order[static_cast<size_t>(g)] = g;
  QSort_Idx_d(0, no_group - 1, count.data(), order.data());
  // Groups in count order: row, count, unknown count, present flag.
  std::vector<int> grow(static_cast<size_t>(no_group));
  std::vector<int> gcount(static_cast<size_t>(no_group));
  std::vector<int> gu(static_cast<size_t>(no_group));
  std::vector<char> present(static_cast<size_t>(no_group), 1);
  for (int g = 0; g < no_group; ++g) {
    const int o = order[static_cast<size_t>(g)];
    const int r = rep[static_cast<size_t>(o)];
    grow[static_cast<size_t>(g)] = r;
    gcount[static_cast<size_t>(g)] = count[static_cast<size_t>(o)];
    if (shares != nullptr) {
      gu[static_cast<size_t>(g)] = static_cast<int>(shares[r] * len);
    } else {
      const char* p = row(r);
      gu[static_cast<size_t>(g)] = static_cast<int>(std::count(p, p + len, 0));
    }
  }
  const double max_u = cutoff * len;
  if (no_merge || len < kMinMergeLen) {
    for (int g = 0; g < no_group; ++g)
      if (gu[static_cast<size_t>(g)] > max_u) present[static_cast<size_t>(g)] = 0;
  } else if (no_group >= 2) {
    MergeGroups(cand, stride, len, grow, gcount, gu, present, max_u);
  }
  // Remaining groups, most frequent first.
  std::vector<int> left;
  std::vector<int> left_count;
  for (int g = 0; g < no_group; ++g)
    if (present[static_cast<size_t>(g)]) {
      left.push_back(g);
      left_count.push_back(gcount[static_cast<size_t>(g)]);
    }
  const int no_left = static_cast<int>(left.size());
  std::vector<int> final_order(static_cast<size_t>(no_left));
  for (int k = 0; k < no_left; ++k) final_order[static_cast<size_t>(k)] = k;
  QSort_Idx_d(0, no_left - 1, left_count.data(), final_order.data());
  lib.Hap.assign(static_cast<size_t>(no_left) * stride, 0);
  lib.Count.assign(static_cast<size_t>(no_left), 0);
  for (int k = 0; k < no_left; ++k) {
    const int f = final_order[static_cast<size_t>(k)];
    memcpy(lib.Row(k), row(grow[static_cast<size_t>(left[static_cast<size_t>(f)])]),
           static_cast<size_t>(len));
    lib.Count[static_cast<size_t>(k)] = left_count[static_cast<size_t>(f)];
  }
  lib.NoHap = no_left;
  if (no_left == 0) std::vector<int>().swap(lib.Count);
  std::vector<char>().swap(cand);
}

// Folds later compatible groups into earlier ones (rows in count order). The
// pre-check looks at the first 128 positions of the unfilled rows, in one
// direction only (j's allele 1 against k's allele 2); the clash count at all
// positions.
void CImpute::MergeGroups(std::vector<char>& cand, int stride, int len,
                          const std::vector<int>& grow, std::vector<int>& gcount,
                          std::vector<int>& gu, std::vector<char>& present, double max_u) {
  const int no_group = static_cast<int>(grow.size());
  auto row = [&](int g) {
    return cand.data() + static_cast<size_t>(grow[static_cast<size_t>(g)]) * stride;
  };
  CAlleleBits bits(no_group, len);
  bool packed = true;
  for (int g = 0; g < no_group && packed; ++g) packed = bits.Pack(g, row(g));
  const std::vector<int> joinable = DropUnjoinable(gu, max_u, present);
  const std::vector<std::uint64_t> lead = LeadWords(
      joinable, packed ? &bits : nullptr, [&](int g) { return row(g); }, len);
  const double max_clash = kMergeClash * len;
  // The other direction is a clash as well; below one allowed clash it
  // settles the pair before any allele is compared.
  const bool both_ways = max_clash < 1.0;
  const size_t m = joinable.size();
  std::vector<SLeadWords> words(m);
  std::vector<char> incomplete(m);
  for (size_t a = 0; a < m; ++a) {
    const std::uint64_t* l = &lead[kLeadWords * a];
    words[a] = SLeadWords{l[0], l[1], l[2], l[3]};
    incomplete[a] = gu[static_cast<size_t>(joinable[a])] != 0;
  }
  CMergeScreen screen(words, incomplete);
  for (size_t a = 0; a + 1 < m; ++a) {
    const int j = joinable[a];
    if (!present[static_cast<size_t>(j)]) continue;
    SLeadWords q = words[a];
    if (!both_ways) q.Two0 = q.Two1 = 0;
    char* rj = row(j);
    for (size_t from = a + 1; from < m; from += CMergeScreen::kBlock) {
      std::uint64_t pass = screen.Block(from, q, gu[static_cast<size_t>(j)] != 0);
      for (; pass != 0; pass &= pass - 1) {
        const size_t b = from + static_cast<size_t>(__builtin_ctzll(pass));
        const int k = joinable[b];
        if (!present[static_cast<size_t>(k)]) continue;
        if (gu[static_cast<size_t>(j)] == 0 && gu[static_cast<size_t>(k)] == 0) continue;
        const char* rk = row(k);
        const double min_equal = kMergeEqual * (len - gu[static_cast<size_t>(j)]);
        const bool agree = packed ? bits.Agree(j, k, max_clash, min_equal)
                                  : BytesAgree(rj, rk, len, max_clash, min_equal);
        if (!agree) continue;
        if (gu[static_cast<size_t>(j)] > 0) {
          for (int p = 0; p < len; ++p)
            if (rj[p] == 0 && rk[p] != 0) {
              rj[p] = rk[p];
              --gu[static_cast<size_t>(j)];
            }
          if (packed) bits.FillFrom(j, k);
        }
        gcount[static_cast<size_t>(j)] += gcount[static_cast<size_t>(k)];
        present[static_cast<size_t>(k)] = 0;
        screen.Drop(b);
      }
    }
  }
}

void CImpute::GetSubHapLib(SSegmData& segm, SSegmData& sub, bool chip_lib, double cutoff) {
  SHapData& target = chip_lib ? sub.HapLibChip : sub.HapLib;
  const SHapData& source = chip_lib ? segm.HapLibChip : segm.HapLib;
  FreeHapData(target);
  target.NoHap = 0;
  if (source.NoHap < 1) return;
  const int d = sub.StartSNP - segm.StartSNP;
  int offset = d;
  int width = sub.NoSNPAll;
  if (chip_lib) {
    offset = static_cast<int>(std::lower_bound(segm.ChipIdx.begin(), segm.ChipIdx.end(), d) -
                              segm.ChipIdx.begin());
    width = sub.NoChipSNP;
  }
  const size_t stride = static_cast<size_t>(width) + 1;
  Pop.CandWork.assign(static_cast<size_t>(source.NoHap) * stride, 0);
  for (int h = 0; h < source.NoHap; ++h)
    memcpy(Pop.CandWork.data() + static_cast<size_t>(h) * stride, source.Row(h) + offset,
           static_cast<size_t>(width));
  const bool merge = sub.SegmChip == HDChip && !chip_lib;
  GetUniqueHap(target, &source, Pop.CandWork, width, source.NoHap, nullptr, !merge, cutoff);
  GetBinaryMask(target, sub, chip_lib);
}
