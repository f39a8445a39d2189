// Pedigree phasing on hand-made families held in memory: the parent
// exclusion, the flank weight at the sizes of popular sires, the switch
// ladder read animal by animal, and a sire of 20,000 genotyped progeny whose
// phase must come out right and finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "control/Tolvane_ctrfile.h"
#include "impute/family/family.h"
#include "impute/family/phase.h"
#include "support/func_utilities.h"
#include "tests/unit/impute_phase_support.h"

namespace {

using phase_test::Phase;
using phase_test::PhaseState;

TEST(PhaseTables, ByteProbabilityAndRecombination) {
  const phase::SPhaseTables t;
  EXPECT_EQ(t.Prob[phase::Pack(0, 30)], 1.0);
  EXPECT_EQ(t.Prob[phase::Pack(2, 0)], 0.0);
  EXPECT_EQ(t.Prob[phase::Pack(5, 15)], 0.5);
  EXPECT_EQ(t.Prob[phase::kByteCt - 1], 1.0);
  EXPECT_EQ(t.Rec[0], t.Rec[1]);
  EXPECT_DOUBLE_EQ(t.RecOf(0.057), (1.0 - std::exp(-0.0002 * 5)) / 2.0);  // floor(5.7)
  EXPECT_DOUBLE_EQ(t.RecOf(9.999), (1.0 - std::exp(-0.0002 * 999)) / 2.0);
  EXPECT_DOUBLE_EQ(t.RecOf(10.0), (1.0 - std::exp(-0.2)) / 2.0);
  EXPECT_DOUBLE_EQ(t.RecOf(40.0), (1.0 - std::exp(-0.8)) / 2.0);
}

// Equal to (1-r)^a / ((1-r)^a + r^a) wherever that is finite; 0 or 1 where
// both powers underflow or overflow, as for a sire with thousands of progeny.
TEST(PhaseTables, FlankWeightStaysFiniteWhereThePowersDoNot) {
  struct Case {
    double a, r;
  };
  for (const Case& c : {Case{0, 0.1}, Case{3, 0.1}, Case{-3, 0.1}, Case{250, 0.3}, Case{-250, 0.3},
                        Case{1.5, 1e-4}, Case{-40, 0.01}}) {
    const double direct = std::pow(1 - c.r, c.a) / (std::pow(1 - c.r, c.a) + std::pow(c.r, c.a));
    ASSERT_TRUE(std::isfinite(direct));
    EXPECT_NEAR(phase::FlankWeight(c.a, std::log(c.r / (1 - c.r))), direct, 1e-12)
        << c.a << " " << c.r;
  }
  for (const Case& c : {Case{20000, 0.1}, Case{-20000, 0.1}, Case{4000, 0.2}, Case{-1200, 0.49}}) {
    const double direct = std::pow(1 - c.r, c.a) / (std::pow(1 - c.r, c.a) + std::pow(c.r, c.a));
    EXPECT_TRUE(std::isnan(direct)) << c.a << " " << c.r;
    const double w = phase::FlankWeight(c.a, std::log(c.r / (1 - c.r)));
    EXPECT_NEAR(w, c.a > 0 ? 1.0 : 0.0, 1e-20) << c.a << " " << c.r;
  }
}

// Certain phase from observed homozygous parents before the progeny fill:
// the sire first, then the dam; a filled call (confidence below 255) does
// not count; both usable parents need min_nprg progeny, else the animal is
// skipped; an added parent is not used.
TEST(PhaseInitCertain, ObservedHomozygousParentsPhase) {
  struct Case {
    const char* what;
    bool dam_second_prg, dam_added, sire_second_prg;
    const char* expected;
  };
  const Case cases[] = {
      {"both parents usable", true, false, true, "34344"},
      {"the dam has too few progeny", false, false, true, "11111"},
      {"the dam is added: the sire alone", true, true, true, "34111"},
      {"the sire alone has too few progeny", true, true, false, "11111"},
  };
  for (const Case& c : cases) {
    PhaseState s(4, 5);
    const int sire = s.Add('m', 0, 0, "02110");
    const int dam = s.Add('f', 0, 0, "00200", c.dam_added ? 0 : 1);
    const int a = s.Add('f', sire, dam, "11111");
    s.Add('m', c.sire_second_prg ? sire : 0, c.dam_second_prg ? dam : 0, "00000");
    CImpute imp;
    SetImputeDefaults(imp);
    s.Wire(imp);
    imp.GP[sire][4] = 0;  // filled, not observed: the dam's 0 phases SNP 4
    imp.InitCHaplo(2);
    EXPECT_EQ(s.Calls(a), c.expected) << c.what;
  }
}

// Pass two as first written: both anchors of each side kept up at every
// SNP. The engine's version finds the left anchors only where they are used
// and must give the same rows.
void RefineFromParentsPlain(const phase::SPhaseTables& t, const double* map, int n,
                            const unsigned char* sire, const unsigned char* dam,
                            unsigned char* row) {
  struct Side {
    const unsigned char* par;
    bool dam;
    int left = -1, right = -1;
    double hl = 0, hr = 0;
    bool exhausted = false;
  };
  Side sides[2] = {{sire, false}, {dam, true}};
  auto informative = [&](const Side& s, int m, double& h) {
    if (phase::Code(row[m]) >= 5 || phase::Code(s.par[m]) != 1) return false;
    double x = t.Prob[row[m]];
    if (s.dam && phase::Code(row[m]) == 1) x = 1.0 - x;
    h = x * t.Prob[s.par[m]] + (1.0 - x) * (1.0 - t.Prob[s.par[m]]);
    return h < 1.0 - 0.77 || h > 0.77;
  };
  for (int k = 0; k < n; ++k) {
    if (phase::Code(row[k]) >= 5) continue;
    if (!phase::IsCertain(row[k])) {
      const double p0 = t.Prob[row[k]];
      double est_of[2] = {0.5, 0.5};
      bool any = false;
      for (Side& s : sides) {
        if (s.par == nullptr || phase::Code(s.par[k]) >= 5) continue;
        if ((s.right < 0 || s.right <= k) && !s.exhausted) {
          s.right = -1;
          for (int m = k + 1; m < n && s.right < 0; ++m)
            if (informative(s, m, s.hr)) s.right = m;
          s.exhausted = s.right < 0;
        }
        double est;
        if (s.left < 0 && s.right < 0) continue;
        if (s.left < 0 || s.right < 0) {
          const int at = s.left < 0 ? s.right : s.left;
          const double h = s.left < 0 ? s.hr : s.hl, r = t.RecOf(std::fabs(map[at] - map[k]));
          est = (1 - r) * h + (1 - h) * r;
        } else {
          const bool table = map[s.right] - map[s.left] < 10.0;
          auto rec = [&](double d) {
            return table ? t.Rec[static_cast<int>(std::floor(100 * d))]
                         : (1 - std::exp(-0.02 * d)) / 2;
          };
          const double r1 = rec(map[k] - map[s.left]), r2 = rec(map[s.right] - map[k]),
                       r12 = rec(map[s.right] - map[s.left]), hl = s.hl, hr = s.hr;
          est = r12 < 1e-7
                    ? hl * hr
                    : (hl * hr * (1 - r1) * (1 - r2) + (1 - hl) * (1 - hr) * r1 * r2) / (1 - r12) +
                          (hl * (1 - hr) * (1 - r1) * r2 + hr * (1 - hl) * r1 * (1 - r2)) / r12;
        }
        const double q = s.dam ? 1.0 - t.Prob[s.par[k]] : t.Prob[s.par[k]];
        est_of[s.dam ? 1 : 0] =
            p0 + (1.0 - 2.0 * std::fabs(p0 - 0.5)) * (est * q + (1.0 - est) * (1.0 - q) - 0.5);
        any = true;
      }
      if (any) {
        const double pick =
            std::fabs(est_of[0] - 0.5) > std::fabs(est_of[1] - 0.5) ? est_of[0] : est_of[1];
        row[k] = phase::Pack(1, MyRound(30 * std::min(1.0, std::max(0.0, pick))));
      }
    }
    for (Side& s : sides) {
      double h;
      if (s.par != nullptr && informative(s, k, h)) {
        s.left = k;
        s.hl = h;
      }
    }
  }
}

// A random scored row: homozygotes and missing calls at their fixed scores,
// heterozygotes at any score, often certain or undecided.
std::vector<unsigned char> RandomScoredRow(std::mt19937& rng, int n) {
  std::vector<unsigned char> row(static_cast<size_t>(n));
  for (unsigned char& b : row) {
    const int code = std::uniform_int_distribution<int>(0, 4)(rng);
    const int pick = std::uniform_int_distribution<int>(0, 40)(rng);
    if (code == 0) b = phase::Pack(0, 30);
    if (code == 2) b = phase::Pack(2, 0);
    if (code == 3) b = phase::Pack(5, 15);
    if (code == 1 || code == 4) b = phase::Pack(1, pick > 30 ? (pick % 2 ? 0 : 30) : pick);
  }
  return row;
}

// Increasing map positions: steps of 0 (SNPs at one place), 1..8 times
// unit, or a jump.
std::vector<double> RandomMap(std::mt19937& rng, int n, double unit, double jump) {
  std::vector<double> map(static_cast<size_t>(n));
  double pos = 0;
  for (double& m : map) {
    const int step = std::uniform_int_distribution<int>(0, 9)(rng);
    pos += step == 0 ? 0.0 : step == 9 ? jump : unit * step;
    m = pos;
  }
  return map;
}

TEST(PhaseRefine, ParentPassEqualsThePlainVersionOnRandomRows) {
  const phase::SPhaseTables t;
  std::mt19937 rng(7);
  for (int trial = 0; trial < 2000; ++trial) {
    const int n = std::uniform_int_distribution<int>(1, 80)(rng);
    const std::vector<double> map = RandomMap(rng, n, 0.05, 6.0);
    const std::vector<unsigned char> sire = RandomScoredRow(rng, n), dam = RandomScoredRow(rng, n);
    const int parents = trial % 3;  // 0 both, 1 sire only, 2 dam only
    const unsigned char* s = parents == 2 ? nullptr : sire.data();
    const unsigned char* d = parents == 1 ? nullptr : dam.data();
    std::vector<unsigned char> fast = RandomScoredRow(rng, n), plain = fast;
    phase::RefineFromParents(t, map.data(), n, s, d, fast.data());
    RefineFromParentsPlain(t, map.data(), n, s, d, plain.data());
    ASSERT_EQ(fast, plain) << "trial " << trial;
  }
}

// Pass one as first written: the flanks looked up afresh at each SNP (up to
// 15 decided heterozygotes on each side, the left ones that pass one pushed
// and within 15 map units but the nearest always, the right ones the next
// decided and those after it within 15 units) and each progeny's term
// computed from its two transmitted probabilities.
void RefineFromProgenyPlain(const phase::SPhaseTables& t, const double* map, int n, bool dam,
                            const std::vector<const unsigned char*>& prg, unsigned char* row) {
  std::vector<int> pushed;
  for (int k = 0; k < n; ++k) {
    if (phase::Code(row[k]) >= 5) continue;
    if (phase::IsCertain(row[k])) {
      if (phase::Code(row[k]) == 1) pushed.push_back(k);
      continue;
    }
    std::vector<int> flank;
    const int first = std::max(0, static_cast<int>(pushed.size()) - 15);
    for (int i = static_cast<int>(pushed.size()) - 1; i >= first; --i)
      if (i == static_cast<int>(pushed.size()) - 1 ||
          map[k] - map[pushed[static_cast<size_t>(i)]] <= 15.0)
        flank.push_back(pushed[static_cast<size_t>(i)]);
    int right = 0;
    for (int m = k + 1; m < n && right < 15; ++m) {
      if (!phase::IsDecidedHet(row[m])) continue;
      if (right > 0 && map[m] - map[k] > 15.0) break;
      flank.push_back(m);
      ++right;
    }
    if (flank.empty()) continue;
    std::vector<double> a(flank.size(), 0.0);
    for (const unsigned char* p : prg) {
      if (phase::Code(p[k]) >= 5) continue;
      const double x = phase::TransmittedProb(t, p[k], dam);
      for (size_t j = 0; j < flank.size(); ++j) {
        const unsigned char pj = p[flank[j]];
        if (phase::Code(pj) >= 5) continue;
        const double y = phase::TransmittedProb(t, pj, dam);
        a[j] += 2.0 * (x + y - 2.0 * x * y) - 1.0;
      }
    }
    const double q0 = t.Prob[row[k]];
    const double room = 1.0 - 2.0 * std::fabs(q0 - 0.5);
    double best = q0, best_dev = -1.0;
    for (size_t j = 0; j < flank.size(); ++j) {
      const double w = phase::FlankWeight(a[j], t.LogOddsOf(std::fabs(map[flank[j]] - map[k])));
      const double q = t.Prob[row[flank[j]]];
      const double c = q0 + room * ((1.0 - w) * q + w * (1.0 - q) - 0.5);
      if (std::fabs(c - 0.5) > best_dev) {
        best = c;
        best_dev = std::fabs(c - 0.5);
      }
    }
    const int score = MyRound(30 * std::min(1.0, std::max(0.0, best)));
    row[k] = phase::Pack(1, score);
    if (phase::IsDecided(score)) pushed.push_back(k);
  }
}

TEST(PhaseRefine, ProgenyPassEqualsThePlainVersionOnRandomRows) {
  const phase::SPhaseTables t;
  const phase::SLinkTable links[2] = {{t, false}, {t, true}};
  std::mt19937 rng(11);
  for (int trial = 0; trial < 1500; ++trial) {
    const int n = std::uniform_int_distribution<int>(1, 120)(rng);
    const std::vector<double> map = RandomMap(rng, n, 0.3, 8.0);
    const int prg_ct = std::uniform_int_distribution<int>(0, 40)(rng);
    std::vector<std::vector<unsigned char>> prg;
    for (int i = 0; i < prg_ct; ++i) prg.push_back(RandomScoredRow(rng, n));
    std::vector<const unsigned char*> rows;
    for (const auto& r : prg) rows.push_back(r.data());
    const bool dam = trial % 2 == 1;
    std::vector<unsigned char> fast = RandomScoredRow(rng, n), plain = fast;
    phase::RefineFromProgeny(t, links[dam ? 1 : 0], map.data(), n, rows.data(), prg_ct,
                             fast.data());
    RefineFromProgenyPlain(t, map.data(), n, dam, rows, plain.data());
    ASSERT_EQ(fast, plain) << "trial " << trial;
  }
}

// The terms of pass one are the formula's own doubles for every pair of
// bytes, and 0 where either byte is a missing call.
TEST(PhaseRefine, LinkTermsAreTheFormulasDoubles) {
  const phase::SPhaseTables t;
  for (const bool dam : {false, true}) {
    const phase::SLinkTable link(t, dam);
    for (int b = 0; b < phase::kByteCt; ++b)
      for (int c = 0; c < phase::kByteCt; ++c) {
        const unsigned char x = static_cast<unsigned char>(b), y = static_cast<unsigned char>(c);
        double want = 0.0;
        if (phase::Code(x) < 5 && phase::Code(y) < 5) {
          const double px = phase::TransmittedProb(t, x, dam),
                       py = phase::TransmittedProb(t, y, dam);
          want = 2.0 * (px + py - 2.0 * px * py) - 1.0;
        }
        const double got = link.Term[link.Class[x]][link.Class[y]];
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << dam << " " << b << " " << c;
      }
  }
}

// The starting scores and the phase by score, sixteen SNPs at a time,
// against the same SNP by SNP.
TEST(PhaseRows, StartingScoresAndPhaseByScoreEqualThePlainVersions) {
  std::mt19937 rng(13);
  for (int trial = 0; trial < 2000; ++trial) {
    const int n = std::uniform_int_distribution<int>(1, 100)(rng);
    auto codes = [&] {
      std::vector<unsigned char> r(static_cast<size_t>(n));
      for (unsigned char& b : r)
        b = static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 5)(rng));
      return r;
    };
    std::vector<unsigned char> sire = codes(), dam = RandomScoredRow(rng, n);
    const int parents = trial % 4;  // 0 both, 1 sire only, 2 dam only, 3 none
    const unsigned char* s = parents == 1 || parents == 0 ? sire.data() : nullptr;
    const unsigned char* d = parents == 2 || parents == 0 ? dam.data() : nullptr;
    std::vector<unsigned char> fast = codes(), plain = fast;
    const phase::SScoreCounts ct = phase::ScoreRow(fast.data(), s, d, n);
    int het = 0, scored = 0, first = -1;
    for (int k = 0; k < n; ++k) {
      const int code = plain[static_cast<size_t>(k)];
      int score = code == 0 ? 30 : code == 2 ? 0 : 15;
      if (code == 1) {
        if (first < 0) first = k;
        ++het;
        if (s != nullptr && phase::Code(s[k]) == 0)
          score = 30;
        else if (s != nullptr && phase::Code(s[k]) == 2)
          score = 0;
        else if (d != nullptr && phase::Code(d[k]) == 0)
          score = 0;
        else if (d != nullptr && phase::Code(d[k]) == 2)
          score = 30;
        scored += score != 15;
      }
      plain[static_cast<size_t>(k)] = phase::Pack(code, score);
    }
    ASSERT_EQ(fast, plain) << "trial " << trial;
    ASSERT_EQ(ct.Het, het) << "trial " << trial;
    ASSERT_EQ(ct.Scored, scored) << "trial " << trial;
    ASSERT_EQ(ct.FirstHet, first) << "trial " << trial;

