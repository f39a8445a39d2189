// Mendelian consistency of the calls of the current chromosome, and the
// removal of genotyping errors it reveals: the one-SNP and whole-row
// conflict codes, the check of every list animal against its parents and
// progeny (RemoveMErr), and the check of the added animals' inferred calls
// against their progeny (RemoveMErr0k). Also the family steps' work rows.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "impute/family/conflict_codes.h"
#include "impute/family/family.h"
#include "impute/func_impute.h"
#include "support/func_bytes16.h"
#include "support/func_utilities.h"

namespace {

using family::ConflictX;
using family::kConflict;
using family::kMissing;

constexpr int kManyPrg = 33;              // above: a parent is judged by its share of conflicts
constexpr double kSuspectShare = 0.15;    // conflicting share that condemns a parent's call
constexpr int kSuspectCount = 4;          // conflicting progeny that condemn it otherwise
constexpr int kTrustedPrg = 10;           // above: an animal clean towards its progeny is right
constexpr double kBadPrgShare = 0.05;     // conflict share of a wrongly linked progeny
constexpr int kMinExamined = 5;           // progeny needed to judge links of an added parent
constexpr double kWrongLinkShare = 0.21;  // below: the bad progeny are wrong links
constexpr double kBadSNPShare = 0.15;     // conflict share of a SNP that condemns a call

// The conflict matrix of the checks, rows 0..N; taken only by a check that
// runs, once per chromosome step.
void FitMErrMat(CImpute& imp) {
  if (imp.Fam.MErrMat.NoRow == imp.NoLGI + 1 && imp.Fam.MErrMat.NoCol == imp.NoSNPChr) return;
  imp.Fam.MErrMat.Allocate(imp.NoLGI + 1, imp.NoSNPChr, SlabRows(imp.NoSNPChr));
}

// Check mode that leaves out parents that are added animals or unknown.
int ModeOfRealParents(const CImpute& imp, int a) {
  const SLGI& e = imp.LGI[a];
  const bool sire = e.SireLGI > 0 && imp.LGI[e.SireLGI].Rec->Chip != 0;
  const bool dam = e.DamLGI > 0 && imp.LGI[e.DamLGI].Rec->Chip != 0;
  if (sire && dam) return 0;
  if (dam) return 1;
  if (sire) return 2;
  return 3;
}

// The conflict code a progeny gives its parent g.
inline int OwnCode(bool male_parent) { return male_parent ? 1 : 2; }

}  // namespace

// Sixteen SNPs at a time: the byte masks of the two tests, widened to the
// counters' width.
void family::CountPrgRow(const unsigned char* row, const char* code, int n, int own, int* typed,
                         int* conflicting) {
  typedef int V16Int __attribute__((vector_size(16 * sizeof(int))));
  using bytes16::Splat;
  using bytes16::V16;
  const unsigned char* codes = reinterpret_cast<const unsigned char*>(code);
  const unsigned char own_code = static_cast<unsigned char>(own);
  int k = 0;
  for (; k + bytes16::kLanes <= n; k += bytes16::kLanes) {
    const V16 is_typed = ~bytes16::AtLeast(bytes16::Load(row + k), kMissing) & Splat(1);
    const V16 c = bytes16::Load(codes + k);
    const V16 is_conflict = (bytes16::Equal(c, own_code) | bytes16::Equal(c, 3)) & Splat(1);
    V16Int t, x;
    memcpy(&t, typed + k, sizeof t);
    memcpy(&x, conflicting + k, sizeof x);
    t += __builtin_convertvector(is_typed, V16Int);
    x += __builtin_convertvector(is_conflict, V16Int);
    memcpy(typed + k, &t, sizeof t);
    memcpy(conflicting + k, &x, sizeof x);
  }
  for (; k < n; ++k) {
    typed[k] += row[k] < kMissing;
    conflicting[k] += code[k] == own || code[k] == 3;
  }
}

