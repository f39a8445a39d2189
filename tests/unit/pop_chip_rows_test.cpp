// Copies of the chip libraries' sources at the chip's SNPs: the rows against
// gathers from the full rows (random position lists, refreshes of ranges on
// and off chip SNPs), the places of a segment's chip SNPs, chip libraries
// built from the copies against those gathered from the full rows (and a
// stale copy that would differ), and a window run with and without copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "impute/pop/chip_rows.h"
#include "tests/unit/pop_support.h"

namespace {

using pop_test::PopEngine;

std::vector<unsigned char> RandomBytes(std::mt19937& rnd, int n) {
  std::vector<unsigned char> v(static_cast<size_t>(n));
  for (auto& b : v) b = static_cast<unsigned char>(rnd() % 256);
  return v;
}

// m of the positions 0..n-1, ascending.
std::vector<int> RandomPositions(std::mt19937& rnd, int n, int m) {
  std::vector<int> all(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) all[static_cast<size_t>(k)] = k;
  std::shuffle(all.begin(), all.end(), rnd);
  all.resize(static_cast<size_t>(m));
  std::sort(all.begin(), all.end());
  return all;
}

// Row r of rows against the full row at every position (0 for no
// confidences).
void ExpectGathered(const CChipRows& rows, int r, const std::vector<int>& pos,
                    const std::vector<unsigned char>& codes, const std::vector<unsigned char>* gp) {
  for (size_t k = 0; k < pos.size(); ++k) {
    const size_t p = static_cast<size_t>(pos[k]);
    ASSERT_EQ(rows.Codes(r)[k], codes[p]) << "row " << r << " place " << k;
    ASSERT_EQ(rows.GP(r)[k], gp != nullptr ? (*gp)[p] : 0) << "row " << r << " place " << k;
  }
}

TEST(ChipRows, GathersAndRefreshesMatchTheFullRows) {
  std::mt19937 rnd(5);
  for (int round = 0; round < 40; ++round) {
    const int n = 1 + static_cast<int>(rnd() % 300);
    const int m = static_cast<int>(rnd() % static_cast<unsigned>(n + 1));
    const std::vector<int> pos = RandomPositions(rnd, n, m);
    const int no_rows = 1 + static_cast<int>(rnd() % 5);
    std::vector<std::vector<unsigned char>> codes, gp;
    CChipRows rows;
    rows.Reset(pos, no_rows);
    ASSERT_EQ(rows.Rows(), no_rows);
    ASSERT_EQ(rows.Size(), m);
    for (int r = 0; r < no_rows; ++r) {
      codes.push_back(RandomBytes(rnd, n));
      gp.push_back(RandomBytes(rnd, n));
      // The last row has no confidences, as a library row.
      const bool with_gp = r + 1 < no_rows;
      rows.Gather(r, codes.back().data(), with_gp ? gp.back().data() : nullptr);
    }
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << m << " of " << n);
    for (int r = 0; r < no_rows; ++r)
      ExpectGathered(rows, r, pos, codes[static_cast<size_t>(r)],
                     r + 1 < no_rows ? &gp[static_cast<size_t>(r)] : nullptr);
    // Writes over the whole row, a refresh of [first, first + len) only:
    // the range's places follow the row, the others keep the old codes.
    for (int w = 0; w < 6; ++w) {
      const int r = static_cast<int>(rnd() % static_cast<unsigned>(no_rows));
      const bool with_gp = r + 1 < no_rows;
      int first = static_cast<int>(rnd() % static_cast<unsigned>(n));
      // Ranges that start or end on a chip SNP, or just beside one.
      if (m > 0 && w % 2 == 0) first = pos[rnd() % static_cast<unsigned>(m)] + (w % 4 == 0 ? 0 : 1);
      int len = static_cast<int>(rnd() % static_cast<unsigned>(n - std::min(first, n) + 1));
      if (m > 0 && w % 3 == 0)
        len = std::max(0, pos[rnd() % static_cast<unsigned>(m)] + (w % 2) - first);
      std::vector<unsigned char> old_codes = codes[static_cast<size_t>(r)];
      std::vector<unsigned char> old_gp = gp[static_cast<size_t>(r)];
      codes[static_cast<size_t>(r)] = RandomBytes(rnd, n);
      gp[static_cast<size_t>(r)] = RandomBytes(rnd, n);
      rows.Refresh(r, codes[static_cast<size_t>(r)].data(),
                   with_gp ? gp[static_cast<size_t>(r)].data() : nullptr, first, len);
      for (size_t k = 0; k < pos.size(); ++k) {
        const size_t p = static_cast<size_t>(pos[k]);
        const bool in = pos[k] >= first && pos[k] < first + len;
        const std::vector<unsigned char>& c = in ? codes[static_cast<size_t>(r)] : old_codes;
        const std::vector<unsigned char>& g = in ? gp[static_cast<size_t>(r)] : old_gp;
        ASSERT_EQ(rows.Codes(r)[k], c[p])
            << "write " << w << " [" << first << ", +" << len << ") place " << k;
        ASSERT_EQ(rows.GP(r)[k], with_gp ? g[p] : 0) << "write " << w << " place " << k;
      }
      // Keep the reference in step with the rows for the next write.
      for (size_t p = 0; p < static_cast<size_t>(n); ++p) {
        const bool in = static_cast<int>(p) >= first && static_cast<int>(p) < first + len;
        if (!in) {
          codes[static_cast<size_t>(r)][p] = old_codes[p];
          gp[static_cast<size_t>(r)][p] = old_gp[p];
        }
      }
      ExpectGathered(rows, r, pos, codes[static_cast<size_t>(r)],
                     with_gp ? &gp[static_cast<size_t>(r)] : nullptr);
    }
  }
}