    std::vector<unsigned char> phased = RandomScoredRow(rng, n), by_snp = phased;
    phase::PhaseByScore(phased.data(), n);
    for (unsigned char& b : by_snp) {
      if (phase::Code(b) != 1) continue;
      const int score = phase::Score(b);
      if (score <= 12) b = phase::Pack(4, score);
      if (score >= 19) b = phase::Pack(3, score);
    }
    ASSERT_EQ(phased, by_snp) << "trial " << trial;
  }
}

// The switch count sixteen SNPs at a time against the same SNP by SNP, on
// rows of any code 0..7 with random score bits.
TEST(PhaseRows, SwitchCountEqualsThePlainVersion) {
  std::mt19937 rng(17);
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = std::uniform_int_distribution<int>(1, 100)(rng);
    std::vector<unsigned char> par(static_cast<size_t>(n)), row(par);
    for (int k = 0; k < n; ++k) {
      par[static_cast<size_t>(k)] =
          static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 7)(rng) |
                                     std::uniform_int_distribution<int>(0, 30)(rng) << 3);
      row[static_cast<size_t>(k)] =
          static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 7)(rng) |
                                     std::uniform_int_distribution<int>(0, 30)(rng) << 3);
    }
    const int side = trial % 2;
    int switches = -1, pairs = -1;
    phase::CountSwitches(par.data(), row.data(), n, side, switches, pairs);
    int want_switches = 0, want_pairs = 0, last = 0;
    for (int k = 0; k < n; ++k) {
      const int pc = phase::Code(par[static_cast<size_t>(k)]);
      if (pc != 3 && pc != 4) continue;
      const int allele = family::AlleleOf(phase::Code(row[static_cast<size_t>(k)]), side + 1);
      if (allele == 0) continue;
      const int origin = allele == (pc == 3 ? 1 : 2) ? 1 : 2;
      if (last != 0) {
        ++want_pairs;
        want_switches += origin != last;
      }
      last = origin;
    }
    ASSERT_EQ(switches, want_switches) << "trial " << trial;
    ASSERT_EQ(pairs, want_pairs) << "trial " << trial;
  }
}

