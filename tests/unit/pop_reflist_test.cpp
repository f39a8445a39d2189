// Automatic choice of reference animals: the priority score of a candidate,
// the first pass with its growing per-parent limit, the second pass, and the
// "ref_pop.txt" listing.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/func_genotype_prg.h"
#include "tests/support/run_binary_support.h"
#include "tests/unit/pop_support.h"

namespace {

using pop_test::PopEngine;

constexpr int kHD = 1;
constexpr int kLD = 2;
constexpr int kNoChip = 2;

// A parent as the score sees it: its chip and its progeny on the HD chip.
struct ParentCase {
  int chip;
  int hd_prg;
};

struct ScoreCase {
  const char* what;
  int own;    // progeny on the HD chip
  int ld;     // progeny on the low-density chip
  int ungen;  // added ungenotyped progeny (chip 0)
  ParentCase sire;
  ParentCase dam;
  double score;
};

constexpr ParentCase kNone = {-1, 0};  // the unknown parent

double Score(const ScoreCase& c) {
  SPrgInfo own_prg, sire_prg, dam_prg;
  own_prg.NoPrgChip = {c.ungen, c.own, c.ld};
  sire_prg.NoPrgChip = {0, c.sire.hd_prg, 0};
  dam_prg.NoPrgChip = {0, c.dam.hd_prg, 0};
  SRecord sire, dam, rec;
  sire.Chip = static_cast<signed char>(c.sire.chip);
  sire.PrgInfo = &sire_prg;
  dam.Chip = static_cast<signed char>(c.dam.chip);
  dam.PrgInfo = &dam_prg;
  rec.Chip = kHD;
  rec.Sire = &sire;
  rec.Dam = &dam;
  rec.PrgInfo = &own_prg;
  return CImpute::RefScore(rec, kHD, kNoChip);
}

TEST(PopRefScore, FirstRowOfTheTableThatAppliesGivesTheScore) {
  const ScoreCase cases[] = {
      {"own 10, both parents HD", 10, 0, 0, {kHD, 1}, {kHD, 1}, 122},
      {"own 9, both parents HD", 9, 0, 0, {kHD, 1}, {kHD, 1}, 117},
      {"own 10, HD sire, unknown dam", 10, 0, 0, {kHD, 1}, kNone, 121},
      {"own 10, unknown sire, HD dam", 10, 0, 0, kNone, {kHD, 1}, 121},
      {"own 10, HD sire, low-density dam", 10, 0, 0, {kHD, 1}, {kLD, 5}, 118},
      {"own 10, HD sire, added ungenotyped dam", 10, 0, 0, {kHD, 1}, {0, 0}, 118},
      {"own 10, no parents", 10, 0, 0, kNone, kNone, 118},
      {"own 15", 15, 0, 0, kNone, kNone, 120},
      {"own 14", 14, 0, 0, kNone, kNone, 119},
      {"own 12", 12, 0, 0, kNone, kNone, 119},
      {"own 11", 11, 0, 0, kNone, kNone, 118},
      {"own 9", 9, 0, 0, kNone, kNone, 117},
      {"own 8", 8, 0, 0, kNone, kNone, 117},
      {"own 7", 7, 0, 0, kNone, kNone, 116},
      {"own 6", 6, 0, 0, kNone, kNone, 116},
      {"own 5", 5, 0, 0, kNone, kNone, 115},
      {"own 4 beats a parent of 15", 4, 0, 0, {kHD, 15}, kNone, 114},
      {"own 3, P 15", 3, 0, 0, {kHD, 15}, kNone, 113},
      {"own 3, P 14", 3, 0, 0, {kHD, 14}, kNone, 112},
      {"own 3, P 12", 3, 0, 0, {kHD, 12}, kNone, 112},
      {"own 3, P 11", 3, 0, 0, kNone, {kHD, 11}, 111},
      {"own 3, P 10", 3, 0, 0, kNone, {kHD, 10}, 111},
      {"own 3, P 9", 3, 0, 0, {kHD, 9}, kNone, 110},
      {"own 3, P 8", 3, 0, 0, {kHD, 8}, kNone, 110},
      {"own 3, P 7", 3, 0, 0, {kHD, 7}, kNone, 109},
      {"own 3, P 6", 3, 0, 0, {kHD, 6}, kNone, 109},
      {"own 3, P 5", 3, 0, 0, {kHD, 5}, kNone, 108},
      {"own 3, P 4", 3, 0, 0, {kHD, 4}, kNone, 108},
      {"own 3, P 3", 3, 0, 0, {kHD, 3}, kNone, 107},
      {"P is the larger of two HD parents", 3, 0, 0, {kHD, 3}, {kHD, 12}, 112},
      {"a low-density parent gives no P", 3, 0, 0, {kLD, 20}, {kHD, 3}, 107},
      {"low-density progeny count in all", 0, 1, 0, {kHD, 3}, kNone, 107},
      {"ungenotyped progeny count in all", 0, 0, 1, {kHD, 3}, kNone, 107},
      {"no progeny, P 15", 0, 0, 0, {kHD, 15}, kNone, 106},
      {"no progeny, P 12", 0, 0, 0, {kHD, 12}, kNone, 105},
      {"no progeny, P 10", 0, 0, 0, {kHD, 10}, kNone, 104},
      {"no progeny, P 8", 0, 0, 0, kNone, {kHD, 8}, 103},
      {"no progeny, P 6", 0, 0, 0, {kHD, 6}, kNone, 102},
      {"no progeny, P 4", 0, 0, 0, {kHD, 4}, kNone, 101},
      {"no progeny, P 3", 0, 0, 0, {kHD, 3}, kNone, 19},
      {"own 3, no HD parent", 3, 0, 0, {kLD, 20}, kNone, 20},
      {"own 3, P 2", 3, 0, 0, {kHD, 2}, kNone, 20},
      {"own 2, P 3", 2, 0, 0, {kHD, 3}, kNone, 107},
      {"own 2, no parents", 2, 0, 0, kNone, kNone, 18},
      {"own 2, P 2", 2, 0, 0, {kHD, 2}, kNone, 18},
      {"no progeny, P 2", 0, 0, 0, {kHD, 2}, kNone, 17},
      {"own 1, P 2", 1, 0, 0, kNone, {kHD, 2}, 17},
      {"both parents HD, P 1", 0, 0, 0, {kHD, 1}, {kHD, 1}, 16},
      {"one parent HD, P 1", 0, 0, 0, kNone, {kHD, 1}, 15},
      {"own 1, one parent HD", 1, 0, 0, {kHD, 1}, kNone, 15},
      {"own 1, no parents", 1, 0, 0, kNone, kNone, 14},
      {"low-density progeny only", 0, 3, 0, kNone, kNone, 12},
      {"nothing", 0, 0, 0, kNone, kNone, 12},
  };
  for (const ScoreCase& c : cases) EXPECT_EQ(Score(c), c.score) << c.what;
}

// An animal of the choice: its chip, sex and parents (codes, 0 unknown).
struct Animal {
  int chip;
  char sex;
  int sire;
  int dam;
};

struct ChoiceCase {
  const char* what;
  std::vector<Animal> animals;  // code = place + 1; parents come first
  int want;                     // NoRefReq
  bool fam;
  bool parent;
  char skip_sex;
  std::vector<int> refs;  // the chosen animals in code order
};

// Engine with the animals of a case wired as pedigree and progeny counts.
class Choice {
 public:
  explicit Choice(const ChoiceCase& c) : e_({"11", "01"}, kHD) {
    for (const Animal& a : c.animals) e_.Animal(a.chip, "55", a.sex, a.sire, a.dam);
    e_.Wire();
    const int n = static_cast<int>(c.animals.size());
    prg_.resize(static_cast<size_t>(n) + 1);
    for (SPrgInfo& p : prg_) p.NoPrgChip.assign(kNoChip + 1, 0);
    for (int a = 0; a <= n; ++a) e_.Rec(a).PrgInfo = &prg_[static_cast<size_t>(a)];
    for (int a = 1; a <= n; ++a) {
      SRecord& r = e_.Rec(a);
      snprintf(r.ID, sizeof r.ID, "a%d", a);
      for (SRecord* p : {r.Sire, r.Dam}) {
        if (p->Code == 0) continue;
        ++p->NoPrg;
        if (r.Chip >= 0)
          ++prg_[static_cast<size_t>(p->Code)].NoPrgChip[static_cast<size_t>(r.Chip)];
      }
    }
    ped_.NoAnim = n;
    e_.mo.Ped = &ped_;
    e_.mo.OutputFolder = dir_.path() + "/";
    e_.mo.RefFromFile = 0;
    e_.mo.NoRefReq = c.want;
    e_.mo.RefFam = c.fam;
    e_.mo.RefParent = c.parent;
    e_.mo.RefSkipSex = c.skip_sex;
  }
  std::vector<int> Run() {
    e_.imp.GetAncPop();
    EXPECT_EQ(e_.imp.NoRef, static_cast<int>(e_.imp.RefList.size()));
    return e_.imp.RefList;
  }
  PopEngine& Engine() { return e_; }
  std::string RefPop() const {
    std::ifstream in(dir_ / "ref_pop.txt");
    if (!in) return "(none)";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  PopEngine e_;
  CPed ped_;
  std::vector<SPrgInfo> prg_;
  tolvane_test::TempDir dir_;
};

// A sire on the HD chip (code sire) with n HD progeny (the codes after it).
std::vector<Animal> Family(int n, int sire = 1) {
  std::vector<Animal> v = {{kHD, 'm', 0, 0}};
  for (int k = 0; k < n; ++k) v.push_back({kHD, 'f', sire, 0});
  return v;
}

std::vector<Animal> Join(std::vector<Animal> a, const std::vector<Animal>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

int CountIn(const std::vector<int>& v, int from, int to) {
  int n = 0;
  for (int a : v) n += a >= from && a <= to;
  return n;
}

TEST(PopRefChoice, EqualScoresComeInTheOrderOfTheDescendingQuicksort) {
  // Five unrelated HD animals score 12 each; the sort leaves codes 1-5 in the
  // order 4 5 3 1 2, and the second pass takes them in that order.
  const std::vector<Animal> five(5, Animal{kHD, 'f', 0, 0});
  // Animals 4 and 5 male and left out: scores 12 12 12 0 0 sort as 3 2 1 5 4.
  std::vector<Animal> sexed = five;
  sexed[3].sex = sexed[4].sex = 'm';
  const ChoiceCase cases[] = {
      {"one", five, 1, false, false, 'b', {4}},
      {"two", five, 2, false, false, 'b', {4, 5}},
      {"three", five, 3, false, false, 'b', {3, 4, 5}},
      {"four", five, 4, false, false, 'b', {1, 3, 4, 5}},
      {"more than there are", five, 9, false, false, 'b', {1, 2, 3, 4, 5}},
      {"males left out, two", sexed, 2, false, false, 'm', {2, 3}},
      {"males left out, all", sexed, 9, false, false, 'm', {1, 2, 3}},
      {"none requested", five, 0, false, false, 'b', {}},
      {"/fam takes no score of 20 or less", five, 9, true, false, 'b', {}},
      {"/parent wants progeny", five, 9, false, true, 'b', {}},
  };
  for (const ChoiceCase& c : cases) {
    Choice ch(c);
    EXPECT_EQ(ch.Run(), c.refs) << c.what;
    if (c.refs.empty()) {
      EXPECT_EQ(ch.RefPop(), "(none)") << c.what;
    }
  }
}

TEST(PopRefChoice, FirstPassLimitsTakenProgenyPerParentAndGrowsTheLimitByFive) {
  // Sire 1 (own 10: 118) with progeny 2-11 (P 10: 104); sire 12 (own 4: 114)
  // with progeny 13-16 (P 4: 101); animal 17 on the low-density chip scores 0,
  // which ends each scan of the first pass.
  const std::vector<Animal> two = Join(Family(10), Join(Family(4, 12), {{kLD, 'f', 0, 0}}));
  ASSERT_EQ(two[11].sire, 0);
  ASSERT_EQ(two[12].sire, 12);
  struct Want {
    ChoiceCase c;
    int from_first;   // progeny of sire 1 taken
    int from_second;  // progeny of sire 12 taken
  };
  const Want cases[] = {
      // Six of sire 1 (taken while its count is at most 5), then all of sire
      // 12's, before a seventh of sire 1 in the next scan.
      {{"limit holds back the seventh", two, 12, false, false, 'b', {}}, 6, 4},
      {{"next scan with limit 10", two, 13, false, false, 'b', {}}, 7, 4},
      {{"all candidates", two, 99, false, false, 'b', {}}, 10, 4},
      {{"all candidates with /fam", two, 99, true, false, 'b', {}}, 10, 4},
  };
  for (const Want& w : cases) {
    Choice ch(w.c);
    const std::vector<int> refs = ch.Run();
    EXPECT_EQ(CountIn(refs, 1, 1) + CountIn(refs, 12, 12), 2) << w.c.what;
    EXPECT_EQ(CountIn(refs, 2, 11), w.from_first) << w.c.what;
    EXPECT_EQ(CountIn(refs, 13, 16), w.from_second) << w.c.what;
    EXPECT_EQ(CountIn(refs, 17, 17), 0) << w.c.what;
  }
}

TEST(PopRefChoice, FirstPassEndsAtTheEndOfTheListWithoutAZeroScore) {
  // Sire 1 (118) and progeny 2-11 (104), every animal a candidate: the first
  // scan runs past the end, so no second scan raises the limit.
  const std::vector<Animal> fam = Family(10);
  const std::vector<Animal> with_zero = Join(fam, {{kLD, 'f', 0, 0}});
  struct Want {
    ChoiceCase c;
    int progeny;
  };
  const Want cases[] = {
      {{"/fam, no zero score", fam, 99, true, false, 'b', {}}, 6},
      {{"/fam, a zero score rescans", with_zero, 99, true, false, 'b', {}}, 10},
      {{"second pass takes the rest", fam, 99, false, false, 'b', {}}, 10},
  };
  for (const Want& w : cases) {
    Choice ch(w.c);
    const std::vector<int> refs = ch.Run();
    EXPECT_EQ(CountIn(refs, 1, 1), 1) << w.c.what;
    EXPECT_EQ(CountIn(refs, 2, 11), w.progeny) << w.c.what;
  }
}

TEST(PopRefChoice, SecondPassTakesScoresOfTwentyAndLessByScore) {
  // Animal 1 scores 12; sire 2 (own 3: 20) with HD progeny 3-5 (P 3: 19).
  const std::vector<Animal> v = {
      {kHD, 'f', 0, 0}, {kHD, 'm', 0, 0}, {kHD, 'f', 2, 0}, {kHD, 'f', 2, 0}, {kHD, 'f', 2, 0}};
  const ChoiceCase cases[] = {
      {"the 20 first", v, 1, false, false, 'b', {2}},
      {"then the 19s", v, 4, false, false, 'b', {2, 3, 4, 5}},
      {"then the 12", v, 5, false, false, 'b', {1, 2, 3, 4, 5}},
      {"/fam takes none of them", v, 5, true, false, 'b', {}},
      {"/parent leaves only the sire", v, 5, false, true, 'b', {2}},
  };
  for (const ChoiceCase& c : cases) EXPECT_EQ(Choice(c).Run(), c.refs) << c.what;
}

TEST(PopRefChoice, RefPopListsProgenyCountsPerChipWithChipZeroUnderAddUngen) {
  // Sire 1 with progeny on the HD chip (2, 3), the low-density chip (4) and
  // an added ungenotyped one (5).
  const std::vector<Animal> v = {
      {kHD, 'm', 0, 0}, {kHD, 'f', 1, 0}, {kHD, 'f', 1, 0}, {kLD, 'f', 1, 0}, {0, 'f', 1, 0}};
  const ChoiceCase c = {"", v, 1, false, false, 'b', {1}};
  for (bool add_ungen : {false, true}) {
    Choice ch(c);
    ch.Engine().mo.AddUngen = add_ungen;
    ASSERT_EQ(ch.Run(), c.refs);
    char want[256];
    if (add_ungen)
      snprintf(want, sizeof want,
               "%-20s  NoPrg_chip0 NoPrg_chip1 NoPrg_chip2\n%-20s %11d %11d %11d\n", "ID", "a1", 1,
               2, 1);
    else
      snprintf(want, sizeof want, "%-20s  NoPrg_chip1 NoPrg_chip2\n%-20s %11d %11d\n", "ID", "a1",
               2, 1);
    EXPECT_EQ(ch.RefPop(), want) << add_ungen;
  }
}

}  // namespace
