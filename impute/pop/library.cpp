// Segment haplotype libraries: the distinct haplotypes that the source
// animals and the haplotype-library rows carry over a segment, counted and
// ordered most frequent first, with 64-bit allele-1 masks of the first 128
// chip SNPs for a fast reject in the search. Also the match quality.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_haplib_section.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "impute/pop/allele_bits.h"
#include "impute/pop/code_bits.h"
#include "impute/pop/lib_rows.h"
#include "impute/pop/library_screen.h"
#include "impute/pop/mask_gather.h"
#include "impute/pop/mask_words.h"
#include "impute/pop/row_groups.h"
#include "impute/pop/row_order.h"
#include "impute/pop/source_blocks.h"
#include "support/func_geno_codes.h"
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
constexpr int kPrefetchSources = 16;
constexpr size_t kKeepCandBytes = size_t{16} << 20;  // candidate buffer kept between libraries
// The packed sources of a window at most; wider segments read the rows. The
// ring is held beside the widest segments' candidates (and briefly twice while
// it grows), so it is kept small enough for the job to stay within its memory
// bound.
constexpr size_t kMaxSourceBlockBytes = size_t{24} << 20;

// Asks for the n bytes at p ahead of their use (n >= 1), the last line too.
void PrefetchSpan(const unsigned char* p, int n) {
  constexpr int kLine = 64;
  for (int k = 0; k < n; k += kLine) __builtin_prefetch(p + k);
  __builtin_prefetch(p + n - 1);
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
    RowMaskWords(lib.Row(h), pos, n, allele, m1[static_cast<size_t>(h)], second);
    if (two_words) m2[static_cast<size_t>(h)] = second;
  }
}

// The masks of a sub-segment's library that views the rows of its
// segment's library, from the segment library's masks: the sub-segment's
// chip SNP k is the segment's first_chip + k, and the segment's masks hold
// the first min(n_source, 128) of its chip SNPs. False, with nothing
// changed, when they do not hold every chip SNP the sub-segment's masks
// hold.
bool ViewMasks(SHapData& lib, const SHapData& source, int first_chip, int n, int n_source) {
  const int used = std::min(n, 2 * kHapMaskBits);
  const size_t no_source = static_cast<size_t>(source.NoHap);
  const bool source_two = n_source > kHapMaskBits;
  auto held = [&](const std::vector<std::uint64_t>& m1, const std::vector<std::uint64_t>& m2) {
    return m1.size() >= no_source && (!source_two || m2.size() >= no_source);
  };
  if (lib.ViewOf != &source || first_chip < 0 ||
      first_chip + used > std::min(n_source, 2 * kHapMaskBits) || !held(source.Mask1, source.Mask2))
    return false;
  const bool two_words = n > kHapMaskBits;
  auto shifted = [&](const std::vector<std::uint64_t>& from1,
                     const std::vector<std::uint64_t>& from2, std::vector<std::uint64_t>& m1,
                     std::vector<std::uint64_t>& m2) {
    m1.assign(static_cast<size_t>(lib.NoHap), 0);
    m2.clear();
    if (two_words) m2.assign(static_cast<size_t>(lib.NoHap), 0);
    for (size_t h = 0; h < static_cast<size_t>(lib.NoHap); ++h) {
      const size_t r = static_cast<size_t>(lib.ViewRow[h]);
      std::uint64_t second = 0;
      ShiftMaskWords(from1[r], source_two ? from2[r] : 0, first_chip, used, m1[h], second);
      if (two_words) m2[h] = second;
    }
  };
  shifted(source.Mask1, source.Mask2, lib.Mask1, lib.Mask2);
  lib.MaskTwo1.clear();
  lib.MaskTwo2.clear();
  if (held(source.MaskTwo1, source.MaskTwo2))
    shifted(source.MaskTwo1, source.MaskTwo2, lib.MaskTwo1, lib.MaskTwo2);
  return true;
}