// Exclusions of the refinement: a parent whose progeny are all leaves and
// fewer than MinNprgHap gives no evidence; once excluded it is a leaf to its
// own parents, so a chain of single progeny is excluded link by link.
TEST(PhaseExclusion, ParentsOfFewLeavesAreExcludedRoundByRound) {
  struct Case {
    const char* what;
    int min_nprg_hap;
    // parents (sire, dam) of animals 1..n, list order
    std::vector<std::pair<int, int>> parents;
    std::vector<int> excluded;
  };
  const Case cases[] = {
      {"one leaf", 2, {{0, 0}, {1, 0}}, {1}},
      {"two leaves", 2, {{0, 0}, {1, 0}, {1, 0}}, {}},
      {"one leaf, one needed", 1, {{0, 0}, {1, 0}}, {}},
      {"a chain of single progeny", 2, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {1, 2, 3}},
      {"a parent of a parent of two leaves", 2, {{0, 0}, {1, 0}, {2, 0}, {2, 0}}, {}},
      {"sire and dam of one leaf", 2, {{0, 0}, {0, 0}, {1, 2}}, {1, 2}},
  };
  for (const Case& c : cases) {
    PhaseState s(static_cast<int>(c.parents.size()), 1);
    for (const auto& [sire, dam] : c.parents) s.Add('m', sire, dam, "0");
    CImpute imp;
    SetImputeDefaults(imp);
    s.Wire(imp);
    imp.MinNprgHap = c.min_nprg_hap;
    std::unique_ptr<bool[]> flags(new bool[c.parents.size() + 1]());
    imp.RemoveAnimFewGPrg(flags.get());
    std::vector<int> excluded;
    for (size_t i = 1; i <= c.parents.size(); ++i)
      if (flags[i]) excluded.push_back(static_cast<int>(i));
    EXPECT_EQ(excluded, c.excluded) << c.what;
  }
}