void CImpute::FitFamilyWork() {
  const size_t s = static_cast<size_t>(NoSNPChr);
  if (Fam.SNPErr.size() == s && Fam.AncDone.size() == static_cast<size_t>(NoLGI) + 1) return;
  Fam.SNPErr.assign(s, 0);
  for (int i = 0; i < 2; ++i) {
    Fam.PrgAllele[i].assign(s, 0);
    Fam.SNPCount[i].assign(s, 0);
    Fam.AlleleRow[i].assign(s, 0);
    Fam.Quality[i].assign(s, 0);
    Fam.Vote[i].assign(s, 0);
  }
  Fam.BackupRow.assign(s, 0);
  Fam.FlagRow.assign(s, 0);
  Fam.ConflictRow.assign(s, 0);
  Fam.SourceRow.assign(s, 0);
  Fam.Segments.clear();
  Fam.Segments.reserve(s + 1);
  Fam.InfList.assign(s, 0);
  Fam.MarkRow.assign(s, 0);
  Fam.AncDone.assign(static_cast<size_t>(NoLGI) + 1, 0);
}

void CImpute::FreeFamilyWork() {
  Fam.MErrMat.Free();
  std::vector<std::int32_t>().swap(Fam.SNPErr);
  for (int i = 0; i < 2; ++i) {
    std::vector<int>().swap(Fam.PrgAllele[i]);
    std::vector<int>().swap(Fam.SNPCount[i]);
    std::vector<char>().swap(Fam.AlleleRow[i]);
    std::vector<int>().swap(Fam.Quality[i]);
    std::vector<int>().swap(Fam.Vote[i]);
  }
  std::vector<unsigned char>().swap(Fam.BackupRow);
  std::vector<char>().swap(Fam.FlagRow);
  std::vector<char>().swap(Fam.ConflictRow);
  std::vector<char>().swap(Fam.SourceRow);
  std::vector<SFamilyWork::SSegment>().swap(Fam.Segments);
  std::vector<int>().swap(Fam.InfList);
  std::vector<unsigned char>().swap(Fam.MarkRow);
  std::vector<std::uint64_t>().swap(Fam.AncDone);
  std::vector<int>().swap(Fam.SibOrder);
  std::vector<int>().swap(Fam.WorkList);
  std::vector<double>().swap(Fam.SibScore);
  std::vector<std::pair<int, int>>().swap(Fam.Erase);
}

int CImpute::IsCompatible(int animal, int snp, int code, int check) const {
  return family::SParentRows(*this, animal).Conflict(code, snp, check);
}

// Parents are chosen once; a dropped parent reads as the unknown row 0.
void CImpute::IsCompatible1(int animal, char* out, int check) const {
  const int n = NoSNPChr;
  memset(out, 0, static_cast<size_t>(n));
  const SLGI& e = LGI[animal];
  const unsigned char* row = Gtyp[animal];
  if (IsXMale(e.Rec->Sex)) {
    const unsigned char* dam = Gtyp[e.DamLGI];
    const bool use_dam = check != 2 && check != 3;
    for (int k = 0; k < n; ++k) out[k] = static_cast<char>(ConflictX(row[k], dam[k], use_dam));
    return;
  }
  if (check == 3) return;
  const unsigned char* sire = Gtyp[check == 1 ? 0 : e.SireLGI];
  const unsigned char* dam = Gtyp[check == 2 ? 0 : e.DamLGI];
  for (int k = 0; k < n; ++k) out[k] = static_cast<char>(kConflict(row[k], sire[k], dam[k]));
}

namespace {

// One run of RemoveMErr: the conflict rows of every animal in Fam.MErrMat, the
// counts it adds to and the calls it sets missing.
class CMErrCheck {
 public:
  CMErrCheck(CImpute& imp, bool remove, bool after)
      : imp_(imp), remove_(remove), half_(after ? 1 : 0), n_(imp.NoSNPChr) {}

  void Run() {
    for (int a = 1; a <= imp_.NoLGI; ++a)
      imp_.IsCompatible1(a, imp_.Fam.MErrMat.Row[a], ModeOfRealParents(imp_, a));
    for (int g = 1; g <= imp_.NoLGI; ++g) CheckAnimal(g);
  }
  std::int64_t NoSetMissing() const { return set_missing_; }