TEST(ChipRows, PlaceOfASegmentsChipSNPs) {
  CChipRows rows;
  rows.Reset({3, 7, 8, 12, 20}, 2);
  struct Case {
    const char* what;
    std::vector<int> at;
    int offset;
    int want;
  };
  const Case cases[] = {
      {"all of them", {3, 7, 8, 12, 20}, 0, 0},
      {"a middle stretch, offset", {0, 1, 5}, 7, 1},
      {"the last one", {0}, 20, 4},
      {"none", {}, 5, 0},
      {"a position between two", {3, 6, 8}, 0, -1},
      {"one missing in the middle", {7, 12}, 0, -1},
      {"past the last", {12, 20, 21}, 0, -1},
      {"before the first", {2}, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rows.PlaceOf(c.at.data(), static_cast<int>(c.at.size()), c.offset), c.want) << c.what;
  rows.Clear();
  const int one = 3;
  EXPECT_EQ(rows.PlaceOf(&one, 1, 0), -1) << "no rows";
  EXPECT_EQ(rows.PlaceOf(nullptr, 0, 0), -1) << "no rows, no positions";
}

constexpr int kHD = 1;
constexpr int kLD = 2;

// A population on an HD chip (every SNP) and a low-density one (some SNPs):
// reference animals on the HD chip, targets on the low-density one carrying
// pairs of a few founders, some unphased, with missing calls and low
// confidences, one of them a reference animal too, and some males.
struct Population {
  std::vector<int> refs, targets;
};

std::string LowDensityChip(std::mt19937& rnd, int n) {
  std::string ld(static_cast<size_t>(n), '0');
  for (int k = 0; k < n; ++k)
    if (k % 4 == 0 || rnd() % 7 == 0) ld[static_cast<size_t>(k)] = '1';
  return ld;
}

Population Populate(PopEngine& e, std::mt19937& rnd, const std::string& ld) {
  const int n = static_cast<int>(ld.size());
  std::vector<std::string> founders(5, std::string(static_cast<size_t>(n), '1'));
  for (auto& f : founders)
    for (char& a : f) a = static_cast<char>('1' + rnd() % 2);
  auto codes = [&](bool on_ld, bool unphased) {
    const std::string& x = founders[rnd() % founders.size()];
    const std::string& y = founders[rnd() % founders.size()];
    std::string c(static_cast<size_t>(n), '5');
    for (size_t k = 0; k < c.size(); ++k) {
      if (on_ld && ld[k] != '1') continue;
      if (rnd() % 12 == 0) continue;
      c[k] =
          x[k] == y[k] ? (x[k] == '1' ? '0' : '2') : (unphased ? '1' : (x[k] == '1' ? '3' : '4'));
    }
    return c;
  };
  Population pop;
  for (int a = 0; a < 20; ++a) pop.refs.push_back(e.Animal(kHD, codes(false, a % 5 == 0), 'f'));
  for (int a = 0; a < 24; ++a) {
    pop.targets.push_back(e.Animal(kLD, codes(true, a % 3 == 0), a % 4 == 1 ? 'm' : 'f'));
    for (int m = 0; m < 8; ++m)
      e.GP(pop.targets.back())[rnd() % static_cast<unsigned>(n)] =
          static_cast<unsigned char>(rnd() % 60);
  }
  // Confidences of the reference animals between the fixed threshold of
  // the HD chip and that of the others.
  for (int a : pop.refs)
    for (int m = 0; m < 8; ++m)
      e.GP(a)[rnd() % static_cast<unsigned>(n)] = static_cast<unsigned char>(rnd() % 250);
  // A target that is a reference animal too is a source twice.
  pop.refs.push_back(pop.targets.front());
  e.Wire();
  e.References(pop.refs);
  e.imp.ChipSNP.assign(3, std::vector<unsigned char>(static_cast<size_t>(n), 1));
  for (int k = 0; k < n; ++k) e.imp.ChipSNP[kLD][static_cast<size_t>(k)] = ld[k] == '1';
  e.imp.MakeChipTgtList(kLD);
  return pop;
}

// Everything a chip library holds, and the cutoff it was built with.
std::string LibraryText(const SHapData& lib, double cutoff) {
  std::ostringstream t;
  t << "cutoff " << cutoff << " cand " << lib.NoCand << " hap " << lib.NoHap << " len " << lib.Len
    << "\n";
  for (int h = 0; h < lib.NoHap; ++h) {
    t << lib.Count[static_cast<size_t>(h)] << " ";
    for (char a : pop_test::RowBytes(lib, h)) t << static_cast<char>('0' + a);
    t << "\n";
  }
  for (std::uint64_t m : lib.Mask1) t << m << ",";
  for (std::uint64_t m : lib.Mask2) t << m << ",";
  return t.str();
}

std::string ChipLibrary(PopEngine& e, SSegmData& s) {
  double cutoff = -1;
  e.imp.GetHapLib(s, CImpute::kChipTgtSources, HapLibKind::kChip, cutoff);
  const std::string text = LibraryText(s.HapLibChip, cutoff);
  CImpute::FreeHapData(s.HapLibChip);
  return text;
}

std::vector<std::string> ChipLibraries(PopEngine& e, SSegmInfo& w) {
  std::vector<std::string> libs;
  for (SSegmData& s : w.SegmData) libs.push_back(ChipLibrary(e, s));
  return libs;
}

// Every segment's chip library from the copies equals the one gathered from
// the full rows: segments of several lengths (the confidence threshold of
// the others follows each segment's quality), on the sex chromosome or not,
// with haplotype-library rows or not.
TEST(ChipRows, ChipLibrariesFromTheCopiesEqualThoseFromTheFullRows) {
  std::mt19937 rnd(19);
  const int n = 360;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const std::string ld = LowDensityChip(rnd, n);
    PopEngine e({std::string(n, '1'), ld});
    Populate(e, rnd, ld);
    // Haplotype-library rows are sources too, without confidences.
    if (round % 3 == 2) {
      e.imp.LibMat.Allocate(3, n, SlabRows(n));
      e.imp.LibGtyp = e.imp.LibMat.Row;
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < n; ++k)
          e.imp.LibGtyp[r][k] = static_cast<unsigned char>("0202"[rnd() % 4] - '0');
    }
    e.imp.IsChrX = round % 2 == 1;
    SSegmInfo w = pop_test::Window(e, kLD, 12 + 10 * (round % 3), 0.5);
    e.imp.GetSegmData(&w);
    ASSERT_GE(w.SegmData.size(), 3u);
    const std::vector<std::string> gathered = ChipLibraries(e, w);
    e.imp.CopyChipCodes(w);
    const std::vector<std::string> copied = ChipLibraries(e, w);
    e.imp.ReleaseChipCodes();
    EXPECT_EQ(e.imp.Pop.ChipRows.Rows(), 0);
    ASSERT_EQ(copied.size(), gathered.size());
    int filled = 0;
    for (size_t g = 0; g < copied.size(); ++g) {
      EXPECT_EQ(copied[g], gathered[g]) << "segment " << g;
      filled += copied[g].find(" hap 0 ") == std::string::npos;
    }
    EXPECT_GT(filled, 0) << "libraries with rows";
  }
}