// AlleleMasks of both alleles in one pass over the rows.
void MasksOfBoth(const SHapData& lib, int n, const int* pos, std::vector<std::uint64_t>& one1,
                 std::vector<std::uint64_t>& one2, std::vector<std::uint64_t>& two1,
                 std::vector<std::uint64_t>& two2) {
  const size_t no_hap = static_cast<size_t>(lib.NoHap);
  const bool two_words = n > kHapMaskBits;
  one1.assign(no_hap, 0);
  two1.assign(no_hap, 0);
  one2.clear();
  two2.clear();
  if (two_words) {
    one2.assign(no_hap, 0);
    two2.assign(no_hap, 0);
  }
  // Scattered places (off the HD chip) are grouped by row word once for
  // all rows; every row of a library starts at the same bit.
  const int used = std::min(n, 2 * kHapMaskBits);
  const bool scattered = pos != nullptr && used > 0 && pos[used - 1] - pos[0] != used - 1;
  const CMaskGather gather(pos, scattered ? n : 0, no_hap > 0 ? lib.Row(0).Shift : 0);
  for (size_t h = 0; h < no_hap; ++h) {
    std::uint64_t second_one = 0;
    std::uint64_t second_two = 0;
    const SHapRowBits row = lib.Row(static_cast<int>(h));
    if (scattered && row.Shift == gather.Shift())
      gather.Words(row, one1[h], second_one, two1[h], second_two);
    else
      RowMaskWordsOfBoth(row, pos, n, one1[h], second_one, two1[h], second_two);
    if (two_words) {
      one2[h] = second_one;
      two2[h] = second_two;
    }
  }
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

// The lead words of a group's row r: allele 1 and allele 2 at the first 128
// positions, bit p % 64 of word p / 64 for position p.
SLeadWords LeadWords(const CAlleleBits& rows, int r) {
  const std::uint64_t* one = rows.One(r);
  const std::uint64_t* two = rows.Two(r);
  std::uint64_t w[4] = {};
  for (int i = 0; i < std::min(rows.Words(), 2); ++i) {
    w[i] = one[i] & ~two[i];
    w[2 + i] = two[i] & ~one[i];
  }
  return SLeadWords{w[0], w[1], w[2], w[3]};
}

}  // namespace

double CImpute::MatchQuality(int n, double len, double count) const {
  const double l = 10.0 * n * std::sqrt(1.0 / (1.0 + 4.0 * Ne * (len / n / 100.0)));
  const double base = (1.0 / std::exp(1.0 / l) - 0.35) / 0.65;
  const double cnt = (1.0 / std::exp(1.0 / std::pow(count, 0.15)) - 0.35) / 0.65;
  return base * std::pow(cnt, 1.5 / l);
}

void CImpute::FreeHapData(SHapData& lib) {
  lib.ViewOf = nullptr;
  std::vector<int>().swap(lib.ViewRow);
  if (lib.NoHap < 1) return;
  HapWords().swap(lib.Hap);
  std::vector<int>().swap(lib.Count);
  for (auto* m : {&lib.Mask1, &lib.Mask2, &lib.MaskTwo1, &lib.MaskTwo2})
    std::vector<std::uint64_t>().swap(*m);
  lib.NoHap = 0;
}

void CImpute::QSortHapIdx(int lo, int hi, const CAlleleBits& rows, int* idx) {
  if (lo < hi) SortRowsBytewise(rows, idx + lo, hi - lo + 1);
}

void CImpute::GetBinaryMask(SHapData& lib, const SSegmData& segm, HapLibKind kind) const {
  const bool chip_lib = kind == HapLibKind::kChip;
  lib.Mask2.clear();
  lib.MaskTwo1.clear();
  lib.MaskTwo2.clear();
  if (lib.NoHap < 1) return;
  const int* pos = chip_lib ? nullptr : segm.ChipIdx.data();
  if (PopMode < 2)
    MasksOfBoth(lib, segm.NoChipSNP, pos, lib.Mask1, lib.Mask2, lib.MaskTwo1, lib.MaskTwo2);
  else
    AlleleMasks(lib, segm.NoChipSNP, 1, pos, lib.Mask1, lib.Mask2);
}