// A sire with more than 12 progeny on the densest chip takes evidence from
// those alone. Its HD progeny carry its allele 1 at both SNPs (same phase
// as the anchor at SNP 0); 20 progeny of another chip carry 1 then 2.
TEST(PhaseRefine, ThirteenHDProgenyGiveTheEvidenceAlone) {
  for (int hd_ct : {12, 13}) {
    PhaseState s(1 + hd_ct + 20, 2);
    const int sire = s.Add('m', 0, 0, "11");
    for (int i = 0; i < hd_ct; ++i) s.Add('f', sire, 0, "00", 1);
    for (int i = 0; i < 20; ++i) s.Add('f', sire, 0, "02", 2);
    CImpute imp;
    SetImputeDefaults(imp);
    s.Wire(imp);
    Phase(imp);
    EXPECT_EQ(s.Calls(sire), hd_ct > 12 ? "33" : "34") << hd_ct;
  }
}

// Switch pattern of a progeny of a sire phased 3 at every SNP and a dam
// homozygous 0: call 0 where the paternal allele is 1 (origin 1), 1 where it
// is 2; segment lengths alternate origins starting with 1.
std::string SwitchPattern(const std::vector<int>& segments) {
  std::string calls;
  char c = '0';
  for (int len : segments) {
    calls += std::string(static_cast<size_t>(len), c);
    c = c == '0' ? '1' : '0';
  }
  return calls;
}