// Targets' rows written after the copies were made: the library read from
// the stale copies is the one from before the writes, and it differs from
// the one from the full rows until every written chip SNP is copied again.
// Refreshes over the span, past its ends, and ones that stop one chip SNP
// short at either end.
TEST(ChipRows, AWriteReachesTheLibrariesOnlyThroughARefresh) {
  std::mt19937 rnd(31);
  const int n = 300;
  const std::string ld = LowDensityChip(rnd, n);
  PopEngine e({std::string(n, '1'), ld});
  const Population pop = Populate(e, rnd, ld);
  SSegmInfo w = pop_test::Window(e, kLD, 20, 0.5);
  e.imp.GetSegmData(&w);
  ASSERT_GE(w.SegmData.size(), 3u);
  SSegmData& s = w.SegmData[1];
  const int first_chip = s.StartSNP + s.ChipIdx.front();
  const int last_chip = s.StartSNP + s.ChipIdx.back();
  // Four targets, one of them a reference animal too, saved as they are.
  const std::vector<int> written(pop.targets.begin(), pop.targets.begin() + 4);
  std::vector<std::string> saved_codes, saved_gp;
  for (int a : written) {
    saved_codes.emplace_back(e.imp.Gtyp[a], e.imp.Gtyp[a] + n);
    saved_gp.emplace_back(e.imp.GP[a], e.imp.GP[a] + n);
  }
  auto restore = [&] {
    for (size_t t = 0; t < written.size(); ++t) {
      std::copy(saved_codes[t].begin(), saved_codes[t].end(), e.imp.Gtyp[written[t]]);
      std::copy(saved_gp[t].begin(), saved_gp[t].end(), e.imp.GP[written[t]]);
    }
  };
  // Every code over the span becomes a sure homozygote unlike the old one.
  auto write = [&] {
    for (int a : written)
      for (int k = s.StartSNP; k <= s.EndSNP; ++k) {
        e.imp.Gtyp[a][k] = e.imp.Gtyp[a][k] == 0 ? 2 : 0;
        e.imp.GP[a][k] = 255;
      }
  };
  const std::string before = ChipLibrary(e, s);
  write();
  const std::string full = ChipLibrary(e, s);
  ASSERT_NE(before, full) << "the writes change the library";
  restore();
  e.imp.CopyChipCodes(w);
  write();
  EXPECT_EQ(ChipLibrary(e, s), before) << "read from the stale copies";
  e.imp.ReleaseChipCodes();
  struct Case {
    const char* what;
    int first, last;
    bool fresh;
  };
  const Case cases[] = {
      {"the span", s.StartSNP, s.EndSNP, true},
      {"past both ends", std::max(0, s.StartSNP - 3), std::min(n - 1, s.EndSNP + 4), true},
      {"from the first chip SNP to the last", first_chip, last_chip, true},
      {"short of the last chip SNP", s.StartSNP, last_chip - 1, false},
      {"short of the first chip SNP", first_chip + 1, s.EndSNP, false},
  };
  for (const Case& c : cases) {
    restore();
    e.imp.CopyChipCodes(w);
    write();
    SSegmData range;
    range.StartSNP = c.first;
    range.NoSNPAll = c.last - c.first + 1;
    for (int a : written) e.imp.RefreshChipCodes(a, range);
    // Animals that are no source are passed over.
    e.imp.RefreshChipCodes(0, s);
    e.imp.RefreshChipCodes(e.imp.NoLGI + 5, s);
    if (c.fresh)
      EXPECT_EQ(ChipLibrary(e, s), full) << c.what;
    else
      EXPECT_NE(ChipLibrary(e, s), full) << c.what;
    e.imp.ReleaseChipCodes();
  }
}

