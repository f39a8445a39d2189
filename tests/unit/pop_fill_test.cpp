// The fill of one animal from two library haplotypes against a plain
// place-by-place fill that asks CImpute::IsCompatible at every place, on
// seeded random rows: autosome and sex chromosome, female and male, parents
// on the HD chip, off it or unknown, parents' confidences that lower the
// check on the way, swapped and unphased fills. Also the conflict codes of
// the parents' rows of one animal against the whole-row check.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "impute/family/conflict_codes.h"
#include "support/func_geno_codes.h"
#include "support/func_utilities.h"
#include "tests/unit/pop_support.h"

namespace {

using pop_test::PopEngine;
using pop_test::Window;

constexpr int kSNPs = 300;
constexpr int kSegmSize = 100;

// The fill as it was written place by place, kept as the reference.
int PlainParentMode(const SRecord& rec, int hd) {
  // Mode 0 when both parents carry the HD chip, 2 when only the sire does, 1 when only the dam
  // does, and 3 when neither does; mode 3 turns the parent check off.
  const bool s = rec.Sire->Chip == hd;
  const bool d = rec.Dam->Chip == hd;
  if (s && d) return 0;
  if (s) return 2;
  if (d) return 1;
  return 3;
}

// A parent whose confidence here is below 150 drops out of the check. For example, mode 0 with
// sire 200 and dam 100 gives 2, so only the sire is kept; mode 1 with dam 100 gives 3. The result
// only moves toward 3.
int PlainDegrade(int mode, int sire_gp, int dam_gp) {
  if (mode == 0) {
    if (sire_gp >= 150) return dam_gp < 150 ? 2 : 0;
    return dam_gp >= 150 ? 1 : 3;
  }
  if (mode == 1 && dam_gp < 150) return 3;
  if (mode == 2 && sire_gp < 150) return 3;
  return mode;
}

void PlainFill(CImpute& imp, int animal, const SSegmData& segm, double overlap,
               const SPopFill& fill, unsigned char* buf, unsigned char* work) {
  const char* hap_a = fill.HapA;
  const char* hap_b = fill.HapB;
  const char swap = fill.Swap;
  const SRecord& rec = *imp.LGI[animal].Rec;
  // The mode carries from place to place, so a parent dropped at one place stays dropped for the
  // rest of the segment.
  int mode = PlainParentMode(rec, imp.HDChip);
  const unsigned char* sire_gp = imp.GP[rec.Sire->LGIIdx];
  const unsigned char* dam_gp = imp.GP[rec.Dam->LGIIdx];
  const SSpan span = imp.TrimSegm(hap_a, segm, overlap, 0.05, work, HapLibKind::kSpan);
  const int start = segm.StartSNP;
  // Places that the first loop skips keep geno::kMissing in buf, including the extra byte at
  // NoSNPAll.
  std::fill(buf, buf + segm.NoSNPAll + 1, geno::kMissing);
  int n = 0;
  int conflicts = 0;
  for (int j = span.First; j <= span.Last; ++j) {
    const unsigned char d = work[j];
    char a = hap_a[j];
    char b = hap_b[j];
    // pat and mat are references into a and b, chosen by swap, so the codes 6 to 9 below overwrite
    // the haplotype that holds that parent's allele.
    char& pat = swap ? b : a;
    char& mat = swap ? a : b;
    if (d == 6) pat = 1;
    if (d == 7) pat = 2;
    if (d == 8) mat = 1;
    if (d == 9) mat = 2;
    // A place with an unknown allele on either haplotype is neither counted in n nor filled.
    if (a == 0 || b == 0) continue;
    // The genotype is 0 for alleles 1/1, 2 for 2/2, and 1 for any mixed pair.
    unsigned char g = a == 1 && b == 1 ? 0 : (a == 2 && b == 2 ? 2 : 1);
    ++n;
    if (imp.CheckParent && mode < 3) {
      // The parents' confidences are indexed across the whole row (start + j), while work and the
      // haplotypes are indexed from the segment start.
      mode = PlainDegrade(mode, sire_gp[start + j], dam_gp[start + j]);
      // A place the parents reject counts as a conflict and keeps kMissing in buf.
      if (mode < 3 && imp.IsCompatible(animal, start + j, g, mode) != 0) {
        ++conflicts;
        continue;
      }
    }
    // The animal's own phased heterozygotes 3 and 4 compare as 1. A known call that differs from
    // the fill counts as a conflict but is still filled.
    const unsigned char h = d == 3 || d == 4 ? 1 : d;
    if (h < 5 && h != g) ++conflicts;
    if (g == 1 && fill.Phase == FillPhase::kPhased)
      g = static_cast<unsigned char>(a == 1 ? 3 + swap : 4 - swap);
    buf[j] = g;
  }
  if (n == 0) return;
  // With 2 conflicts in 20 places, e = 1 - 0.3 = 0.7. The floor of 0.05 holds once conflicts reach
  // a third of the filled places.
  const double e = std::max(0.05, 1.0 - 3.0 * conflicts / n);
  const double q = std::min(1.0, fill.Quality);
  double k = q;
  // With q = 0.9 and e = 0.7, k = 0.9 * 0.49 ≈ 0.441 and r = 254 * 0.441 ≈ 112. When e is at least
  // 0.99, k stays q, giving 254 * 0.9 = 228.6 before rounding. e is squared in float precision.
  if (e < 0.99) {
    const float e_single = static_cast<float>(e);
    k = q * e_single * e_single;
  }
  const int r = std::clamp(MyRound(254 * k), 1, 254);
  unsigned char* row = imp.Gtyp[animal];
  unsigned char* gp = imp.GP[animal];
  for (int j = span.First; j <= span.Last; ++j) {
    // A place is written where the new confidence r exceeds the animal's. A place where it does
    // not exceed it is still written if an unphased heterozygote 1 in work meets a phased 3 or 4
    // from the fill; that case leaves the confidence unchanged.
    if (buf[j] >= 5) continue;
    if (gp[start + j] < r) {
      gp[start + j] = static_cast<unsigned char>(r);
    } else if (!(work[j] == 1 && (buf[j] == 3 || buf[j] == 4))) {
      continue;
    }
    work[j] = buf[j];
    row[start + j] = buf[j];
    // RowWritten is set only when at least one place is written. RunFills clears it before each
    // segment and records it.
    imp.Pop.RowWritten = true;
  }
}

struct FillCase {
  const char* name;
  bool chr_x;
  char sex;
  // A negative chip leaves that parent out, and the animal is then given 0 for it.
  int sire_chip;  // -1 unknown sire
  int dam_chip;
  bool check_parent;
  char swap;
  FillPhase phase;
  double low_gp;       // share of the parents' places below the check's confidence
  double clash;        // share of the parents' places of random codes (else the animal's)
  double lib_unknown;  // share of unknown library alleles
};

// Each character is a digit, drawn with the weights given for 0, 1, 2 and so on in order.
std::string RandomCodes(std::mt19937& rng, int n, const std::vector<int>& weights) {
  std::discrete_distribution<int> pick(weights.begin(), weights.end());
  std::string s;
  for (int k = 0; k < n; ++k) s += static_cast<char>('0' + pick(rng));
  return s;
}

// One engine of the case, the same for the same seed: sire, dam and the
// animal, their confidences, and the two library haplotypes of the fill.
struct FillFixture {
  FillFixture(const FillCase& c, unsigned seed)
      : e({std::string(kSNPs, '1'), std::string(kSNPs, '1')}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // The parents start from the animal's own codes, with a share clash of places replaced by
    // random digits, so that they mostly agree with the animal.
    const std::string own = RandomCodes(rng, kSNPs, {30, 30, 30, 4, 4, 20, 2, 2, 2, 2});
    auto parent_codes = [&] {
      std::string p = own;
      for (char& ch : p)
        if (u(rng) < c.clash) ch = static_cast<char>('0' + rng() % 10);
      return p;
    };
    const int sire = c.sire_chip < 0 ? 0 : e.Animal(c.sire_chip, parent_codes(), 'm');
    const int dam = c.dam_chip < 0 ? 0 : e.Animal(c.dam_chip, parent_codes(), 'f');
    animal = e.Animal(2, own, c.sex, sire, dam);
    e.Wire();
    e.imp.IsChrX = c.chr_x;
    e.imp.CheckParent = c.check_parent;
    for (int p : {sire, dam}) {
      if (p == 0) continue;
      // Low parent confidences stay below 150, the cut used in PlainDegrade, and all others are
      // 255.
      for (auto& g : e.GP(p)) g = u(rng) < c.low_gp ? static_cast<unsigned char>(rng() % 150) : 255;
    }
    // The animal's confidences span 0 to 255, so some places fall on each side of the fill's r.
    for (auto& g : e.GP(animal)) g = static_cast<unsigned char>(rng() % 256);
    SSegmInfo w = Window(e, 1, kSegmSize, 0.5);
    e.imp.GetSegmData(&w);
    segms = w.SegmData;
    auto hap = [&] {
      // Library alleles are 1 or 2, or 0 for unknown, and the extra entry at kSNPs is 0.
      std::vector<char> h(kSNPs + 1, 0);
      for (int k = 0; k < kSNPs; ++k)
        h[static_cast<size_t>(k)] = u(rng) < c.lib_unknown ? 0 : static_cast<char>(1 + rng() % 2);
      return h;
    };
    hap_a = hap();
    hap_b = hap();
  }
  PopEngine e;
  int animal = 0;
  std::vector<SSegmData> segms;
  std::vector<char> hap_a, hap_b;
};

// Fills every segment of the fixture in turn, new or plain; returns the
// animal's row, confidences, work codes and whether a row was written.
std::string RunFills(FillFixture& f, const FillCase& c, bool plain) {
  std::string out;
  for (const SSegmData& s : f.segms) {
    // Each segment rereads the animal's codes, so it sees what earlier segments wrote. The digits
    // become code values 0 to 9 in work.
    const std::string row = f.e.Codes(f.animal);
    std::vector<unsigned char> work(row.begin() + s.StartSNP,
                                    row.begin() + s.StartSNP + s.NoSNPAll);
    for (auto& w : work) w = static_cast<unsigned char>(w - '0');
    std::vector<unsigned char> buf(static_cast<size_t>(s.NoSNPAll) + 1, 0);
    SPopFill fill;
    fill.HapA = f.hap_a.data() + s.StartSNP;
    fill.HapB = f.hap_b.data() + s.StartSNP;
    fill.Swap = c.swap;
    fill.Quality = 0.9;
    fill.Phase = c.phase;
    f.e.imp.Pop.RowWritten = false;
    if (plain)
      PlainFill(f.e.imp, f.animal, s, 0.5, fill, buf.data(), work.data());
    else
      f.e.imp.PopFillIn(f.animal, s, 0.5, fill, buf.data(), work.data());
    // A single string gathers every segment's work codes and flag, then the final row and
    // confidences, so that one comparison checks all of them.
    for (auto w : work) out += static_cast<char>('0' + w);
    out += f.e.imp.Pop.RowWritten ? " written\n" : " none\n";
  }
  out += f.e.Codes(f.animal) + "\n";
  for (auto g : f.e.GP(f.animal)) out += std::to_string(g) + " ";
  return out;
}

TEST(PopFill, SameAsThePlaceByPlaceFillWithTheParentCheck) {
  const FillPhase ph = FillPhase::kPhased;
  const FillPhase un = FillPhase::kUnphased;
  const std::vector<FillCase> cases = {
      {"both parents on the HD chip", false, 'f', 1, 1, true, 0, ph, 0.0, 0.1, 0.05},
      {"parents' calls that clash often", false, 'f', 1, 1, true, 0, ph, 0.0, 0.6, 0.05},
      {"low confidences lower the check", false, 'm', 1, 1, true, 1, ph, 0.01, 0.3, 0.05},
      {"many low confidences", false, 'f', 1, 1, true, 0, un, 0.2, 0.3, 0.05},
      {"sire only on the HD chip", false, 'f', 1, 2, true, 0, ph, 0.005, 0.3, 0.05},
      {"dam only on the HD chip", false, 'f', 2, 1, true, 1, un, 0.005, 0.3, 0.05},
      {"unknown sire", false, 'f', -1, 1, true, 0, ph, 0.0, 0.3, 0.05},
      {"no parents", false, 'f', -1, -1, true, 0, ph, 0.0, 0.3, 0.05},
      {"no parent check", false, 'f', 1, 1, false, 1, ph, 0.0, 0.3, 0.05},
      {"sex chromosome, male", true, 'm', 1, 1, true, 0, ph, 0.01, 0.3, 0.05},
      {"sex chromosome, male, swapped", true, 'm', 1, 1, true, 1, un, 0.0, 0.3, 0.3},
      {"sex chromosome, male, sire only", true, 'm', 1, 2, true, 0, ph, 0.0, 0.3, 0.05},
      {"sex chromosome, female", true, 'f', 1, 1, true, 0, ph, 0.01, 0.3, 0.05},
      {"library mostly unknown", false, 'f', 1, 1, true, 0, ph, 0.0, 0.3, 0.9},
  };
  for (const FillCase& c : cases)
    for (unsigned seed = 1; seed <= 5; ++seed) {
      // Fills change the engine, so each path gets its own fixture. Built from the same seed, both
      // fixtures start from the same state.
      FillFixture plain(c, seed);
      FillFixture fast(c, seed);
      ASSERT_GE(plain.segms.size(), 3u) << "a middle segment is trimmed at both ends";
      EXPECT_EQ(RunFills(fast, c, false), RunFills(plain, c, true)) << c.name << " seed " << seed;
    }
}

// Every candidate, sire and dam code at one SNP each: the parents' rows of
// the animal give what the whole-row check gives, for each check mode.
TEST(ConflictCodes, ParentRowsAgreeWithTheWholeRowCheck) {
  struct Case {
    const char* name;
    bool chr_x;
    char sex;
    bool sire;
    bool dam;
  };
  const std::vector<Case> cases = {
      {"autosome", false, 'f', true, true},
      {"autosome, male", false, 'm', true, true},
      {"sex chromosome, male", true, 'm', true, true},
      {"sex chromosome, female", true, 'f', true, true},
      {"unknown sire", false, 'f', false, true},
      {"unknown dam, male X", true, 'm', true, false},
  };
  std::string own, sire_row, dam_row;
  // Place j = 100c + 10s + d holds animal code c, sire code s and dam code d, so each of the 1000
  // triples appears exactly once.
  for (int c = 0; c < 10; ++c)
    for (int s = 0; s < 10; ++s)
      for (int d = 0; d < 10; ++d) {
        own += static_cast<char>('0' + c);
        sire_row += static_cast<char>('0' + s);
        dam_row += static_cast<char>('0' + d);
      }
  const int n = static_cast<int>(own.size());
  for (const Case& k : cases) {
    PopEngine e({std::string(static_cast<size_t>(n), '1')});
    const int sire = k.sire ? e.Animal(1, sire_row, 'm') : 0;
    const int dam = k.dam ? e.Animal(1, dam_row, 'f') : 0;
    const int a = e.Animal(1, own, k.sex, sire, dam);
    e.Wire();
    e.imp.IsChrX = k.chr_x;
    const family::SParentRows parents(e.imp, a);
    std::vector<char> whole(static_cast<size_t>(n));
    int conflicting = 0;
    for (int check = 0; check <= 3; ++check) {
      // Check modes 0 to 3 each rebuild the whole-row result in place before the per-place
      // comparison.
      e.imp.IsCompatible1(a, whole.data(), check);
      for (int j = 0; j < n; ++j) {
        const int code = own[static_cast<size_t>(j)] - '0';
        ASSERT_EQ(parents.Conflict(code, j, check), whole[static_cast<size_t>(j)])
            << k.name << " check " << check << " codes " << own[static_cast<size_t>(j)]
            << sire_row[static_cast<size_t>(j)] << dam_row[static_cast<size_t>(j)];
        conflicting += whole[static_cast<size_t>(j)] != 0;
      }
    }
    // Each case must hit at least one conflict across the four modes, so an answer of no conflict
    // everywhere does not pass unnoticed.
    EXPECT_GT(conflicting, 0) << k.name;
  }
}

}  // namespace