// The rejection test of an animal runs right after its own switch count:
// a parent rejected against its sire has lost its phase when its progeny is
// counted, so the progeny, which switches at every pair against the
// parent's old phase, keeps its own phase.
TEST(PhaseAssign, ARejectedParentIsUnphasedBeforeItsProgenyIsCounted) {
  const std::string p_calls = SwitchPattern({4, 4, 4, 3, 3, 3, 3});  // 6 switches, 23 pairs
  const int n = static_cast<int>(p_calls.size());
  std::string c_calls;
  int het_seen = 0;
  for (char c : p_calls) c_calls += c == '0' ? '0' : (het_seen++ % 2 == 0 ? '0' : '1');
  PhaseState s(7, n);
  const int ss = s.Add('m', 0, 0, std::string(n, '0'));
  const int sd = s.Add('f', 0, 0, std::string(n, '2'));
  const int sire = s.Add('m', ss, sd, std::string(n, '1'));
  const int d0 = s.Add('f', 0, 0, std::string(n, '0'));
  const int p = s.Add('m', sire, d0, p_calls);
  const int d2 = s.Add('f', 0, 0, std::string(n, '0'));
  const int c = s.Add('f', p, d2, c_calls);
  CImpute imp;
  SetImputeDefaults(imp);
  s.Wire(imp);
  Phase(imp);
  EXPECT_EQ(s.Calls(sire), std::string(n, '3'));
  EXPECT_EQ(s.Calls(p), p_calls) << "rejected: every heterozygote unphased";
  EXPECT_EQ(imp.EHI[static_cast<size_t>(p)].SwitchSire, 0);  // 6, set to 0 on rejection
  EXPECT_EQ(imp.EHI[static_cast<size_t>(p)].UncertainPhase, imp.EHI[static_cast<size_t>(p)].Hetero);
  std::string c_expected = c_calls;
  for (char& x : c_expected)
    if (x == '1') x = '4';  // paternal 2: the dam gave 1
  EXPECT_EQ(s.Calls(c), c_expected);
  EXPECT_EQ(imp.EHI[static_cast<size_t>(c)].SwitchSire, 0);  // no pairs against p any more
  EXPECT_EQ(imp.EHI[static_cast<size_t>(c)].SwitchDam, 0);
  EXPECT_EQ(imp.EHI[static_cast<size_t>(ss)].SwitchSire, -1);
}