void CImpute::GetHapLib(SSegmData& segm, bool use_ref, HapLibKind kind, double& cutoff) {
  GetHapLib(segm, use_ref, kind, cutoff, Pop.LibRooms.front());
}

void CImpute::GetHapLib(SSegmData& segm, bool use_ref, HapLibKind kind, double& cutoff,
                        SLibRoom& room) {
  const bool chip_lib = kind == HapLibKind::kChip;
  SHapData& lib = chip_lib ? segm.HapLibChip : segm.HapLib;
  FreeHapData(lib);
  lib.NoCand = 0;
  const int size = chip_lib ? segm.NoChipSNP : segm.NoSNPAll;
  const std::vector<int>& sources = (chip_lib || !use_ref) ? Pop.ChipTgtList : RefList;
  const int no_src = chip_lib || !use_ref ? Pop.NoChipTgt : NoRef;
  const int no_lib = LibMat.NoRow;
  const double g = SegmQuality(segm);
  const int gp_other = std::max(kMinSourceGP, static_cast<int>(254 * g * g));
  const int max_hap = 2 * (no_src + no_lib);
  // The kept candidates are counted as they come: only their distinct rows
  // are stored, each with its unknown count (a row's unknowns follow from
  // the row, so its copies share them).
  CRowTally& tally = room.CandTally;
  tally.Reset(size);
  tally.ExpectRows(max_hap);
  CAlleleBits& pair = room.SplitPair;
  pair.Reset(2, size);
  std::vector<unsigned char> codes(chip_lib ? static_cast<size_t>(size) : 0);
  int n = 0;
  int considered = max_hap;
  // At most this many unknowns: an integer is above a share exactly when it
  // is above the share's integer part.
  const int max_unknown = static_cast<int>(kMaxUnknownShare * size);
  // Source s: its row, its confidences (null for none) and their least value.
  struct SSource {
    const unsigned char* Row;
    const unsigned char* GP;
    int GPMin;
    bool MaleX;
  };
  auto gp_min = [&](bool hd) { return hd ? kMinSourceGP : gp_other; };
  auto source = [&](int s) {
    if (s >= no_src) return SSource{LibGtyp[s - no_src], nullptr, 0, false};
    const int a = sources[static_cast<size_t>(s)];
    const SRecord& rec = *LGI[a].Rec;
    return SSource{Gtyp[a], GP[a], gp_min(rec.Chip == HDChip), IsXMale(rec.Sex)};
  };
  auto take_codes = [&](const SSource& src) {
    for (int k = 0; k < size; ++k) {
      const int o = segm.StartSNP + segm.ChipIdx[static_cast<size_t>(k)];
      codes[static_cast<size_t>(k)] =
          (src.GP != nullptr && src.GP[o] < src.GPMin) ? geno::kMissing : src.Row[o];
    }
  };
  const int no_all = no_src + no_lib;
  // A chip library reads its sources' chip codes from the window's copies
  // when they hold the segment's chip SNPs, from place chip_place on.
  const CChipRows& chip_rows = Pop.ChipRows;
  const int chip_place = chip_lib && Pop.ChipSources.size() == static_cast<size_t>(no_all)
                             ? chip_rows.PlaceOf(segm.ChipIdx.data(), size, segm.StartSNP)
                             : -1;
  // The sources packed over the window read words in a row: source s is
  // held at slot first_slot + s, and the slots before are not read (the
  // reference animals end a chip window's slots).
  CSourceBlocks& blocks = Pop.RefBlocks;
  const int first_slot = chip_lib ? -1 : use_ref ? Pop.RefFirstSlot : Pop.TgtFirstSlot;
  const bool packed = first_slot >= 0 && blocks.Ensure(segm.StartSNP, size, first_slot);
  auto held_slot = [&](int s) {
    return packed && s < no_src && blocks.Holds(first_slot + s) ? first_slot + s : -1;
  };
  // A segment of one word splits in registers.
  const bool one_word = packed && size > 0 && size <= CAlleleBits::kWordBits;
  const CSourceBlocks::CWordReader reader =
      one_word ? blocks.WordReader(segm.StartSNP, size) : CSourceBlocks::CWordReader();
  // The rows of a short segment are a line or two of each source, so the
  // reading waits on memory: it asks for the rows of several sources ahead.
  auto prefetch = [&](int s) {
    if (chip_lib || s >= no_all || held_slot(s) >= 0) return;
    const SSource ahead = source(s);
    PrefetchSpan(ahead.Row + segm.StartSNP, size);
    if (ahead.GP != nullptr) PrefetchSpan(ahead.GP + segm.StartSNP, size);
  };
  for (int s = 1; s < kPrefetchSources; ++s) prefetch(s);
  for (int s = 0; s < no_all; ++s) {
    prefetch(s + kPrefetchSources);
    const int slot = held_slot(s);
    const bool held = slot >= 0;
    // A male's X has one haplotype: only the first is a candidate.
    if (held && one_word) {
      const SWordSplit w = SplitCodeWord(reader.Planes(slot, gp_other), size);
      if (w.Unknown.First <= max_unknown) {
        tally.AddWord(w.First1, w.First2, w.Unknown.First);
        ++n;
      }
      if (Pop.RefMaleX[static_cast<size_t>(slot)] != 0) {
        --considered;
      } else if (w.Unknown.Second <= max_unknown) {
        tally.AddWord(w.Second1, w.Second2, w.Unknown.Second);
        ++n;
      }
      continue;
    }
    SUnknownPair u;
    bool male_x = false;
    if (held) {
      u = blocks.Split(slot, segm.StartSNP, pair, 0, gp_other);
      male_x = Pop.RefMaleX[static_cast<size_t>(slot)] != 0;
    } else if (chip_place >= 0) {
      const SChipSource& c = Pop.ChipSources[static_cast<size_t>(s)];
      // The copies over a segment are a line or two of each source too.
      if (size > 0 && s + kPrefetchSources < no_all) {
        const int ahead = Pop.ChipSources[static_cast<size_t>(s + kPrefetchSources)].Row;
        PrefetchSpan(chip_rows.Codes(ahead) + chip_place, size);
        PrefetchSpan(chip_rows.GP(ahead) + chip_place, size);
      }
      male_x = c.MaleX;
      u = SplitCodeBits(chip_rows.Codes(c.Row) + chip_place,
                        c.HasGP ? chip_rows.GP(c.Row) + chip_place : nullptr,
                        c.HasGP ? gp_min(c.HD) : 0, pair, 0);
    } else {
      const SSource src = source(s);
      male_x = src.MaleX;
      if (chip_lib) {
        take_codes(src);
        u = SplitCodeBits(codes.data(), nullptr, 0, pair, 0);
      } else {
        u = SplitCodeBits(src.Row + segm.StartSNP,
                          src.GP != nullptr ? src.GP + segm.StartSNP : nullptr, src.GPMin, pair, 0);
      }
    }
    if (u.First <= max_unknown) {
      tally.Add(pair.One(0), u.First);
      ++n;
    }
    if (male_x) {
      --considered;
    } else if (u.Second <= max_unknown) {
      tally.Add(pair.One(1), u.Second);
      ++n;
    }
  }
  if (n == 0) return;
  const std::vector<int>& tally_count = tally.Counts();
  const std::vector<int>& tally_unknown = tally.Tags();
  const int no_tally = tally.Groups();
  // Cutoff of the unknown share: the share at the first place j above 50 of
  // the ascending shares that exceeds the limit, or the largest share. A
  // share is an unknown count over size, so a count of each unknown count
  // gives that order statistic.
  const bool hd_lib = !chip_lib && segm.SegmChip == HDChip;
  const double limit = chip_lib ? 0.15 : (hd_lib ? 0.3 : 0.1);
  std::vector<int> with_unknown(static_cast<size_t>(size) + 1, 0);
  for (int t = 0; t < no_tally; ++t)
    with_unknown[static_cast<size_t>(tally_unknown[static_cast<size_t>(t)])] +=
        tally_count[static_cast<size_t>(t)];
  int within = 0;
  int most = 0;
  for (int u = 0; u <= size; ++u) {
    if (with_unknown[static_cast<size_t>(u)] == 0) continue;
    if (Divide(u, size) <= limit) within += with_unknown[static_cast<size_t>(u)];
    most = u;
  }
  const int j = std::max(kMinScanForCutoff + 1, within);
  double x = 0.0;
  if (j >= n) {
    x = Divide(most, size);
  } else {
    int u = 0;
    for (int below = 0; below + with_unknown[static_cast<size_t>(u)] <= j; ++u)
      below += with_unknown[static_cast<size_t>(u)];
    x = Divide(u, size);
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
  // Candidates within the cutoff: whole groups, as a row's unknowns follow
  // from the row, and in the order of first appearance among the kept ones
  // as among all. The share is tested once per unknown count.
  std::vector<char> too_unknown(static_cast<size_t>(size) + 1);
  for (int u = 0; u <= size; ++u) too_unknown[static_cast<size_t>(u)] = Divide(u, size) > cutoff;
  std::vector<int> rep;
  int kept = 0;
  for (int t = 0; t < no_tally; ++t) {
    if (too_unknown[static_cast<size_t>(tally_unknown[static_cast<size_t>(t)])]) continue;
    rep.push_back(t);
    kept += tally_count[static_cast<size_t>(t)];
  }
  lib.NoCand = kept;
  if (kept > 0)
    RankGroups(lib, tally.Rows(), rep, tally_count.data(), tally_unknown.data(),
               hd_lib ? EMerge::kYes : EMerge::kNo, cutoff);
  else
    lib.Len = size;
  GetBinaryMask(lib, segm, kind);
}

void CImpute::PackRefSources(const SSegmInfo& run) {
  PackSources(run, RefList, NoRef);
  Pop.RefFirstSlot = 0;
}

void CImpute::PackChipSources(const SSegmInfo& run) {
  PackSources(run, Pop.ChipTgtList, Pop.NoChipTgt);
  Pop.TgtFirstSlot = 0;
  // The reference list ends the chip's sources.
  Pop.RefFirstSlot = Pop.NoChipTgt - NoRef;
}

void CImpute::PackSources(const SSegmInfo& run, const std::vector<int>& list, int no_list) {
  int first = 0;
  int end = 0;
  for (size_t k = 0; k < run.SegmData.size(); ++k) {
    const SSegmData& s = run.SegmData[k];
    first = k == 0 ? s.StartSNP : std::min(first, s.StartSNP);
    end = k == 0 ? s.StartSNP + s.NoSNPAll : std::max(end, s.StartSNP + s.NoSNPAll);
  }
  const size_t no_slot = static_cast<size_t>(std::max(no_list, 0));
  std::vector<const unsigned char*> codes(no_slot, nullptr);
  std::vector<const unsigned char*> gp(no_slot, nullptr);
  std::vector<char> varies(no_slot, 0);
  Pop.RefSlot.assign(static_cast<size_t>(NoLGI) + 1, -1);
  Pop.RefMaleX.assign(no_slot, 0);
  for (size_t r = 0; r < no_slot; ++r) {
    const int a = list[r];
    const SRecord& rec = *LGI[a].Rec;
    // An animal listed twice is read from its row the second time: a write
    // packs one slot again.
    if (Pop.RefSlot[static_cast<size_t>(a)] >= 0) continue;
    codes[r] = Gtyp[a];
    gp[r] = GP[a];
    // Off the HD chip the threshold follows each segment's quality.
    varies[r] = rec.Chip == HDChip ? 0 : 1;
    Pop.RefSlot[static_cast<size_t>(a)] = static_cast<int>(r);
    Pop.RefMaleX[r] = IsXMale(rec.Sex) ? 1 : 0;
  }
  Pop.RefBlocks.SetRows(codes, gp, kMinSourceGP, first, end - first);
  Pop.RefBlocks.SetVarying(varies);
  Pop.RefBlocks.SetMaxBytes(kMaxSourceBlockBytes);
}

void CImpute::RefreshRefSource(int lgi_idx, const SSegmData& segm) {
  if (static_cast<size_t>(lgi_idx) >= Pop.RefSlot.size()) return;
  Pop.RefBlocks.MarkWritten(Pop.RefSlot[static_cast<size_t>(lgi_idx)], segm.StartSNP,
                            segm.NoSNPAll);
}

void CImpute::ReleaseRefSources() {
  Pop.RefBlocks.Clear();
  std::vector<int>().swap(Pop.RefSlot);
  std::vector<char>().swap(Pop.RefMaleX);
  Pop.RefFirstSlot = Pop.TgtFirstSlot = -1;
}

void CImpute::GetUniqueHap(SHapData& lib, const SHapData* from, CAlleleBits& cand, int n,
                           const int* unknowns, EMerge merge, double cutoff) {
  lib.NoHap = 0;
  lib.Len = cand.Length();
  if (n <= 0) return;
  // Groups of identical rows (a first row and the summed count), found by
  // hashing.
  std::vector<int> rep;
  std::vector<int> group_of;
  GroupIdenticalRows(cand.Data(), static_cast<size_t>(cand.RowWords()), cand.RowWords(), n, rep,
                     group_of);
  std::vector<int> row_count(static_cast<size_t>(n), 0);
  for (int k = 0; k < n; ++k) {
    const int c = from != nullptr ? from->Count[static_cast<size_t>(k)] : 1;
    row_count[static_cast<size_t>(rep[static_cast<size_t>(group_of[static_cast<size_t>(k)])])] += c;
  }
  RankGroups(lib, cand, rep, row_count.data(), unknowns, merge, cutoff);
}

void CImpute::RankGroups(SHapData& lib, CAlleleBits& cand, std::vector<int>& rep,
                         const int* row_count, const int* unknowns, EMerge merge, double cutoff) {
  const int len = cand.Length();
  lib.NoHap = 0;
  lib.Len = len;
  // Without unknown counts, those of the groups' rows by row, counted while
  // the groups come in the order of their rows in memory.
  std::vector<int> missing;
  if (unknowns == nullptr) {
    missing.resize(static_cast<size_t>(cand.Rows()));
    for (const int r : rep) missing[static_cast<size_t>(r)] = len - cand.Known(r);
  }
  // The groups in bytewise ascending order of their rows: the order they
  // take after a bytewise sort of all rows, at the cost of sorting only the
  // distinct ones.
  QSortHapIdx(0, static_cast<int>(rep.size()) - 1, cand, rep.data());
  const int no_group = static_cast<int>(rep.size());
  std::vector<SKeyedIndex> order(static_cast<size_t>(no_group));
  for (int g = 0; g < no_group; ++g)
    order[static_cast<size_t>(g)] = SKeyedIndex{row_count[rep[static_cast<size_t>(g)]], g};
  QSort_Keyed_d(0, no_group - 1, order.data());
  // Groups in count order: row, count, unknown count, present flag.
  std::vector<int> grow(static_cast<size_t>(no_group));
  std::vector<int> gcount(static_cast<size_t>(no_group));
  std::vector<int> gu(static_cast<size_t>(no_group));
  std::vector<char> present(static_cast<size_t>(no_group), 1);
  for (int g = 0; g < no_group; ++g) {
    const SKeyedIndex& o = order[static_cast<size_t>(g)];
    const int r = rep[static_cast<size_t>(o.Index)];
    grow[static_cast<size_t>(g)] = r;
    gcount[static_cast<size_t>(g)] = o.Key;
    // As the unknown share times the length, which can round down.
    gu[static_cast<size_t>(g)] = unknowns != nullptr
                                     ? static_cast<int>(Divide(unknowns[r], len) * len)
                                     : missing[static_cast<size_t>(r)];
  }
  const double max_u = cutoff * len;
  const bool joins = merge == EMerge::kYes && len >= kMinMergeLen;
  if (!joins) {
    for (int g = 0; g < no_group; ++g)
      if (gu[static_cast<size_t>(g)] > max_u) present[static_cast<size_t>(g)] = 0;
  } else if (no_group >= 2) {
    MergeGroups(cand, grow, gcount, gu, present, max_u);
  }
  // Remaining groups, most frequent first. Every group is written at the
  // next place, which only a kept group keeps: a push per kept group waited
  // on the list's end, held in memory, and cost a third of this function.
  std::vector<SKeyedIndex> left(static_cast<size_t>(no_group));
  int no_left = 0;
  for (int g = 0; g < no_group; ++g) {
    left[static_cast<size_t>(no_left)] = SKeyedIndex{gcount[static_cast<size_t>(g)], g};
    no_left += present[static_cast<size_t>(g)] != 0 ? 1 : 0;
  }
  QSort_Keyed_d(0, no_left - 1, left.data());
  // Rows that no join changed need no copy where the library views its
  // source's rows.
  const bool view = lib.ViewOf != nullptr && !joins;
  if (!view) lib.ViewOf = nullptr;
  std::vector<int> picked(static_cast<size_t>(no_left));
  lib.Count.assign(static_cast<size_t>(no_left), 0);
  for (int k = 0; k < no_left; ++k) {
    const SKeyedIndex& f = left[static_cast<size_t>(k)];
    picked[static_cast<size_t>(k)] = grow[static_cast<size_t>(f.Index)];
    lib.Count[static_cast<size_t>(k)] = f.Key;
  }
  if (view) {
    lib.ViewRow = std::move(picked);
  } else {
    // The picked rows are copied word for word. The candidates of a wide
    // segment are tens of MB: they are given back, and taken again by the
    // next library.
    const bool release = static_cast<size_t>(cand.Rows()) * cand.RowBytes() > kKeepCandBytes;
    HapWords(static_cast<size_t>(no_left) * static_cast<size_t>(lib.RowWords())).swap(lib.Hap);
    for (int k = 0; k < no_left; ++k)
      memcpy(lib.OwnRow(k), cand.One(picked[static_cast<size_t>(k)]), cand.RowBytes());
    if (release) cand.Release();
  }
  lib.NoHap = no_left;
  if (no_left == 0) std::vector<int>().swap(lib.Count);
}

// Folds later compatible groups into earlier ones (rows in count order). The
// pre-check looks at the first 128 positions of the unfilled rows, in one
// direction only (j's allele 1 against k's allele 2); the clash count at all
// positions.
void CImpute::MergeGroups(CAlleleBits& cand, const std::vector<int>& grow, std::vector<int>& gcount,
                          std::vector<int>& gu, std::vector<char>& present, double max_u) {
  const int len = cand.Length();
  const std::vector<int> joinable = DropUnjoinable(gu, max_u, present);
  const double max_clash = kMergeClash * len;
  // The other direction is a clash as well; below one allowed clash it
  // settles the pair before any allele is compared.
  const bool both_ways = max_clash < 1.0;
  const size_t m = joinable.size();
  std::vector<SLeadWords> words(m);
  std::vector<char> incomplete(m);
  for (size_t a = 0; a < m; ++a) {
    const int g = joinable[a];
    words[a] = LeadWords(cand, grow[static_cast<size_t>(g)]);
    incomplete[a] = gu[static_cast<size_t>(g)] != 0;
  }
  CMergeScreen screen(words, incomplete);
  for (size_t a = 0; a + 1 < m; ++a) {
    const int j = joinable[a];
    if (!present[static_cast<size_t>(j)]) continue;
    SLeadWords q = words[a];
    if (!both_ways) q.Two0 = q.Two1 = 0;
    const int rj = grow[static_cast<size_t>(j)];
    // Blocks from the next group to the next multiple of 64, then whole
    // aligned blocks: the screen reads the sets of an aligned block at once.
    constexpr size_t kBlock = CMergeScreen::kBlock;
    for (size_t from = a + 1; from < m; from = (from / kBlock + 1) * kBlock) {
      for (std::uint64_t pass = screen.ToBlockEnd(from, q, gu[static_cast<size_t>(j)] != 0);
           pass != 0; pass &= pass - 1) {
        const size_t b = from + static_cast<size_t>(__builtin_ctzll(pass));
        const int k = joinable[b];
        if (!present[static_cast<size_t>(k)]) continue;
        if (gu[static_cast<size_t>(j)] == 0 && gu[static_cast<size_t>(k)] == 0) continue;
        const int rk = grow[static_cast<size_t>(k)];
        const double min_equal = kMergeEqual * (len - gu[static_cast<size_t>(j)]);
        if (!cand.Agree(rj, rk, max_clash, min_equal)) continue;
        if (gu[static_cast<size_t>(j)] > 0) {
          gu[static_cast<size_t>(j)] -= cand.FillFrom(rj, rk);
          // Below one allowed clash any clash rules a pair out, so the
          // screen may look at j's lead as filled so far: it then spares
          // the comparison of pairs that the filled alleles part.
          if (both_ways) q = LeadWords(cand, rj);
        }
        gcount[static_cast<size_t>(j)] += gcount[static_cast<size_t>(k)];
        present[static_cast<size_t>(k)] = 0;
        screen.Drop(b);
      }
    }
  }
}

void CImpute::GetSubHapLib(SSegmData& segm, SSegmData& sub, HapLibKind kind, double cutoff) {
  GetSubHapLib(segm, sub, kind, cutoff, Pop.LibRooms.front());
}

void CImpute::GetSubHapLib(SSegmData& segm, SSegmData& sub, HapLibKind kind, double cutoff,
                           SLibRoom& room) {
  const bool chip_lib = kind == HapLibKind::kChip;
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
  // Each row's slice is counted with its row's count as it is cut, so that
  // only the distinct slices are stored, each tagged with its first row:
  // the groups and their counts of GetUniqueHap of all slices, whose order
  // the ranking does not depend on.
  CRowTally& tally = room.CandTally;
  tally.Reset(width, source.NoHap);
  tally.ExpectRows(source.NoHap);
  CAlleleBits& slice = room.SplitPair;
  slice.Reset(1, width);
  std::uint64_t* cut = slice.One(0);
  const CRowSlicer slicer(source, offset, width);
  for (int h = 0; h < source.NoHap; ++h) {
    if (source.ViewOf == nullptr)
      slicer.Slice(h, cut);
    else
      CopyHapRow(source.Row(h).From(offset, width), slice, 0);
    tally.Add(cut, h, source.Count[static_cast<size_t>(h)]);
  }
  std::vector<int> rep(static_cast<size_t>(tally.Groups()));
  std::iota(rep.begin(), rep.end(), 0);
  const bool merge = sub.SegmChip == HDChip && !chip_lib;
  target.ViewOf = &source;
  target.ViewOffset = offset;
  RankGroups(target, tally.Rows(), rep, tally.Counts().data(), nullptr,
             merge ? EMerge::kYes : EMerge::kNo, cutoff);
  // A view shows its source's rows: the first row of each group.
  for (int& r : target.ViewRow) r = tally.Tags()[static_cast<size_t>(r)];
  // A library that views its source's rows takes their masks where the
  // source's cover its chip SNPs: the chip library's places are the chip
  // SNPs from offset on; the span library's are so where the sub-segment's
  // chip SNPs are the segment's from the first at or after d on.
  int first_chip = offset;
  if (!chip_lib) {
    first_chip = static_cast<int>(std::lower_bound(segm.ChipIdx.begin(), segm.ChipIdx.end(), d) -
                                  segm.ChipIdx.begin());
    const int used = std::min(sub.NoChipSNP, 2 * kHapMaskBits);
    for (int k = 0; k < used && first_chip >= 0; ++k) {
      const size_t j = static_cast<size_t>(first_chip + k);
      if (j >= segm.ChipIdx.size() || segm.ChipIdx[j] != sub.ChipIdx[static_cast<size_t>(k)] + d)
        first_chip = -1;
    }
  }
  if (target.NoHap < 1 || !ViewMasks(target, source, first_chip, sub.NoChipSNP, segm.NoChipSNP))
    GetBinaryMask(target, sub, kind);
}