 private:
  // Typed and conflicting progeny of g per SNP, into Fam.SNPCount[0] and [1].
  void CountPrg(int g, bool male) {
    int* typed = imp_.Fam.SNPCount[0].data();
    int* conflicting = imp_.Fam.SNPCount[1].data();
    std::fill(typed, typed + n_, 0);
    std::fill(conflicting, conflicting + n_, 0);
    const SRecord& rec = *imp_.LGI[g].Rec;
    const int own = OwnCode(male);
    family::ForEachPrg(family::PrgListOf(rec), [&](int p) {
      if (family::CarriesNoXOf(imp_, *imp_.LGI[p].Rec, rec)) return;
      family::CountPrgRow(imp_.Gtyp[p], imp_.Fam.MErrMat.Row[p], n_, own, typed, conflicting);
    });
  }

  // Sets a call missing (its confidence goes with it) and counts it.
  void SetMissing(int a, int k) {
    imp_.Gtyp[a][k] = kMissing;
    if (imp_.GP != nullptr) imp_.GP[a][k] = 0;
    ++set_missing_;
  }

  // g's call at k has gone: its progeny no longer conflict with it there.
  void ClearBlame(int g, int k) {
    const int own = OwnCode(family::IsMale(*imp_.LGI[g].Rec));
    family::ForEachPrg(family::PrgListOf(*imp_.LGI[g].Rec), [&](int p) {
      char& code = imp_.Fam.MErrMat.Row[p][k];
      if (code == own || code == 5) {
        code = 0;
      } else if (code == 3) {
        code = static_cast<char>(3 - own);
      }
    });
  }

  void RemoveCall(int g, int k) {
    SetMissing(g, k);
    ClearBlame(g, k);
  }

  void CountConflict(int g, int t) {
    SEHIStat& e = imp_.EHI[static_cast<size_t>(g)];
    std::int32_t* sire = half_ == 0 ? &e.NoMErrSire : &e.NoMErrSireImp;
    std::int32_t* dam = half_ == 0 ? &e.NoMErrDam : &e.NoMErrDamImp;
    std::int32_t* either = half_ == 0 ? &e.NoMErrEither : &e.NoMErrEitherImp;
    if (t == 1 || t == 3) ++*sire;
    if (t == 2 || t == 3 || t == 4) ++*dam;
    if (t == 5) ++*either;
  }

  // The parents of g are wrong at k, not g: their calls go.
  void BlameParents(int g, int k, int t) {
    const SLGI& e = imp_.LGI[g];
    const int parents[2] = {t != 2 ? e.SireLGI : 0, t != 1 ? e.DamLGI : 0};
    for (int parent : parents) {
      if (parent <= 0 || imp_.Gtyp[parent][k] == kMissing) continue;
      RemoveCall(parent, k);
    }
  }

  void CheckAnimal(int g) {
    const bool male = family::IsMale(*imp_.LGI[g].Rec);
    CountPrg(g, male);
    const int* typed = imp_.Fam.SNPCount[0].data();
    const int* conflicting = imp_.Fam.SNPCount[1].data();
    unsigned char* row = imp_.Gtyp[g];
    char* code = imp_.Fam.MErrMat.Row[g];
    std::int32_t* err = imp_.Fam.SNPErr.data();
    for (int k = 0; k < n_; ++k) {
      if (row[k] == kMissing) continue;
      const int t = code[k];
      if (t == 0) {
        const bool suspect = typed[k] > kManyPrg ? Divide(conflicting[k], typed[k]) > kSuspectShare
                                                 : conflicting[k] > kSuspectCount;
        if (suspect && remove_) {
          ++err[k];
          RemoveCall(g, k);
        }
        continue;
      }
      CountConflict(g, t);
      ++err[k];
      if (!remove_) continue;
      code[k] = 0;
      if (t == 4) {
        SetMissing(g, k);
      } else if (conflicting[k] == 0 && typed[k] > kTrustedPrg) {
        BlameParents(g, k, t);
      } else {
        RemoveCall(g, k);
      }
    }
  }

  CImpute& imp_;
  const bool remove_;
  const int half_;
  const int n_;
  std::int64_t set_missing_ = 0;
};

}  // namespace