// On the sex chromosome no switch is counted against a (male) sire, so the
// ladder cannot reject a daughter for it; the dam is counted as elsewhere.
TEST(PhaseAssign, NoSwitchesAgainstASireOnTheSexChromosome) {
  const std::string a_calls = SwitchPattern({4, 4, 4, 3, 3, 3, 3});
  const int n = static_cast<int>(a_calls.size());
  for (bool chr_x : {false, true}) {
    PhaseState s(5, n);
    const int ss = s.Add('m', 0, 0, std::string(n, '0'));
    const int sd = s.Add('f', 0, 0, std::string(n, '2'));
    const int sire = s.Add('m', ss, sd, std::string(n, '1'));
    const int dam = s.Add('f', 0, 0, std::string(n, '0'));
    const int a = s.Add('f', sire, dam, a_calls);
    CImpute imp;
    SetImputeDefaults(imp);
    s.Wire(imp, chr_x);
    Phase(imp);
    EXPECT_EQ(imp.EHI[static_cast<size_t>(a)].SwitchSire, chr_x ? -1 : 0) << chr_x;
    EXPECT_EQ(imp.EHI[static_cast<size_t>(a)].SwitchDam, 0) << chr_x;
    EXPECT_EQ(s.Calls(a) == a_calls, !chr_x) << chr_x << " " << s.Calls(a);
  }
}