// A window of the low-density chip whose targets are the chip libraries'
// sources: what one turn writes is read by the next segments' libraries,
// from the copies or the full rows alike. Populations and windows where
// reading stale copies changes rows (segments that overlap much).
TEST(ChipRows, WindowStepGivesTheSameRowsWithOrWithoutCopies) {
  const int n = 320;
  struct Case {
    unsigned seed;
    double overlap;
    int size;
  };
  const Case cases[] = {{1, 0.8, 30}, {2, 0.8, 16}, {3, 0.6, 16}, {7, 0.8, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "seed " << c.seed << ", overlap " << c.overlap << ", size " << c.size);
    auto run = [&](bool copies, std::vector<std::string>& start) {
      std::mt19937 rnd(c.seed);
      const std::string ld = LowDensityChip(rnd, n);
      PopEngine e({std::string(n, '1'), ld});
      const Population pop = Populate(e, rnd, ld);
      std::vector<int> all = pop.refs;
      all.insert(all.end(), pop.targets.begin() + 1, pop.targets.end());
      start.clear();
      for (int a : all) start.push_back(e.Codes(a));
      SSegmInfo w = pop_test::Window(e, kLD, c.size, c.overlap);
      SWindowRun how;
      how.Chip = kLD;
      how.Subsegm = true;
      how.ChipRows = copies;
      e.imp.PopImpute(w, how);
      EXPECT_EQ(e.imp.Pop.ChipRows.Rows(), 0) << "given back with the window";
      return pop_test::RowsAndConfidences(e, all);
    };
    std::vector<std::string> start;
    const std::vector<std::string> copied = run(true, start);
    const std::vector<std::string> plain = run(false, start);
    ASSERT_GT(pop_test::ChangedRows(plain, start), 3) << "the window step writes into the targets";
    for (size_t a = 0; a < plain.size(); ++a) EXPECT_EQ(copied[a], plain[a]) << "animal " << a;
  }
}

}  // namespace