void CImpute::RemoveMErr(bool remove, bool after, bool save) {
  FitFamilyWork();
  MErrTotal = SMErrTotal{};
  std::fill(Fam.SNPErr.begin(), Fam.SNPErr.end(), 0);
  const bool run = (Opt->NoPedFile > 0 && Opt->FamImpOn) || IsChrX;
  if (run) {
    FitMErrMat(*this);
    CMErrCheck check(*this, remove, after);
    check.Run();
    const int h = after ? 1 : 0;
    for (std::int32_t e : Fam.SNPErr) {
      MErrTotal.NoSNPErr[h] += e > 0;
      MErrTotal.NoMErr[h] += e;
    }
    MErrTotal.NoSetMissing[h] = check.NoSetMissing();
  }
  if (save) AppendSNPErrStat(Fam.SNPErr.data());
}

namespace {

// The progeny of added animal h that its check examines, into Fam.WorkList.
void ExaminedPrg(CImpute& imp, int h) {
  imp.Fam.WorkList.clear();
  const SRecord& rec = *imp.LGI[h].Rec;
  family::ForEachPrg(family::PrgListOf(rec), [&](int p) {
    if (family::CarriesNoXOf(imp, *imp.LGI[p].Rec, rec)) return;
    imp.Fam.WorkList.push_back(p);
  });
}

}  // namespace

// Calls inferred for an added animal h that too many of its progeny
// contradict go missing; progeny that contradict h nearly everywhere are
// wrong links and are left out of the per-SNP shares.
void CImpute::RemoveMErr0k() {
  FitFamilyWork();
  const int n = NoSNPChr;
  int* compared = Fam.SNPCount[0].data();
  int* conflicts = Fam.SNPCount[1].data();
  std::vector<int> prg_conflicts;
  std::vector<char> taken_out;
  for (int h = 1; h <= NoLGI; ++h) {
    const SRecord& rec = *LGI[h].Rec;
    if (rec.Chip != 0) continue;
    ExaminedPrg(*this, h);
    const int no_prg = static_cast<int>(Fam.WorkList.size());
    if (no_prg == 0) continue;
    FitMErrMat(*this);
    const int own = OwnCode(family::IsMale(rec));
    unsigned char* hrow = Gtyp[h];
    std::fill(compared, compared + n, 0);
    std::fill(conflicts, conflicts + n, 0);
    prg_conflicts.assign(static_cast<size_t>(no_prg), 0);
    taken_out.assign(static_cast<size_t>(no_prg), 0);
    int bad = 0;
    // Counts of progeny i; sign -1 takes them back out.
    auto count = [&](int i, int sign) {
      const unsigned char* prow = Gtyp[Fam.WorkList[static_cast<size_t>(i)]];
      const char* code = Fam.MErrMat.Row[i];
      int comp = 0;
      int conf = 0;
      for (int k = 0; k < n; ++k) {
        if (hrow[k] >= kMissing || prow[k] >= kMissing) continue;
        const bool c = code[k] == own || code[k] == 3 || code[k] == 5;
        ++comp;
        conf += c;
        compared[k] += sign;
        conflicts[k] += c ? sign : 0;
      }
      prg_conflicts[static_cast<size_t>(i)] = conf;
      return Divide(conf, comp) > kBadPrgShare;
    };
    for (int i = 0; i < no_prg; ++i) {
      IsCompatible1(Fam.WorkList[static_cast<size_t>(i)], Fam.MErrMat.Row[i], 0);
      taken_out[static_cast<size_t>(i)] = count(i, 1) ? 1 : 0;
      bad += taken_out[static_cast<size_t>(i)];
    }
    const bool wrong_links = no_prg >= kMinExamined && Divide(bad, no_prg) < kWrongLinkShare;
    for (int i = 0; i < no_prg; ++i) {
      if (!taken_out[static_cast<size_t>(i)]) continue;
      if (wrong_links) {
        count(i, -1);
      } else {
        taken_out[static_cast<size_t>(i)] = 0;
      }
    }
    for (int i = 0; i < no_prg; ++i) {
      if (taken_out[static_cast<size_t>(i)] || prg_conflicts[static_cast<size_t>(i)] < 1) continue;
      const char* code = Fam.MErrMat.Row[i];
      for (int k = 0; k < n; ++k) {
        if (code[k] != own && code[k] != 3 && code[k] != 5) continue;
        if (Divide(conflicts[k], compared[k]) <= kBadSNPShare) continue;
        hrow[k] = kMissing;
        if (GP != nullptr) GP[h][k] = 0;
      }
    }
  }
}