// An animal with 14 progeny keeps its phase however often it switches.
TEST(PhaseAssign, FourteenProgenyKeepThePhase) {
  for (int prg_ct : {13, 14}) {
    const std::string a_calls = SwitchPattern({4, 4, 4, 3, 3, 3, 3});
    const int n = static_cast<int>(a_calls.size());
    PhaseState s(6 + prg_ct, n);
    const int ss = s.Add('m', 0, 0, std::string(n, '0'));
    const int sd = s.Add('f', 0, 0, std::string(n, '2'));
    const int sire = s.Add('m', ss, sd, std::string(n, '1'));
    const int dam = s.Add('f', 0, 0, std::string(n, '0'));
    const int a = s.Add('m', sire, dam, a_calls);
    for (int i = 0; i < prg_ct; ++i) s.Add('f', a, 0, std::string(n, '5'));
    CImpute imp;
    SetImputeDefaults(imp);
    s.Wire(imp);
    Phase(imp);
    std::string phased = a_calls;
    for (char& x : phased)
      if (x == '1') x = '4';
    EXPECT_EQ(s.Calls(a), prg_ct >= 14 ? phased : a_calls) << prg_ct;
  }
}

// One founder sire, heterozygous at every SNP, with 20,000 genotyped
// progeny: a quarter each of two dams homozygous for allele 1 and for allele
// 2 (their progeny's phase is certain from the start), the rest of unknown
// dams. The evidence sums reach about 9,000 at flanks 15 map units away,
// where both of the weight's powers underflow to 0. Every score stays finite
// (the debug build asserts it), the sire's phase follows the haplotype that
// carries allele 1 at the first SNP, and the progeny of unknown dams are
// phased from the sire.
TEST(PhaseStress, SireOfTwentyThousandProgeny) {
  constexpr int kProgeny = 20000;
  constexpr int kSNP = 40;
  PhaseState s(kProgeny + 3, kSNP);
  for (int k = 0; k < kSNP; ++k) s.Map()[static_cast<size_t>(k)] = 0.75 * k;  // 30 map units
  std::mt19937 rng(20261212);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // Haplotype 1 carries allele 1 at SNP 0; the rest at random.
  std::vector<int> hap1(kSNP);
  for (int k = 0; k < kSNP; ++k) hap1[static_cast<size_t>(k)] = k == 0 || u(rng) < 0.5 ? 1 : 2;
  const int sire = s.Add('m', 0, 0, std::string(kSNP, '1'));
  const int dam1 = s.Add('f', 0, 0, std::string(kSNP, '0'));
  const int dam2 = s.Add('f', 0, 0, std::string(kSNP, '2'));
  const int first_prg = dam2 + 1;
  std::vector<std::vector<int>> paternal(kProgeny, std::vector<int>(kSNP));
  for (int i = 0; i < kProgeny; ++i) {
    const int dam = i % 4 == 0 ? dam1 : i % 4 == 1 ? dam2 : 0;
    const int p = s.AddBlank('f', sire, dam);
    bool from_hap1 = u(rng) < 0.5;
    for (int k = 0; k < kSNP; ++k) {
      if (k > 0 && u(rng) < (1.0 - std::exp(-0.02 * 0.75)) / 2.0) from_hap1 = !from_hap1;
      const int h1 = hap1[static_cast<size_t>(k)];
      const int pat = from_hap1 ? h1 : 3 - h1;
      const int mat = dam == dam1 ? 1 : dam == dam2 ? 2 : u(rng) < 0.5 ? 1 : 2;
      paternal[static_cast<size_t>(i)][static_cast<size_t>(k)] = pat;
      s.Row(p)[k] = static_cast<unsigned char>(pat + mat - 2);
    }
  }
  CImpute imp;
  SetImputeDefaults(imp);
  s.Wire(imp);
  Phase(imp);

  std::string expected;
  for (int h : hap1) expected += h == 1 ? '3' : '4';
  EXPECT_EQ(s.Calls(sire), expected);
  EXPECT_DOUBLE_EQ(imp.EHI[static_cast<size_t>(sire)].HapAccuracy, 1.0);
  std::int64_t phased = 0, right = 0;
  for (int i = 0; i < kProgeny; ++i) {
    if (i % 4 < 2) continue;  // phased by their dams
    const unsigned char* row = s.Row(first_prg + i);
    for (int k = 0; k < kSNP; ++k) {
      if (row[k] != 3 && row[k] != 4) continue;
      ++phased;
      right += (row[k] == 3 ? 1 : 2) == paternal[static_cast<size_t>(i)][static_cast<size_t>(k)];
    }
  }
  EXPECT_GT(phased, kProgeny / 2 * kSNP / 3);  // about half the calls are heterozygous
  EXPECT_GT(static_cast<double>(right) / static_cast<double>(phased), 0.99);
  for (int a = 1; a <= imp.NoLGI; ++a) {
    const SEHIStat& e = imp.EHI[static_cast<size_t>(a)];
    ASSERT_TRUE(std::isfinite(e.HapAccuracy) && std::isfinite(e.UncertainPhase)) << a;
    ASSERT_LE(e.UncertainPhase, e.Hetero) << a;
  }
}

}  // namespace
